#!/usr/bin/env bash
# Runs the built program as a user would, inside the test's virtual X server:
#   program_test.sh PROGRAM SHOT_DIR
# The command-line cases run anywhere. The start-up cases run only as root, in a private network
# namespace (loopback only, so no capture interface; the capture rights case adds a veth pair of
# its own), never on this machine's interfaces.
# Ends with "N passed, N failed" (", N skipped").
set -uo pipefail

PROGRAM=$1
SHOTS=$2
mkdir -p "$SHOTS"
WORK=$(mktemp -d "${TMPDIR:-/tmp}/quorvane-program.XXXXXX")
source "$(dirname "$(realpath "$0")")/../script_checks.sh"

# A fresh home and temporary folder for each run; $1 names the home folder.
fresh()
{
    rm -rf "$WORK/run"
    mkdir -p "$WORK/run/tmp" "$WORK/run/$1"
    export HOME="$WORK/run/$1" TMPDIR="$WORK/run/tmp"
}
LOG() { echo "$TMPDIR/quorvane-$(id -u)/log.txt"; }

# The first visible window titled exactly "Quorvane" (GTK's hidden leader window is "quorvane") of
# the program started last ($pid), waited for up to 180 s: the sanitizer build has taken 52 s to
# show it on a loaded machine.
find_window()
{
    local deadline=$((SECONDS + 180)) id
    while ((SECONDS < deadline)); do
        # A program that has ended shows no window: its exit status and stderr tell why.
        kill -0 "$pid" 2>/dev/null || return 1
        for id in $(xdotool search --onlyvisible --name '^Quorvane$' 2>/dev/null); do
            if [[ $(xdotool getwindowname "$id" 2>/dev/null) == Quorvane ]]; then
                echo "$id"
                return 0
            fi
        done
        sleep 0.2
    done
    return 1
}

# Whether the program's stderr holds no warning of the toolkit's libraries.
no_toolkit_warnings()
{
    ! grep -E "(Gtk|Gdk|GLib|GLib-GObject)-(CRITICAL|WARNING)" "$1"
}

# The window's place as a user sees it: the corner of the window manager's frame and the window's
# own size, "X, Y, WIDTH, HEIGHT" as the layout settings keep it.
place_of()
{
    local id=$1 x=0 y=0 w=0 h=0 left top
    eval "$(xwininfo -id "$id" | awk '/Absolute upper-left X/ {print "x=" $NF} /Absolute upper-left Y/ {print "y=" $NF}
                                      /^  Width:/ {print "w=" $NF} /^  Height:/ {print "h=" $NF}')"
    read -r left _ top _ < <(xprop -id "$id" _NET_FRAME_EXTENTS | sed 's/.*= //; s/,//g')
    echo "$((x - ${left:-0})), $((y - ${top:-0})), $w, $h"
}

# Asks the window manager, as a user's moves do, to put the window at X Y with W x H until it
# holds that place for a second (30 s at most: a program busy on a loaded machine answers the
# window manager late). Openbox answers leaving maximised with the old size a moment later, which
# would override a single request.
place_window()
{
    local id=$1 want="$2, $3, $4, $5" deadline=$((SECONDS + 30)) held=0
    wmctrl -i -r "$id" -b remove,maximized_vert,maximized_horz
    while ((SECONDS < deadline)); do
        if [[ $(place_of "$id") == "$want" ]]; then
            held=$((held + 1))
            ((held >= 4)) && return 0
        else
            held=0
            wmctrl -i -r "$id" -e "0,$2,$3,$4,$5"
        fi
        sleep 0.25
    done
    echo "the window stands at $(place_of "$id"), not at $want" >&2
    return 1
}

# Waits up to 30 s for the window to stand at "X, Y, W, H".
stands_at()
{
    local id=$1 want=$2 deadline=$((SECONDS + 30))
    while ((SECONDS < deadline)); do
        [[ $(place_of "$id") == "$want" ]] && return 0
        sleep 0.2
    done
    echo "the window stands at $(place_of "$id"), not at $want" >&2
    return 1
}

# The first line of the layout settings: the window's place.
saved_place() { head -n 1 "$HOME/.quorvane/preferences/layout.tvx"; }

# Starts the program on the capture file in a private network namespace; its id goes to $pid.
start_with_capture()
{
    x_reachable_in_namespace || check "the display answers before a start with a file" false
    unshare --net "$PROGRAM" "$WORK/capture.pcap" >"$WORK/out" 2>"$WORK/err" &
    pid=$!
    PIDS+=("$pid")
}

# Closes the window as a user does, through the window manager's key.
close_window()
{
    xdotool windowactivate --sync "$1" 2>/dev/null
    xdotool key --clearmodifiers alt+F4
}

# Waits up to 120 s for the process to end; its exit status goes to $status. The sanitizer build
# writes its settings and checks for leaks on the way out, which has taken over 30 s on a loaded
# machine.
wait_exit()
{
    local pid=$1 deadline=$((SECONDS + 120))
    while kill -0 "$pid" 2>/dev/null && ((SECONDS < deadline)); do
        sleep 0.1
    done
    if kill -0 "$pid" 2>/dev/null; then
        kill "$pid"
        status=timeout
        return
    fi
    wait "$pid"
    status=$?
}

# --- Command line: help, an unknown switch and a second file end the program before anything.
for args in "-h" "--help" "-x" "one.pcap two.pcap"; do
    fresh home
    # shellcheck disable=SC2086
    "$PROGRAM" $args >"$WORK/out" 2>"$WORK/err"
    status=$?
    check "'$args' exits with 255 (got $status)" test "$status" -eq 255
    check "'$args' prints the usage on stderr" grep -q "^Usage: .*\[-h\]" "$WORK/err"
    check "'$args' lists the help switch" grep -q -- "-h, --help.*Show help on the possible command line parameters" "$WORK/err"
    check "'$args' writes no log" test ! -e "$(LOG)"
done

if [[ $(id -u) -ne 0 ]] || ! unshare --net true 2>/dev/null; then
    echo "start-up cases skipped: they need root for a private network namespace" >&2
    skipped=$((skipped + 3))
    checks_total
    exit
fi

# --- Run as root on a display that cannot be opened: with credentials that are not used, stderr
# says why below the toolkit's own line; with credentials that are, their copy is gone at the end.
fresh home
mkfifo "$HOME/.Xauthority"
DISPLAY=:4711 XAUTHORITY="$HOME/.Xauthority" "$PROGRAM" >"$WORK/out" 2>"$WORK/err"
status=$?
check "no display: exit code 255 (got $status)" test "$status" -eq 255
check "no display: stderr says why the credentials were not used" grep -qxF \
    "Quorvane: The display's credentials $HOME/.Xauthority are not used: it is a FIFO." "$WORK/err"
rm "$HOME/.Xauthority"
echo cookie >"$HOME/.Xauthority"
DISPLAY=:4711 XAUTHORITY="$HOME/.Xauthority" "$PROGRAM" >"$WORK/out" 2>"$WORK/err"
status=$?
check "no display, usable credentials: exit code 255 (got $status)" test "$status" -eq 255
check "no display, usable credentials: stderr names none" bash -c "! grep -q credentials '$WORK/err'"
check "no display: the credentials' copy is removed" bash -c "! ls '$TMPDIR'/quorvane-0/display-credentials.* 2>/dev/null"

# Inside a private network namespace the server's abstract socket is out of reach: a client there
# connects through the socket file in /tmp/.X11-unix alone, and a program that finds no display
# ends at once with status 255 and no log. Each start-up case begins once a client in such a
# namespace gets an answer from the server (60 s at most).
x_reachable_in_namespace()
{
    local deadline=$((SECONDS + 60))
    until unshare --net xdpyinfo >/dev/null 2>"$WORK/xdpyinfo.err"; do
        if ((SECONDS >= deadline)); then
            echo "no answer from display $DISPLAY in a private network namespace within 60 s:" >&2
            cat "$WORK/xdpyinfo.err" >&2
            ls -l /tmp/.X11-unix >&2
            return 1
        fi
        sleep 0.2
    done
}

# --- No capture interface and no file: the error box, exit code 1 once it is confirmed.
# The display's credentials are copied for the run, and the copy goes with this exit too.
fresh home
check "the display answers inside a private network namespace" x_reachable_in_namespace
echo cookie >"$HOME/.Xauthority"
XAUTHORITY="$HOME/.Xauthority" unshare --net "$PROGRAM" >"$WORK/out" 2>"$WORK/err" &
pid=$!
PIDS+=("$pid")
if window=$(find_window); then
    check "the box's caption is Quorvane" test "$(xdotool getwindowname "$window")" = Quorvane
    check "the credentials' copy is root's, 0600, in the program's folder" bash -c \
        "stat -c '%U %a %s' '$TMPDIR'/quorvane-0/display-credentials.* | grep -qx 'root 600 7'"
    # For the picture only: no window reports that it has drawn.
    sleep 0.5
    import -window root "$SHOTS/startup_failure.png"
    xdotool windowfocus --sync "$window" 2>/dev/null
    xdotool key Return
else
    check "the error box appears" false
fi
wait_exit "$pid"
check "no interface, no file: exit code 1 (got $status)" test "$status" = 1
if [[ $status != 1 && -s "$WORK/err" ]]; then
    echo "program's stderr:" >&2
    cat "$WORK/err" >&2
fi
check "the log says Quorvane started" grep -q ", INFO - Quorvane started$" "$(LOG)"
check "the log has no stopped line" bash -c "! grep -q 'Quorvane stopped' '$(LOG)'"
check "no settings file is rewritten" bash -c "! ls '$HOME'/.quorvane/preferences/*.tvx 2>/dev/null"
check "the credentials' copy is removed at the exit" bash -c "! ls '$TMPDIR'/quorvane-0/display-credentials.* 2>/dev/null"

# --- A capture file, a home folder named with a non-ASCII letter, closed through the window
# manager: the window opens, and the settings files are written at exit.
fresh "hüme"
openbox --sm-disable >/dev/null 2>&1 &
PIDS+=("$!")
# A desktop has its window manager running before a program starts.
deadline=$((SECONDS + 60))
until timeout 5 wmctrl -m >/dev/null 2>&1; do
    if ((SECONDS >= deadline)); then
        check "openbox answers within 60 s" false
        break
    fi
    sleep 0.1
done
cp "$(dirname "$0")/../data/captures/b_udp4_e2e.pcap" "$WORK/capture.pcap"
start_with_capture
if window=$(find_window); then
    # For the picture only: no window reports that it has drawn.
    sleep 1
    import -window root "$SHOTS/window_with_file.png"
    close_window "$window"
else
    check "the main window appears" false
fi
wait_exit "$pid"
check "with a file: the window closes with exit code 0 (got $status)" test "$status" = 0
for file in filters.tvx layout.tvx colourization.tvx devices.tvx memory.tvx notifications.tvx keys.txt; do
    check "settings file $file in the non-ASCII home" test -e "$HOME/.quorvane/preferences/$file"
done
check "the log ends with Quorvane stopped" bash -c "tail -n 1 '$(LOG)' | grep -q ', INFO - Quorvane stopped$'"
check "a start without a saved place prints no toolkit warning" no_toolkit_warnings "$WORK/err"
if [[ -s "$WORK/err" ]]; then
    echo "program's stderr:" >&2
    cat "$WORK/err" >&2
fi

# --- The window's place as a user leaves it through the window manager (out of maximised, the
# frame's corner at 100, 50 and the window 1200 x 800) is saved at exit, comes back at the next
# start and is saved again unchanged; such a start prints no toolkit warning either.
start_with_capture
if window=$(find_window); then
    sleep 1
    check "the window takes the place a user gives it" place_window "$window" 100 50 1200 800
    close_window "$window"
else
    check "the main window appears again" false
fi
wait_exit "$pid"
check "the place a user gave is saved (got $(saved_place))" test "$(saved_place)" = "100, 50, 1200, 800"

start_with_capture
if window=$(find_window); then
    check "the window comes back at its saved place" stands_at "$window" "100, 50, 1200, 800"
    sleep 1
    import -window root "$SHOTS/window_placed.png"
    close_window "$window"
else
    check "the main window appears at its place" false
fi
wait_exit "$pid"
check "the place is saved again unchanged (got $(saved_place))" test "$(saved_place)" = "100, 50, 1200, 800"
check "a start at a saved place prints no toolkit warning" no_toolkit_warnings "$WORK/err"
if [[ -s "$WORK/err" ]]; then
    echo "program's stderr:" >&2
    cat "$WORK/err" >&2
fi


# --- Capture rights. The program given more than capture needs (cap_net_raw,cap_net_admin+eip),
# run by user nobody in a private network namespace with a veth pair: once its window shows it
# holds CAP_NET_RAW alone (permitted, effective, inheritable, ambient), and it still captures: the
# PTP frames sent from the pair's far end reach its automatic dump file. File capabilities count
# only where the user can reach the file, and a clone may lie in a folder only its owner enters;
# the C library also drops TMPDIR for such a program, so its log would go to this machine's /tmp.
# The run therefore gets a mount namespace of its own whose /tmp is fresh (the X server's socket
# folder bound into it): the program's copy, nobody's home and the dump live there and go with it.
# Prints the lines CapPrm..CapAmb of the program's status, "ptp-frames N" and "exit N".
rights_run()
{
    local program=$1 capture=$2 stage=/dev/shm/stage
    mount -t tmpfs -o mode=1777 quorvane-shm /dev/shm || return 1
    mkdir "$stage" "$stage/x11" && mount --bind /tmp/.X11-unix "$stage/x11" || return 1
    cp "$program" "$stage/quorvane" && cp "$capture" "$stage/capture.pcap" || return 1
    mount -t tmpfs -o mode=1777 quorvane-tmp /tmp || return 1
    mkdir -m 1777 /tmp/.X11-unix && mount --bind "$stage/x11" /tmp/.X11-unix || return 1

    mkdir -m 0711 /tmp/rights
    cp "$stage/quorvane" /tmp/rights/quorvane
    chmod 0755 /tmp/rights/quorvane
    setcap cap_net_raw,cap_net_admin+eip /tmp/rights/quorvane || return 1
    local home=/tmp/home
    mkdir -p "$home/.quorvane/preferences"
    # Memory mode, limits as the defaults; the automatic dump on, into nobody's home.
    printf '2, 16, 100000, 900\n1, %s\n' "$home/dump.pcap" >"$home/.quorvane/preferences/memory.tvx"
    chmod -R go-rwx "$home/.quorvane"
    chown -R 65534:65534 "$home"

    # The far end gets no address at all (no IPv6 link-local either), so the program captures on
    # the near end only and sees each frame once.
    ip link set lo up
    ip link add qcap0 type veth peer name qcap0p || return 1
    echo 1 >/proc/sys/net/ipv6/conf/qcap0p/disable_ipv6
    ip addr add 10.77.9.1/24 dev qcap0
    ip link set qcap0 up
    ip link set qcap0p up

    HOME=$home setpriv --reuid=65534 --regid=65534 --clear-groups /tmp/rights/quorvane >/dev/null 2>"$stage/err" &
    pid=$!
    local index deadline
    index=$(ip -o link show qcap0 | cut -d: -f1)
    if find_window >/dev/null; then
        grep -E '^Cap(Prm|Eff|Inh|Amb):' "/proc/$pid/status"
        # Capture runs once a packet socket is bound to the near end (the Iface column).
        deadline=$((SECONDS + 60))
        until awk -v i="$index" 'NR > 1 && $5 == i { found = 1 } END { exit !found }' /proc/net/packet; do
            ((SECONDS < deadline)) || break
            sleep 0.2
        done
        tcpreplay -q -i qcap0p "$stage/capture.pcap" >/dev/null 2>&1
        local frames=0
        deadline=$((SECONDS + 30))
        while ((SECONDS < deadline)); do
            frames=$(tshark -r "$home/dump.pcap" -Y ptp 2>/dev/null | wc -l)
            ((frames >= 58)) && break
            sleep 0.2
        done
        echo "ptp-frames $frames"
    fi
    kill "$pid" 2>/dev/null
    wait "$pid"
    echo "exit $?"
    cat "$stage/err" >&2
}

if ! command -v setcap >/dev/null || ! command -v tcpreplay >/dev/null; then
    echo "capture rights case skipped: it needs setcap and tcpreplay (tools/setup.sh)" >&2
    skipped=$((skipped + 1))
else
    x_reachable_in_namespace || check "the display answers before the capture rights case" false
    # shellcheck disable=SC2016
    unshare --net --mount bash -c "$(declare -f rights_run find_window)"'; rights_run "$@"' rights "$PROGRAM" \
        "$(dirname "$0")/../data/captures/a_l2_e2e.pcap" >"$WORK/rights" 2>"$WORK/rights.err"
    cat "$WORK/rights"
    for set in CapPrm CapEff; do
        check "with a wide setcap, $set holds CAP_NET_RAW alone (got $(grep "^$set:" "$WORK/rights"))" \
            grep -qx "$set:"$'\t'"0000000000002000" "$WORK/rights"
    done
    for set in CapInh CapAmb; do
        check "with a wide setcap, $set is empty (got $(grep "^$set:" "$WORK/rights"))" \
            grep -qx "$set:"$'\t'"0000000000000000" "$WORK/rights"
    done
    check "with CAP_NET_RAW alone the program captures: the 58 PTP frames sent reach its dump (got $(grep ptp-frames "$WORK/rights"))" \
        grep -qx "ptp-frames 58" "$WORK/rights"
    if ! grep -qx "ptp-frames 58" "$WORK/rights"; then
        echo "program's stderr:" >&2
        cat "$WORK/rights.err" >&2
    fi
fi

checks_total
