# shellcheck shell=bash disable=SC2034 # its settings are read by the scripts that source it
# Sourced by the end-to-end scripts: the whole program as a user meets it, on the test captures.
# Every script is called as
#   SCRIPT PROGRAM CAPTURES SHOT_DIR
# CAPTURES holds the capture files with their tshark references (reference/SUMMARY.tsv) and the
# clocks' state files (logs/<scenario>/). Each script runs in a virtual X server of its own with openbox, a fresh home and
# temporary folder for each start, inside a private network namespace (loopback only: a start
# without a file would capture live, and the about box's version request reaches only the loopback
# server started here). The program is driven only with keys and clicks; what the window shows is
# read from screenshots (through OCR) and from the files the program writes.
# Each ends with "N passed, N failed, N skipped" (checks_total).
set -uo pipefail

PROGRAM=$(realpath "$1")
CAPTURES=$(realpath "$2")
SHOTS=$(realpath -m "$3")
# How long a wait for what the window shows may last: a wait ends as soon as its state holds, so
# the bound costs nothing on a quick machine, and a program still starting under the sanitizers on
# two busy cores needs most of it.
WAIT_S=${QUORV_E2E_WAIT_S:-30}
SELF=$(realpath "$0")
E2E_DIR=$(dirname "$(realpath "${BASH_SOURCE[0]}")")

if [[ -z ${QUORV_E2E_INSIDE:-} ]]; then
    for tool in Xvfb openbox xdotool wmctrl import convert tesseract tshark editcap tcpdump python3 \
        ${E2E_DISPLAY_CREDENTIALS:+xauth mcookie}; do
        if ! command -v "$tool" >/dev/null; then
            echo "skipped: $tool is missing (tools/setup.sh installs it)"
            exit 0
        fi
    done
    if [[ $(id -u) -ne 0 ]] || ! unshare --net true 2>/dev/null; then
        echo "skipped: the program runs only in a private network namespace, which needs root"
        exit 0
    fi
    export QUORV_E2E_INSIDE=1
    exec unshare --net --mount "$SELF" "$@"
fi

# The script's X server starts in this network namespace, where no other server's display number
# is taken: it picks the lowest, often one a server outside already has, and would replace that
# server's socket file in /tmp/.X11-unix. A window test that left the machine's network namespace
# reaches its own server only through that file, and its pointer moves then went to this server or
# nowhere. Socket files of its own, in a mount namespace of its own (unshare makes it private),
# keep the two apart.
# Only in the namespace unshare made above: an exported QUORV_E2E_INSIDE must not lead the mounts
# below over the machine's own folders.
# shellcheck source=tests/mount_namespace.sh
source "$(dirname "$E2E_DIR")/mount_namespace.sh"
quorv_own_mount_namespace_or_exit "$(basename "$SELF")"
# The folder is missing where no X server ran yet (a fresh /tmp): made here, or nothing is mounted.
mkdir -p -m 1777 /tmp/.X11-unix
mount -t tmpfs -o mode=1777 quorvane-e2e-x11 /tmp/.X11-unix || exit 1
# For the same reason the server's compiled keymap gets a folder of its own: the server names it
# after its display number ("server-N.xkm" in /var/lib/xkb), so two servers with one number, in two
# network namespaces, wrote and removed one file at once and one of them ended with "Failed to
# compile keymap" (the three copies of the captures script start together and all pick the lowest).
if [[ -d /var/lib/xkb ]]; then
    mount -t tmpfs -o mode=755 quorvane-e2e-xkb /var/lib/xkb
fi

mkdir -p "$SHOTS"
rm -f "$SHOTS"/*.png
WORK=$(mktemp -d /tmp/quorvane-e2e.XXXXXX)
source "$(dirname "$E2E_DIR")/script_checks.sh"
note() { echo "--- $*"; }

# --- The virtual X server, its window manager and the loopback web host.
# On a loaded machine either can take many seconds to come up; a script that went on without them
# would judge a desktop that is not there. Waits up to 60 s for the condition (the arguments after
# the first three) while the process $3 runs, else ends the script with the log $2 of what $1 names.
wait_up()
{
    local what=$1 log=$2 pid=$3
    shift 3
    for _ in $(seq 600); do
        "$@" && return 0
        if ! kill -0 "$pid" 2>/dev/null; then
            echo "FAILED: $what ended before it came up" >&2
            cat "$log" >&2
            exit 1
        fi
        sleep 0.1 # the poll step of this bounded wait
    done
    echo "FAILED: $what did not start within 60 s" >&2
    cat "$log" >&2
    exit 1
}
# The window manager answers (bounded: a client can wait forever on a server that does not).
wm_answers() { timeout 5 wmctrl -m >/dev/null 2>&1; }

# A script that sets E2E_DISPLAY_CREDENTIALS=1 before it sources this file gets a display that asks
# for credentials, as a desktop's does: the server takes the cookie of its -auth file whatever
# display that names, and DISPLAY_AUTH, the file XAUTHORITY names for the script's own tools,
# holds it for the number the server picked.
XVFB_AUTH=()
if [[ -n ${E2E_DISPLAY_CREDENTIALS:-} ]]; then
    DISPLAY_COOKIE=$(mcookie)
    xauth -q -f "$WORK/server.auth" add :0 . "$DISPLAY_COOKIE"
    XVFB_AUTH=(-auth "$WORK/server.auth")
fi
exec 3>"$WORK/display"
Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp -noreset "${XVFB_AUTH[@]}" >"$WORK/xvfb.log" 2>&1 &
XVFB_PID=$!
PIDS+=("$XVFB_PID")
exec 3>&-
wait_up "the virtual X server" "$WORK/xvfb.log" "$XVFB_PID" test -s "$WORK/display"
DISPLAY=:$(head -n 1 "$WORK/display")
export DISPLAY
if [[ -n ${E2E_DISPLAY_CREDENTIALS:-} ]]; then
    DISPLAY_AUTH=$WORK/display.auth
    xauth -q -f "$DISPLAY_AUTH" add "$DISPLAY" . "$DISPLAY_COOKIE"
    export XAUTHORITY=$DISPLAY_AUTH
fi
# A desktop has its window manager running before a program starts: the first start waits for it.
openbox --sm-disable >"$WORK/openbox.log" 2>&1 &
WM_PID=$!
PIDS+=("$WM_PID")
wait_up "openbox on $DISPLAY" "$WORK/openbox.log" "$WM_PID" wm_answers

# A new network namespace starts with its loopback interface down: the about box's request would fail.
ip link set lo up
LATEST=7.6.5
mkdir -p "$WORK/web"
printf '%s\nrest of the page\n' "$LATEST" >"$WORK/web/latest.ver"
python3 -m http.server 38113 --bind 127.0.0.1 --directory "$WORK/web" >"$WORK/web.log" 2>&1 &
PIDS+=("$!")

export GDK_BACKEND=x11 NO_AT_BRIDGE=1 LANG=C.UTF-8 TZ=UTC
# tesseract's worker threads spin for minutes on a busy machine; one thread reads a crop in a blink.
export OMP_THREAD_LIMIT=1
shot_number=0
# Screenshot of the whole screen, numbered in step order.
shot()
{
    shot_number=$((shot_number + 1))
    import -window root "$SHOTS/$(printf '%03d' "$shot_number")_$1.png" 2>/dev/null
    LAST_SHOT="$SHOTS/$(printf '%03d' "$shot_number")_$1.png"
}

# A fresh home and temporary folder; $1 names the run. The previous run's home stays when $2 is
# "keep" (the next start reads the settings the last one wrote).
fresh()
{
    if [[ ${2:-} != keep ]]; then
        rm -rf "${WORK:?}/home"
        mkdir -p "$WORK/home"
    fi
    rm -rf "$WORK/tmp"
    mkdir -p "$WORK/tmp" "$WORK/out"
    export HOME="$WORK/home" TMPDIR="$WORK/tmp"
    RUN=$1
}
LOG() { echo "$TMPDIR/quorvane-$(id -u)/log.txt"; }
PREFS() { echo "$HOME/.quorvane/preferences"; }

# The environment of the program alone (env's arguments: NAME=value, -u NAME), not of the tools
# the script runs beside it; the command that starts it, when it is not started directly (sudo).
PROGRAM_ENV=()
PROGRAM_VIA=()
# Starts the program with the given arguments; $PID, $WINDOW. The sanitizer build needs about 9 s
# of processor time to show its window; on a machine loaded four times over by other work that
# was 52 s, so the window is waited for up to 180 s, or START_WAIT_S (a start that ends early
# stops the wait).
start()
{
    env "${PROGRAM_ENV[@]}" "${PROGRAM_VIA[@]}" "$PROGRAM" "$@" >"$WORK/out/$RUN.out" 2>"$WORK/out/$RUN.err" &
    PID=$!
    PIDS+=("$PID")
    local wait_s=${START_WAIT_S:-180} begun=$SECONDS
    local deadline=$((begun + wait_s))
    until WINDOW=$(wait_window '^Quorvane$' 5); do
        if ! kill -0 "$PID" 2>/dev/null || ((SECONDS >= deadline)); then
            echo "no main window: the program $(kill -0 "$PID" 2>/dev/null && echo "shows none after $wait_s s" || echo "has ended")" >&2
            WINDOW=
            break
        fi
    done
    # How long the window took to show.
    STARTED_IN=$((SECONDS - begun))
}

# The ids of the windows xdotool search finds with the given options, one a line; fails when there
# is none. A window destroyed while xdotool walks the window tree (a dialog closing) ends xdotool
# with an X error and no ids, which would read as "no such window": the search goes again.
search_windows()
{
    local found err=$WORK/search.$BASHPID
    for _ in 1 2 3 4 5 6 7 8 9 10; do
        found=$(xdotool search "$@" 2>"$err")
        grep -q "^X Error" "$err" || break
        sleep 0.05 # the poll step: the tree is walked again once the closing window has gone
    done
    rm -f "$err"
    [[ -n $found ]] && echo "$found"
}

# The id of the first visible window named by the pattern, waited for up to $2 s.
wait_window()
{
    local deadline=$((SECONDS + ${2:-20})) found
    while :; do
        if found=$(search_windows --onlyvisible --name "$1"); then
            head -n 1 <<<"$found"
            return 0
        fi
        ((SECONDS < deadline)) || return 1
        sleep 0.2 # the poll step of this bounded wait
    done
}

gone() { ! search_windows --onlyvisible --name "$1" >/dev/null; }
wait_gone()
{
    local deadline=$((SECONDS + ${2:-10}))
    while ((SECONDS < deadline)); do
        gone "$1" && return 0
        sleep 0.2 # the poll step of this bounded wait
    done
    return 1
}

# What the desktop was doing when a script first found something wrong, for telling a program
# that stopped answering from a window manager or X server that did: which of them still run and
# answer, the visible windows, and the program's threads as gdb sees them (saved beside the
# screenshots, the main thread's frames printed).
DESKTOP_REPORTED=0
report_desktop()
{
    ((DESKTOP_REPORTED)) && return
    DESKTOP_REPORTED=1
    {
        echo "--- the desktop at: $1"
        kill -0 "$XVFB_PID" 2>/dev/null || echo "Xvfb has ended"
        if ! kill -0 "$WM_PID" 2>/dev/null; then
            echo "openbox has ended:"
            tail -n 20 "$WORK/openbox.log"
        elif ! wm_answers; then
            echo "openbox does not answer"
        fi
        echo "visible windows:$(search_windows --onlyvisible --name . | while read -r id; do
            printf ' %s "%s"' "$id" "$(xdotool getwindowname "$id" 2>/dev/null)"; done); the main window: ${WINDOW:-none}"
        if [[ -n ${PID:-} ]] && kill -0 "$PID" 2>/dev/null; then
            echo "the program's main thread: state $(awk '{ print $3 }' "/proc/$PID/task/$PID/stat"), system call $(cut -d ' ' -f 1 "/proc/$PID/task/$PID/syscall")"
            if command -v gdb >/dev/null; then
                gdb -p "$PID" -batch -ex "set pagination off" -ex "thread apply all bt 40" >"$SHOTS/stacks_$RUN.txt" 2>&1
                echo "its threads: $SHOTS/stacks_$RUN.txt; the main thread's frames:"
                sed -n '/^Thread 1 /,/^$/p' "$SHOTS/stacks_$RUN.txt" |
                    awk '/^#/ { f = $0; sub(/^#[0-9]+ +(0x[0-9a-f]+ in )?/, "", f); sub(/[ (].*/, "", f); if (f != "") print "  " f }' | head -n 30
            fi
        fi
    } >&2
}
check_failed() { report_desktop "FAILED: $1"; }

# Waits up to 180 s for the program to end (the sanitizers' leak check at exit takes long on a
# loaded machine, like the start); its exit status goes to $status.
wait_exit()
{
    local deadline=$((SECONDS + 180))
    while kill -0 "$PID" 2>/dev/null && ((SECONDS < deadline)); do
        sleep 0.2 # the poll step of this bounded wait
    done
    if kill -0 "$PID" 2>/dev/null; then
        report_desktop "the program has not ended 180 s after it was told to"
        kill "$PID"
        wait "$PID" 2>/dev/null
        status=timeout
        return
    fi
    wait "$PID"
    status=$?
}

# Closes the main window through the window manager and checks the end.
close_and_check()
{
    wmctrl -c Quorvane
    wait_exit
    local clean=0
    # The leak check's own status, when it found only what the toolkit leaks (see below).
    [[ -n ${SANITIZER_OPTIONS_LOST:-} ]] && grep -q "ERROR: LeakSanitizer" "$WORK/out/$RUN.err" && clean=1
    check "$RUN: closing through the window manager ends with exit code $clean (got $status)" test "$status" = "$clean"
    check "$RUN: no sanitizer finding" no_finding "$WORK/out/$RUN.err"
    check "$RUN: log.txt says Quorvane started" grep -q ", INFO - Quorvane started$" "$(LOG)"
    check "$RUN: log.txt ends with Quorvane stopped" bash -c "tail -n 1 '$(LOG)' | grep -q ', INFO - Quorvane stopped$'"
}

# A start through the real sudo reaches the program without the test's sanitizer options (sudo
# passes none, and any it passed would be named as news): its leak check then reports the
# toolkit's own leaks that tests/lsan-gui.supp suppresses, and ends the run with exit code 1. For a
# script that sets SANITIZER_OPTIONS_LOST, that report is read here against the same file: a leak
# with a frame in a library the file names is the toolkit's.
only_suppressed_leaks()
{
    awk -v supp="$(dirname "$E2E_DIR")/lsan-gui.supp" '
        BEGIN { while ((getline line < supp) > 0) if (line ~ /^leak:/) names[++n] = substr(line, 6) }
        function close_leak() { if (open && !found) ++unsuppressed; open = 0 }
        /^(Direct|Indirect) leak of / { close_leak(); open = 1; found = 0; next }
        open && /^ *#[0-9]/ { for (i = 1; i <= n; ++i) if (index($0, names[i])) found = 1; next }
        { close_leak() }
        END { close_leak(); exit unsuppressed > 0 }' "$1"
}
no_finding()
{
    local findings="ERROR: (Address|Leak)Sanitizer|runtime error:|SUMMARY: .*Sanitizer"
    [[ -n ${SANITIZER_OPTIONS_LOST:-} ]] && findings="ERROR: AddressSanitizer|runtime error:"
    if grep -E -q "$findings" "$1" || ! only_suppressed_leaks "$1"; then
        sed -n '1,40p' "$1" >&2
        return 1
    fi
}

focus_main()
{
    xdotool windowactivate --sync "$WINDOW" 2>/dev/null
    wait_active "$WINDOW" || echo "the main window did not take the keyboard within 5 s" >&2
}

# The program's open menu windows, one id a line, in the order the X server lists them. GTK names
# its popup menus after the program ("quorvane", lower case); the main window, the detached
# panels and the dialogs carry titles of their own.
popups()
{
    local id
    for id in $(search_windows --onlyvisible --classname '^quorvane$'); do
        [[ $(xdotool getwindowname "$id" 2>/dev/null) == quorvane ]] && echo "$id"
    done
}

# Waits up to $3 s (10 by default: on a loaded machine a menu has come more than 5 s late) until
# at least $1 menus are open (exactly none for 0) and, when $2 is given, the newest one is no
# longer the window $2 (a move to another menu of the bar replaces its popup). A selected entry's
# submenu may open by itself a moment later: one more.
wait_popups()
{
    local deadline=$((SECONDS + ${3:-10})) open count
    while ((SECONDS < deadline)); do
        open=$(popups)
        count=$(grep -c . <<<"$open")
        if ((($1 == 0 && count == 0) || ($1 > 0 && count >= $1))) && [[ -z ${2:-} || $(tail -n 1 <<<"$open") != "$2" ]]; then
            NEWEST=$(tail -n 1 <<<"$open")
            return 0
        fi
        sleep 0.05 # the poll step of this bounded wait
    done
    echo "menu: $1 menus did not open" >&2
    return 1
}

# Opens a menu entry with F10 and arrows only: $1 the menu of the bar (0 File, 1 Control, 2 View,
# 3 Help), $2 its entry, $3 and $4 an entry of that entry's submenu and of its submenu. F10 opens
# the first menu, and a move with Right to the next, with no entry selected: the first Down selects
# the first entry (GTK passes over disabled ones, such as Pause/Resume while a file is shown).
# Right on an entry with a submenu opens it with its first entry selected.
menu()
{
    local i depth=1 previous
    focus_main
    xdotool key F10
    wait_popups 1 || return 1
    for ((i = 0; i < $1; ++i)); do
        previous=$NEWEST
        xdotool key Right
        wait_popups 1 "$previous" || return 1
    done
    for ((i = 0; i <= $2; ++i)); do xdotool key Down; done
    shift 2
    while (($# > 0)); do
        depth=$((depth + 1))
        xdotool key Right
        wait_popups "$depth" || return 1
        for ((i = 0; i < $1; ++i)); do xdotool key Down; done
        shift
    done
    xdotool key Return
    wait_popups 0
}

# Help > About Quorvane.
about() { menu 3 0; }

# Types the full path $2 into the GTK file chooser titled $1 and accepts it.
choose_file()
{
    local dialog
    dialog=$(wait_window "^$1\$" 20)
    [[ -n $dialog ]] || return 1
    xdotool windowactivate --sync "$dialog" 2>/dev/null
    xdotool key ctrl+l ctrl+a
    xdotool type --delay 2 "$2"
    # The location entry's completion takes a Return for itself when its list has come up by
    # then: a second Return is part of the action. Any further one is a retry. A Return goes only
    # while the chooser is still there and has the keyboard: a box that came after it (the reset
    # question) would take a late Return as its answer. On a loaded machine an accepted chooser
    # has stayed longer than 2 s, and the Return that followed counted as a retry: each is given 5 s.
    local press
    for press in 1 2 3 4; do
        [[ $(xdotool getactivewindow 2>/dev/null) == "$dialog" ]] || break
        ((press > 2)) && retried "Return again in \"$1\" (press $press)"
        xdotool key Return
        wait_gone "^$1\$" 5 && return 0
    done
    wait_gone "^$1\$" 5 || { echo "the chooser \"$1\" stays after $press Returns" >&2; return 1; }
}

# Waits up to $2 s (5 by default) until the window $1 has the keyboard as the window manager sees it.
wait_active()
{
    local deadline=$((SECONDS + ${2:-5}))
    until [[ $(xdotool getactivewindow 2>/dev/null) == "$1" ]]; do
        ((SECONDS < deadline)) || return 1
        sleep 0.05 # the poll step of this bounded wait
    done
}

# Confirms the message box titled $1 with its default button when it shows within $2 s (10 by
# default). The Return goes once the box has the keyboard. On a busy machine a box can be shown
# before it takes the keyboard: the Return then goes again, as a retry, at most twice.
confirm_box()
{
    local box try
    box=$(wait_window "^$1\$" "${2:-10}")
    [[ -n $box ]] || return 1
    for try in 1 2 3; do
        ((try > 1)) && retried "Return again on the box \"$1\" (try $try)"
        xdotool windowactivate --sync "$box" 2>/dev/null
        wait_active "$box" || echo "the box \"$1\" did not take the keyboard within 5 s" >&2
        xdotool key Return
        wait_gone "^$1\$" 5 && return 0
        box=$(search_windows --onlyvisible --name "^$1\$" | head -n 1)
        [[ -n $box ]] || return 0
    done
    echo "the box \"$1\" stays after 3 Returns" >&2
    return 1
}

# The text of a screen area read by OCR, in grey and scaled by $4 percent: $1 the screenshot, $2
# the area (WxH+X+Y), $3 the page layout (6: a block, 7: one line, 11: scattered text).
ocr()
{
    convert "$1" -crop "$2" +repage -resize "${4:-300}%" -colorspace Gray "$WORK/ocr.png" 2>/dev/null
    tesseract "$WORK/ocr.png" - --psm "${3:-6}" 2>/dev/null | tr -s ' \n' '  ' | sed 's/^ //; s/ $//'
}

# The Messages panel's title, "Messages (115)", at the panel's top left.
MESSAGES_TITLE=220x30+80+165
# Waits up to $3 (10) s for the Messages panel's title to read "Messages ($1)"; the last reading
# goes to $TITLE. The list catches up with the counters over updates of its own, a slice at a time
# on a busy machine, so a title is waited for, not read once.
wait_messages_title()
{
    local deadline=$((SECONDS + ${3:-10})) looked
    while :; do
        looked=$SECONDS
        shot "$2"
        TITLE=$(ocr "$LAST_SHOT" "$MESSAGES_TITLE" 7)
        [[ $TITLE == *"Messages ($1)"* ]] && return 0
        ((looked < deadline)) || { echo "  read: $TITLE" >&2; return 1; }
        sleep 0.5 # the poll step of this bounded wait
    done
}

# The message and device counter columns at the window's sides, as "58 ANN 10 SYN 18 ...", below
# their icons. A single digit is now and then dropped at one scale and read at another: the first
# reading that has every number wins.
MESSAGE_COLUMN=80x830+0+215
DEVICE_COLUMN=80x830+1840+215
read_counters()
{
    local scale text
    for scale in 300 400 200; do
        convert "$LAST_SHOT" -crop "$1" +repage -resize "$scale%" -colorspace Gray "$WORK/ocr.png" 2>/dev/null
        text=$(tesseract "$WORK/ocr.png" - --psm 6 -c tessedit_char_whitelist=0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ \
            2>/dev/null | tr -s ' \n' '  ' | sed 's/^ //; s/ $//')
        [[ $text =~ ^[0-9]+( [A-Z]+ [0-9]+)+$ ]] && break
    done
    echo "$text"
}

# The counters SUMMARY.tsv gives for a capture: total, ANN, SYN, FUP, REQ (delay and peer delay
# requests), RES (their responses), SIG, MNG and OTH (every other type). tshark's PTP frames also
# count ICMP errors that quote a PTP datagram (i1_unicast's port-unreachable replies after the
# slave stopped); they are no PTP messages, so they are taken off by their type.
PTP_FRAMES='ptp && !icmp && !icmpv6'
expected_counters()
{
    local quoted
    quoted=$(tshark -r "$2" -Y 'ptp && (icmp || icmpv6)' -T fields -e ptp.v2.messagetype 2>/dev/null |
        awk '{ split("Sync Delay_Req Pdelay_Req Pdelay_Resp", low, " "); split("Follow_Up Delay_Resp Pdelay_Resp_Follow_Up Announce Signaling Management", high, " ")
               t = index("0123456789abcdef", tolower(substr($1, length($1), 1))) - 1; name = t < 4 ? low[t + 1] : (t >= 8 && t <= 13 ? high[t - 7] : "Other"); ++n[name] }
             END { for (k in n) printf "%s=%d ", k, n[k] }')
    awk -F'\t' -v name="$1" -v quoted="$quoted" '$1 == name {
        n = split($6, kinds, " ")
        for (i = 1; i <= n; ++i) { split(kinds[i], kv, "="); c[kv[1]] = kv[2] }
        n = split(quoted, kinds, " ")
        for (i = 1; i <= n; ++i) { split(kinds[i], kv, "="); c[kv[1]] -= kv[2]; $5 -= kv[2] }
        other = $5 - c["Announce"] - c["Sync"] - c["Follow_Up"] - c["Delay_Req"] - c["Pdelay_Req"] \
                - c["Delay_Resp"] - c["Pdelay_Resp"] - c["Signaling"] - c["Management"]
        printf "%d ANN %d SYN %d FUP %d REQ %d RES %d SIG %d MNG %d OTH %d\n", $5, c["Announce"], \
               c["Sync"], c["Follow_Up"], c["Delay_Req"] + c["Pdelay_Req"], \
               c["Delay_Resp"] + c["Pdelay_Resp"], c["Signaling"], c["Management"], other
    }' "$CAPTURES/reference/SUMMARY.tsv"
}

# Waits up to 30 s for the message counters to show $1; the last reading goes to $COUNTERS.
wait_counters()
{
    local deadline=$((SECONDS + WAIT_S)) looked
    while :; do
        # The bound is the program's time: on a busy machine a reading outlasts the bound, and a
        # look taken before the deadline is followed by one more (as in every wait on a look).
        looked=$SECONDS
        shot "$RUN"
        COUNTERS=$(read_counters "$MESSAGE_COLUMN")
        [[ $COUNTERS == "$1" ]] && return 0
        ((looked < deadline)) || return 1
        sleep 1 # the poll step of this bounded wait: a reading costs a screenshot and OCR
    done
}

# Every frame of $2 with its time and bytes, for comparing saved captures: the frames of $1 that
# the display filter $3 selects, written as pcap by tshark, and the saved file itself.
frames_of() { tcpdump -r "$1" -n -tt --time-stamp-precision=micro -xx 2>/dev/null; }
selected_frames()
{
    tshark -r "$1" -Y "$2" -F pcap -w "$WORK/selected.pcap" 2>/dev/null
    frames_of "$WORK/selected.pcap"
}
same_frames()
{
    cmp -s <(selected_frames "$1" "$2") <(frames_of "$3")
}

# The frame times of a capture as the event log writes them ("2026-12-12, 10:25:19.625").
frame_times()
{
    tshark -r "$1" -T fields -e frame.time_epoch 2>/dev/null |
        awk '{ s = int($1); ms = int(($1 - s) * 1000); printf "%s.%03d\n", strftime("%Y-%m-%d, %H:%M:%S", s, 1), ms }'
}

# Saves the event log with the save button in the Events panel's header into $1. The default
# wide layout places the Events panel below the device list on the right half, its save bitmap
# in the middle of the header band.
EVENT_LOG_SAVE_BUTTON="1505 737"
save_event_log()
{
    focus_main
    # shellcheck disable=SC2086
    xdotool mousemove --sync $EVENT_LOG_SAVE_BUTTON click 1
    choose_file "Save event log" "$1" || return 1
    # The program writes the file once the chooser has gone: on a busy machine a moment later.
    local deadline=$((SECONDS + WAIT_S))
    until [[ -s $1 ]] || ((SECONDS >= deadline)); do
        sleep 0.2 # the poll step of this bounded wait
    done
}

# Saves the capture through File > Save As into $1 and confirms the success box.
save_as()
{
    menu 0 2
    choose_file "Save capture file" "$1" && confirm_box Success 20
}

# "New device (...) detected" lines: one per device, each stamped with one of the file's times.
check_device_lines()
{
    local capture=$1 log=$2 devices=$3 times lines stamp ok=0
    lines=$(grep -c "New device (.*) detected$" "$log")
    check "$RUN: one New device line per device ($lines lines, counter $devices)" test "$lines" = "$devices"
    times=$(frame_times "$capture")
    while read -r stamp; do
        grep -qxF "$stamp" <<<"$times" || ok=1
    done < <(awk -F', ' '/New device \(.*\) detected$/ { print $2 ", " $3 }' "$log")
    check "$RUN: the New device lines carry the file's frame times" test "$ok" = 0
}
# The size of a window: $W $H. (Its position as xdotool gives it is off by the frame under openbox;
# clicks go relative to the window instead.)
geometry()
{
    eval "$(xdotool getwindowgeometry --shell "$1" 2>/dev/null | sed -n 's/^\(WIDTH\|HEIGHT\)=/\1=/p')"
    W=${WIDTH:-0} H=${HEIGHT:-0}
}
# Clicks the bitmap at the right end of a dialog's header band (confirm, or close on the about box).
# The dialog takes the pointer's move and the click in the order the X server has them: no pause
# between them.
click_dialog_ok()
{
    geometry "$1"
    xdotool mousemove --window "$1" --sync $((W - 25)) 21 click 1
}

# The protocol filter label in the filter bar.
PROTOCOL_LABEL=160x30+600+112
window_alive() { kill -0 "$PID" 2>/dev/null && xdotool getwindowname "$WINDOW" >/dev/null 2>&1; }

# --- Runs as root with another user's environment (as sudo -E gives it), the user being nobody.
USER_ID=65534
# A folder of the user's, or of root's ($3 0); a link of the user's.
user_dir() { mkdir -p "$1" && chown "${3:-$USER_ID}:${3:-$USER_ID}" "$1" && chmod "$2" "$1"; }
user_link() { ln -s "$1" "$2" && chown -h "$USER_ID:$USER_ID" "$2"; }

# Every name under the folders given, not following links: owner, mode, inode, type, size, link
# target, change and modification times, and every file's checksum.
tree_print()
{
    local folder
    for folder in "$@"; do
        find "$folder" -printf '%p %U:%G %m %i %y %s %l %C@ %T@\n' | sort
        find "$folder" -type f -exec sha256sum {} + | sort
    done
}
# The folders given, printed before a run; trees_unchanged prints them again after it and checks
# that nothing differs, $1 saying what must stay.
trees_before()
{
    TREES=("$@")
    tree_print "$@" >"$WORK/before"
}
trees_unchanged()
{
    tree_print "${TREES[@]}" >"$WORK/after"
    check "$1 ($(diff "$WORK/before" "$WORK/after" | grep -c '^[<>]') names differ)" \
        cmp -s "$WORK/before" "$WORK/after"
    diff "$WORK/before" "$WORK/after" | head -n 20 >&2
}

# Root's home from the password database, where such a run keeps root's files; the script is
# skipped where root has none of its own.
ROOT_HOME=$(getent passwd 0 | cut -d: -f6)
need_root_home()
{
    if [[ -z $ROOT_HOME || $ROOT_HOME == / ]]; then
        echo "skipped: root has no home of its own in the password database"
        exit 0
    fi
}
# Root's home as an empty folder of root's, open to root alone: a new tmpfs over the last one, so
# the machine's is never touched.
fresh_root_home()
{
    mount -t tmpfs -o mode=0700,size=64m quorvane-e2e-root "$ROOT_HOME" &&
        [[ $(stat -f -c %T "$ROOT_HOME") == tmpfs && -z $(ls -A "$ROOT_HOME") ]]
}

# A refused TMPDIR sends the program to /tmp itself: the script gives it a /tmp of its own, with
# the work folder, the X server's socket folder and whatever of the program, the captures and the
# shots lies in /tmp (a clone there) bound back at their paths (held by descriptors while /tmp is
# covered), with the mounts below them: the test run binds a clone in /tmp back as a mount of its
# own.
private_tmp()
{
    local keep=("$WORK" /tmp/.X11-unix) path top fds=() fd i status=0
    for path in "$PROGRAM" "$CAPTURES" "$SHOTS"; do
        [[ $path == /tmp/?* ]] || continue
        top=${path#/tmp/}
        top=/tmp/${top%%/*}
        [[ " ${keep[*]} " == *" $top "* ]] || keep+=("$top")
    done
    for path in "${keep[@]}"; do
        exec {fd}<"$path" || return 1
        fds+=("$fd")
    done
    mount -t tmpfs -o mode=1777,size=256m quorvane-e2e-tmp /tmp || return 1
    trap 'umount -l /tmp; cleanup' EXIT
    for i in "${!keep[@]}"; do
        mkdir -p "${keep[$i]}" && mount --no-canonicalize --rbind "/proc/self/fd/${fds[$i]}" "${keep[$i]}" ||
            status=1
    done
    for fd in "${fds[@]}"; do
        exec {fd}<&-
    done
    return $status
}

# The start of a script of runs as root: skipped where root has no home of its own or a tool
# named is missing; a /tmp of the script's own.
root_script()
{
    local tool
    need_root_home
    for tool in "$@"; do
        if ! command -v "$tool" >/dev/null; then
            echo "skipped: $tool is missing"
            exit 0
        fi
    done
    if ! private_tmp; then
        echo "FAILED: no /tmp of the script's own" >&2
        exit 1
    fi
}

# Ends the process $1 and waits for it: a stop it ignores for 10 s is forced.
stop_pid()
{
    kill "$1" 2>/dev/null
    for _ in $(seq 50); do
        kill -0 "$1" 2>/dev/null || break
        sleep 0.2 # the poll step of this bounded wait
    done
    kill -KILL "$1" 2>/dev/null
    wait "$1" 2>/dev/null
}

# Waits up to $1 s until the command after it succeeds.
wait_for()
{
    local deadline=$((SECONDS + $1))
    shift
    until "$@"; do
        ((SECONDS < deadline)) || return 1
        sleep 0.2 # the poll step of this bounded wait
    done
}

# The about box's web link, served by the loopback web host.
WEB_LINK=https://127.0.0.1:38113
# Clicks the about box's web link ($1 the box), found by reading the box: the word that ends
# with the web host's port (OCR reads the scheme now and then as "bttes").
click_web_link()
{
    local x y w h left top width height
    eval "$(xwininfo -id "$1" | awk '/Absolute upper-left X/ { print "x=" $NF } /Absolute upper-left Y/ { print "y=" $NF }
                                     / Width:/ { print "w=" $NF } / Height:/ { print "h=" $NF }')"
    shot "${RUN}_about"
    convert "$LAST_SHOT" -crop "${w}x$h+$x+$y" +repage -resize 200% -colorspace Gray "$WORK/ocr.png" 2>/dev/null
    read -r left top width height < <(tesseract "$WORK/ocr.png" - --psm 11 tsv 2>/dev/null |
        awk -F'\t' -v port=":${WEB_LINK##*:}" 'substr($12, length($12) - length(port) + 1) == port { print $7, $8, $9, $10; exit }')
    if [[ -z $left ]]; then
        echo "  no web link read on the about box" >&2
        return 1
    fi
    xdotool mousemove --sync $((x + (left + width / 2) / 2)) $((y + (top + height / 2) / 2)) click 1
}

# A run as root is given a fixed PATH, so a wrapper of root's around xdg-open is bound over it in
# the script's mount namespace: it writes "started" into the file $1 when the about box's link asks
# for a browser and "ended STATUS" when the asking has ended, and runs a copy of the real one in
# between, with the folder $2, when given, first in its PATH (where it finds x-www-browser).
wrap_xdg_open()
{
    local real
    real=$(command -v xdg-open) || return 1
    user_dir "$WORK/root_bin" 0755 0 && cp "$real" "$WORK/root_bin/xdg-open.real" || return 1
    {
        echo '#!/bin/sh'
        [[ -z ${2:-} ]] || echo "PATH=$2:\$PATH"
        printf 'echo started >>"%s"\n"%s" "$@"\necho "ended $?" >>"%s"\n' \
            "$1" "$WORK/root_bin/xdg-open.real" "$1"
    } >"$WORK/root_bin/xdg-open"
    chmod 0755 "$WORK/root_bin/xdg-open" && mount --bind "$WORK/root_bin/xdg-open" "$real"
}

# Opens the about box, clicks its web link and closes the box again; the wrapper over xdg-open
# writes "ended" into the file $1 once the asking for a browser has ended.
about_link()
{
    local box
    about
    box=$(wait_window '^About Quorvane$' 20)
    check "$RUN: the about box opens" test -n "$box"
    [[ -n $box ]] || return
    check "$RUN: the about box's web link is clicked" click_web_link "$box"
    check "$RUN: the link asks for a browser, and the asking ends" wait_for "$WAIT_S" grep -s -q "^ended" "$1"
    click_dialog_ok "$box"
    check "$RUN: the about box closes with its close bitmap" wait_gone '^About Quorvane$' 5
}

# Nothing of the machine's own session reaches a run: each names only what it is given.
CLEAN_ENV=(-u XDG_RUNTIME_DIR -u XDG_CACHE_HOME -u XDG_CONFIG_HOME -u XDG_DATA_HOME -u XDG_STATE_HOME
    -u XDG_CONFIG_DIRS -u XDG_DATA_DIRS -u GTK_MODULES -u GIO_EXTRA_MODULES -u BROWSER -u XAUTHORITY)

# One start as root of the program on the capture ($1 when given), with PROGRAM_ENV, after fresh: the window must
# show the capture. A start that shows no window within start's wait is ended; fails then.
root_start()
{
    if ! fresh_root_home; then
        check "$RUN: root's home is an empty tmpfs of this script's own" false
        return 1
    fi
    start "${1:-$CAPTURE}"
    if [[ -z $WINDOW ]]; then
        check "$RUN: the main window appears" false
        stop_pid "$PID"
        return 1
    fi
    check "$RUN: the main window shows the capture" wait_messages_title 115 "$RUN" "$WAIT_S"
}
