#!/usr/bin/env bash
# Sends one synthetic capture at several rates over a veth pair between two network namespaces of
# its own, and counts what the program's live capture path stored and what tcpdump captured on
# the same interface, each in a run of its own:
#     sudo bench/live_compare.sh BUILD_DIR [FRAMES] [RATES]
# BUILD_DIR is a build with -DQUORV_BENCH=ON (RelWithDebInfo). FRAMES defaults to 500000; RATES
# (frames per second, "top" for as fast as the sender goes) to "50000 100000 200000 300000 400000
# top". The sender is send_frames (the file in memory, a packet socket, many frames a system call),
# which goes well past 400000 frames a second on a veth pair where tcpreplay stops near 200000.
# The program's side is live_bench, the capture core alone; with LIVE_WINDOW=1 it is
# live_window_bench, the whole main window capturing as the program does without a file argument,
# under an Xvfb with openbox that the script starts (on display LIVE_DISPLAY when set, else on a
# free one); its column "gui hold" is the longest wait for the model lock of a thread that takes
# it as the capture threads do, in ms.
# LIVE_HOLD_MS=N makes live_bench hold the model lock N ms once, as a busy window would.
# Needs root; never touches this machine's own interfaces. Prints, last,
#     lossless-rate quorvane=N tcpdump=N ratio=X
# with the highest rate (frames per second, as the sender reached it in that sending) at which each
# stored or captured every frame sent (0: none).
set -euo pipefail
build=${1:?usage: $0 BUILD_DIR [FRAMES] [RATES]}
frames=${2:-500000}
rates=${3:-50000 100000 200000 300000 400000 top}
hold=${LIVE_HOLD_MS:-0}
window=${LIVE_WINDOW:-0}
[[ $(id -u) == 0 ]] || { echo "needs root (network namespaces)" >&2; exit 1; }
tools=(ip tcpdump)
[[ $window == 1 ]] && tools+=(Xvfb openbox wmctrl)
for tool in "${tools[@]}"; do
    command -v "$tool" >/dev/null || { echo "$tool is missing" >&2; exit 1; }
done

work=$(mktemp -d /tmp/quorv_live.XXXXXX)
file=$work/live.pcap
send=qlsend$$
recv=qlrecv$$
started=()

cleanup() {
    local pid
    for pid in "${started[@]}"; do
        kill "$pid" 2>/dev/null || true
    done
    for pid in "${started[@]}"; do
        wait "$pid" 2>/dev/null || true
    done
    ip netns del "$send" 2>/dev/null || true
    ip netns del "$recv" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

"$build/bench/gen_capture" "$file" "$frames" 1 >/dev/null
ip netns add "$send"
ip netns add "$recv"
ip link add qla netns "$recv" type veth peer name qlb netns "$send"
ip -n "$recv" addr add 10.78.0.1/24 dev qla
ip -n "$recv" link set qla up
ip -n "$recv" link set lo up
ip -n "$send" link set qlb up

# Waits, at most a deadline, for a line in a file; false when it did not come.
wait_for_line() {
    local pattern=$1 path=$2 seconds=$3 end=$((SECONDS + $3))
    until grep -q "$pattern" "$path" 2>/dev/null; do
        ((SECONDS < end)) || return 1
        sleep 0.05
    done
}

# Sends the file once at a rate ("top": as fast as the sender can); prints the sender's line.
replay() {
    timeout 300 ip netns exec "$send" "$build/bench/send_frames" "$file" qlb "$1" 2>&1 | tail -n 1 || true
}

# The X server and window manager of the window runs, started once: in this machine's namespace,
# without TCP, so that the program in the receiving namespace reaches them through their socket file.
start_desktop() {
    local display_file=$work/display
    if [[ -n ${LIVE_DISPLAY:-} ]]; then
        Xvfb ":$LIVE_DISPLAY" -screen 0 1920x1080x24 -nolisten tcp -noreset >"$work/xvfb.log" 2>&1 &
        echo "$LIVE_DISPLAY" >"$display_file"
    else
        Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp -noreset 3>"$display_file" >"$work/xvfb.log" 2>&1 &
    fi
    started+=("$!")
    wait_for_line . "$display_file" 30 || { echo "Xvfb did not start" >&2; cat "$work/xvfb.log" >&2; exit 1; }
    export DISPLAY=:$(head -n 1 "$display_file")
    openbox --sm-disable >"$work/openbox.log" 2>&1 &
    started+=("$!")
    local end=$((SECONDS + 30))
    until timeout 5 wmctrl -m >/dev/null 2>&1; do
        ((SECONDS < end)) || { echo "openbox did not start on $DISPLAY" >&2; cat "$work/openbox.log" >&2; exit 1; }
        sleep 0.1
    done
}

# What the program stored of one sending at a rate, into stored (the sender's line into
# rated_quorvane, the window's longest hold of the model lock into gui_hold).
run_quorvane() {
    local out=$work/quorvane.out
    if [[ $window == 1 ]]; then
        ip netns exec "$recv" env GDK_BACKEND=x11 NO_AT_BRIDGE=1 LANG=C.UTF-8 \
            "$build/bench/live_window_bench" --idle 2000 --deadline 300 >"$out" 2>&1 &
    else
        ip netns exec "$recv" "$build/bench/live_bench" --idle 2000 --deadline 300 --hold "$hold" >"$out" 2>&1 &
    fi
    local pid=$!
    started+=("$pid")
    wait_for_line capturing "$out" 60 || { echo "the program did not start capturing" >&2; cat "$out" >&2; exit 1; }
    rated_quorvane=$(replay "$1")
    wait "$pid" || true
    started=("${started[@]/$pid/}")
    stored=$(sed -n 's/^stored //p' "$out")
    gui_hold=$(sed -n 's/^gui-lock-hold max-ms=\([0-9.]*\).*/\1/p' "$out")
    if [[ $window == 1 ]]; then
        details+=("$1: $(grep -m1 '^main tick' "$out" || echo "no tick line")")
        details+=("$1: $(grep -m1 "^GUI thread's longest wait" "$out" || echo "no wait line")")
        details+=("$1: $(grep -m1 '^gui-lock-hold' "$out" || echo "no lock line")")
    fi
}

# What tcpdump captured of one sending at a rate, with its own default settings, into captured
# (the sender's line into rated_tcpdump).
run_tcpdump() {
    local out=$work/tcpdump.out
    ip netns exec "$recv" tcpdump -i qla -n -w /dev/null \
        "ether proto 0x88f7 or ether proto 0x892f or udp portrange 319-320 or (vlan && (ether proto 0x88f7 or ether proto 0x892f or udp portrange 319-320))" \
        >"$out" 2>&1 &
    local pid=$!
    started+=("$pid")
    wait_for_line "listening on" "$out" 30 || { echo "tcpdump did not start" >&2; cat "$out" >&2; exit 1; }
    rated_tcpdump=$(replay "$1")
    # Frames still in flight reach the socket within moments; then tcpdump counts on its way out.
    sleep 1
    kill -INT "$pid"
    wait "$pid" || true
    started=("${started[@]/$pid/}")
    captured=$(sed -n 's/^\([0-9]*\) packets captured$/\1/p' "$out")
}

# The frames per second of a sender's line.
pps() { echo "$1" | sed -n 's/.*: \([0-9]*\) pps$/\1/p'; }
# What the sender failed to send (not the receivers' loss), when it failed any.
failed() { echo "$1" | awk '$1 == "sent" && $2 != $4 { printf " (%d not sent)", $4 - $2 }'; }

if [[ $window == 1 ]]; then
    start_desktop
fi
best_quorvane=0
best_tcpdump=0
details=()
printf "%-8s %14s %14s %10s %14s %14s\n" rate "quorvane pps" stored "gui hold" "tcpdump pps" captured
for rate in $rates; do
    run_quorvane "$rate"
    run_tcpdump "$rate"
    q=$(pps "$rated_quorvane")
    t=$(pps "$rated_tcpdump")
    printf "%-8s %14s %14s %10s %14s %14s%s%s\n" "$rate" "${q:-?}" "${stored:-0}" "${gui_hold:--}" "${t:-?}" "${captured:-0}" \
        "$(failed "$rated_quorvane")" "$(failed "$rated_tcpdump")"
    [[ ${stored:-0} == "$frames" ]] && ((${q:-0} > best_quorvane)) && best_quorvane=$q
    [[ ${captured:-0} == "$frames" ]] && ((${t:-0} > best_tcpdump)) && best_tcpdump=$t
done
for line in "${details[@]}"; do
    echo "$line"
done
ratio=$(awk -v q="$best_quorvane" -v t="$best_tcpdump" 'BEGIN { printf "%.2f", t ? q / t : 0 }')
echo "lossless-rate quorvane=$best_quorvane tcpdump=$best_tcpdump ratio=$ratio"
