#!/usr/bin/env bash
# Runs the built program as a user would, inside the test's virtual X server:
#   program_test.sh PROGRAM SHOT_DIR
# The command-line cases run anywhere. The start-up cases run only as root, in a private network
# namespace (loopback only, so no capture interface), never on this machine's interfaces.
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
    skipped=$((skipped + 2))
    checks_total
    exit
fi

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
fresh home
check "the display answers inside a private network namespace" x_reachable_in_namespace
unshare --net "$PROGRAM" >"$WORK/out" 2>"$WORK/err" &
pid=$!
PIDS+=("$pid")
if window=$(find_window); then
    check "the box's caption is Quorvane" test "$(xdotool getwindowname "$window")" = Quorvane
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

checks_total
