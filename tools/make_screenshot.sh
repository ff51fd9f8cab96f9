#!/usr/bin/env bash
# Makes the picture of the main window that the README shows: the Release program (built as run.sh
# builds it, or the one QUORV_PROGRAM names) opens a test capture in a virtual X server of its own
# with openbox, a fresh home and temporary folder, inside a private network namespace (a start
# without a file would capture live, and the about box's version request must reach no other
# machine) that holds network interfaces as a user's machine does. A device and a message are
# selected, so that Device Details and Message Details show them, and the main window alone is
# saved as a PNG. Run it again whenever the window changes.
# Needs root (the namespaces).
#   tools/make_screenshot.sh [CAPTURE [PNG]]
set -euo pipefail

# How long each wait for what the window shows may last; a wait ends as soon as its state holds.
WAIT_S=${QUORV_SCREENSHOT_WAIT_S:-120}

if [[ ${1:-} != --inside ]]; then
    cd "$(dirname "$0")/.."
    CAPTURE=$(realpath "${1:-tests/data/captures/f_multidomain_udp4.pcap}")
    PNG=$(realpath -m "${2:-doc/main-window.png}")
    if [[ $(id -u) -ne 0 ]]; then
        echo "make_screenshot.sh: run it as root (the program runs in a private network namespace)" >&2
        exit 1
    fi
    tools/setup.sh test
    if [[ -n ${QUORV_PROGRAM:-} ]]; then
        PROGRAM=$(realpath "$QUORV_PROGRAM")
    else
        cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUORV_TESTS=OFF >/dev/null
        cmake --build build/release --target quorvane
        PROGRAM=$PWD/build/release/bin/quorvane
    fi
    # The work folder lies outside /tmp, which the inside replaces with a private one; the capture
    # is copied into it, so that a capture kept in /tmp is still there.
    mkdir -p build
    WORK=$(mktemp -d "$PWD/build/screenshot.XXXXXX")
    trap 'rm -rf "$WORK"' EXIT
    mkdir "$WORK/capture"
    cp "$CAPTURE" "$WORK/capture/"
    # The count of PTP messages the Messages panel's title shows once the file is loaded; tshark
    # also counts ICMP errors that quote a PTP datagram, which are no PTP messages.
    messages=$(tshark -r "$CAPTURE" -Y 'ptp && !icmp && !icmpv6' 2>/dev/null | wc -l)
    mkdir -p "$(dirname "$PNG")"
    # In a process namespace of its own too, whose first process this script is: when it ends, the
    # kernel ends the X server, openbox and the program with it, also after a failed wait.
    unshare --net --mount --pid --fork "$(realpath "$0")" --inside "$PROGRAM" "$WORK" "$WORK/capture/$(basename "$CAPTURE")" "$messages" "$PNG"
    echo "$PNG: $(identify -format '%wx%h' "$PNG"), $(($(stat -c %s "$PNG") / 1024)) KiB"
    exit 0
fi

PROGRAM=$2 WORK=$3 CAPTURE=$4 MESSAGES=$5 PNG=$6
# A private /tmp: the X server's socket files and whatever the toolkit leaves there stay apart from
# the machine's, and from any other X server with the same display number. The compiled keymap is
# named after the display number too, so it gets a folder of its own.
mount -t tmpfs -o mode=1777 quorvane-screenshot-tmp /tmp
if [[ -d /var/lib/xkb ]]; then
    mount -t tmpfs -o mode=755 quorvane-screenshot-xkb /var/lib/xkb
fi

# The program lists the interfaces that have an address and are not the loopback, and its filter
# bar reads "All" for them as on a user's machine; in an empty namespace it read "None". Two ends
# of a veth pair, both in this namespace, with addresses of the ranges kept for documentation that
# the test captures do not use: what they send reaches only each other.
ip link set lo up
ip link add eth0 type veth peer name eth1
ip address add 198.51.100.1/24 dev eth0
ip address add 203.0.113.1/24 dev eth1
ip link set eth0 up
ip link set eth1 up

# The window as it was when a wait failed is kept beside the work folder, in build/.
FAILED=$(dirname "$WORK")/screenshot-failed.png
fail()
{
    echo "make_screenshot.sh: $*" >&2
    if [[ -n ${WINDOW:-} ]] && import -window "$WINDOW" "$FAILED" 2>/dev/null; then
        echo "the window as it was: $FAILED" >&2
    fi
    exit 1
}

# Waits up to WAIT_S seconds until the command given holds; $1 says what is waited for.
wait_for()
{
    local what=$1 deadline=$((SECONDS + WAIT_S))
    shift
    until "$@"; do
        ((SECONDS < deadline)) || fail "$what: not within $WAIT_S s"
        sleep 0.2 # the poll step of this bounded wait
    done
}

exec 3>"$WORK/display"
Xvfb -displayfd 3 -screen 0 1600x1000x24 -nolisten tcp -noreset >"$WORK/xvfb.log" 2>&1 &
exec 3>&-
wait_for "the virtual X server" test -s "$WORK/display"
DISPLAY=:$(head -n 1 "$WORK/display")
export DISPLAY
openbox --sm-disable >"$WORK/openbox.log" 2>&1 &
wm_answers() { timeout 5 wmctrl -m >/dev/null 2>&1; }
wait_for "openbox" wm_answers

# tesseract's worker threads spin for long on a busy machine; one thread reads a window quickly.
export OMP_THREAD_LIMIT=1
# The program gets a fresh home and temporary folder and nothing else of the caller's environment:
# no session bus to show notifications on the caller's desktop, no toolkit settings of the
# caller's, so that every run draws the same picture.
mkdir -p "$WORK/home" "$WORK/tmp"
env -i PATH="$PATH" DISPLAY="$DISPLAY" HOME="$WORK/home" TMPDIR="$WORK/tmp" GDK_BACKEND=x11 NO_AT_BRIDGE=1 \
    LANG=C.UTF-8 TZ=UTC "$PROGRAM" "$CAPTURE" >"$WORK/program.out" 2>&1 &
PID=$!

main_window()
{
    kill -0 "$PID" 2>/dev/null || fail "the program has ended: $(tail -n 5 "$WORK/program.out")"
    WINDOW=$(xdotool search --onlyvisible --name '^Quorvane$' 2>/dev/null | head -n 1)
    [[ -n $WINDOW ]]
}
wait_for "the main window" main_window
# The picture shows the window as large as the screen lets it be.
wmctrl -i -r "$WINDOW" -b add,maximized_vert,maximized_horz
maximized() { xprop -id "$WINDOW" _NET_WM_STATE | grep -q _NET_WM_STATE_MAXIMIZED_HORZ; }
wait_for "the main window maximised" maximized

# The words of the main window as OCR reads them, one a line: left, top, width, height (window
# pixels) and the text, in reading order.
WORDS=$WORK/words.txt
read_window()
{
    import -window "$WINDOW" "$WORK/look.png" 2>/dev/null || return 1
    convert "$WORK/look.png" -resize 200% -colorspace Gray "$WORK/ocr.png"
    tesseract "$WORK/ocr.png" - --psm 11 tsv 2>/dev/null |
        awk -F'\t' 'NR > 1 && $12 != "" { print int($7 / 2), int($8 / 2), int($9 / 2), int($10 / 2), $12 }' >"$WORDS"
}
# A panel's title, "NAME (COUNT)": its left, top and count.
title()
{
    awk -v name="$1" 'previous == name && $5 ~ /^\([0-9]+\)$/ { gsub(/[()]/, "", $5); print left, top, $5; exit }
                      { previous = $5; left = $1; top = $2 }' "$WORDS"
}
# The first word $1 whose top lies between $2 and $3 and whose left lies between $4 and $5 (the
# window's right edge if not given): its left and top.
word_between()
{
    awk -v word="$1" -v top="$2" -v bottom="$3" -v left="$4" -v right="${5:-100000}" \
        '$5 == word && $2 > top && $2 < bottom && $1 > left && $1 < right { print $1, $2; exit }' "$WORDS"
}

# Loaded: the Messages panel's title counts every message of the file, and devices were found.
loaded()
{
    read_window || return 1
    read -r MESSAGES_X MESSAGES_Y count < <(title Messages) || return 1
    [[ $count == "$MESSAGES" ]] || return 1
    read -r DEVICES_X DEVICES_Y DEVICES < <(title Devices) || return 1
    ((DEVICES > 0))
}
wait_for "the Messages panel's title \"Messages ($MESSAGES)\" and the Devices panel's \"Devices (N)\"" loaded
# The namespace's interfaces were listed at start: every one of them passes the filter.
interfaces_all()
{
    awk '$5 == "All" && previous == "Interface(s):" { found = 1 } { previous = $5 } END { exit !found }' \
        "$WORDS"
}
interfaces_all || fail "the filter bar does not read \"Interface(s): All\""

# The device tree: its column header's "Type" lies below the Devices title, the list's "Msg. Type"
# below the Messages title; the first row is just under each header.
read -r tree_x tree_y < <(word_between Type "$DEVICES_Y" $((DEVICES_Y + 300)) "$DEVICES_X") ||
    fail "no column header \"Type\" in the device tree"
read -r list_x list_y < <(word_between Type "$MESSAGES_Y" $((MESSAGES_Y + 100)) "$MESSAGES_X" "$DEVICES_X") ||
    fail "no column header \"Msg. Type\" in the message list"
# The height of a list row and a tree row in the toolkit's default font.
ROW_HEIGHT=19
xdotool windowactivate --sync "$WINDOW" 2>/dev/null || true

# Every device row of the tree opened (shift+Right opens one level, Down goes to the next row, the
# first child of an opened one), then the first device selected for Device Details.
xdotool mousemove --window "$WINDOW" --sync $((tree_x + 20)) $((tree_y + 22)) click 1
for ((i = 0; i < DEVICES; ++i)); do
    xdotool key shift+Right Down
done
xdotool mousemove --window "$WINDOW" --sync $((tree_x + 20)) $((tree_y + 22)) click 1
# Open: the tree's identities under its column header and above Device Details, one a device row
# (OCR reads 0 now and then as O, and splits an identity now and then, after its 0x), and the
# details naming the selected device's port identity.
read -r identity_x identity_y < <(word_between Identity $((tree_y - 5)) $((tree_y + 5)) "$tree_x") ||
    fail "no column header \"Identity\" in the device tree"
tree_open()
{
    read_window || return 1
    local details rows
    read -r _ details < <(word_between Details "$tree_y" 100000 "$DEVICES_X") || return 1
    rows=$(awk -v x="$identity_x" -v top="$identity_y" -v bottom="$details" \
        '$2 > top && $2 < bottom && $1 > x - 10 && $1 < x + 10 && $5 ~ /^[0O]x/' "$WORDS" | wc -l)
    ((rows == DEVICES)) && awk '$5 == "Identity:" { getline; found = $5 ~ /^[0O]x/ } END { exit !found }' "$WORDS"
}
wait_for "every device row open in the tree and Device Details naming the first" tree_open

# The fourth row shown in the message list: another message than Message Details shows now (the
# list selects the newest by itself after a load).
read -r _ details_y < <(word_between Details "$list_y" 100000 "$MESSAGES_X" "$DEVICES_X") ||
    fail "no title \"Message Details\" below the message list"
details_text()
{
    awk -v top="$details_y" -v left="$MESSAGES_X" -v right="$DEVICES_X" \
        '$2 > top && $1 > left - 10 && $1 < right { printf "%s ", $5 }' "$WORDS"
}
before=$(details_text)
xdotool mousemove --window "$WINDOW" --sync $((list_x + 20)) $((list_y + 24 + 3 * ROW_HEIGHT)) click 1
# Away from the window's controls, so that no tool tip or hover look is in the picture.
xdotool mousemove --sync 800 5
message_shown()
{
    read_window || return 1
    local now
    now=$(details_text)
    [[ $now == *"Receive Time:"* && $now != "$before" ]]
}
wait_for "Message Details showing the message clicked" message_shown

import -window "$WINDOW" "$WORK/window.png"
convert "$WORK/window.png" -strip "$PNG"
wmctrl -i -c "$WINDOW"
ended() { ! kill -0 "$PID" 2>/dev/null; }
wait_for "the program's end after its window was closed" ended
