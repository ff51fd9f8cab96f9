#!/usr/bin/env bash
# Sends one synthetic capture with tcpreplay at several rates over a veth pair between two network
# namespaces of its own, and counts what the program's live capture path stored (live_bench) and
# what tcpdump captured on the same interface, each in a run of its own:
#     sudo bench/live_compare.sh BUILD_DIR [FRAMES] [RATES]
# BUILD_DIR is a build with -DQUORV_BENCH=ON (RelWithDebInfo). FRAMES defaults to 500000; RATES
# (frames per second, "top" for tcpreplay's top speed) to "50000 100000 200000 300000 400000 top".
# LIVE_HOLD_MS=N makes live_bench hold the model lock N ms once, as a busy window would.
# Needs root; never touches this machine's own interfaces. Prints, last,
#     lossless-rate quorvane=N tcpdump=N ratio=X
# with the highest rate (frames per second, as tcpreplay reached it in that sending) at which each
# stored or captured every frame sent (0: none).
set -euo pipefail
build=${1:?usage: $0 BUILD_DIR [FRAMES] [RATES]}
frames=${2:-500000}
rates=${3:-50000 100000 200000 300000 400000 top}
hold=${LIVE_HOLD_MS:-0}
[[ $(id -u) == 0 ]] || { echo "needs root (network namespaces)" >&2; exit 1; }
for tool in ip tcpreplay tcpdump; do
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

# Sends the file once at a rate ("top": as fast as tcpreplay can); prints tcpreplay's rate line
# and, when tcpreplay failed to send any, how many.
replay() {
    local speed=(--pps="$1") report
    [[ $1 == top ]] && speed=(--topspeed)
    report=$(ip netns exec "$send" tcpreplay -q -i qlb "${speed[@]}" "$file" 2>&1 || true)
    echo "$report" | grep -m1 -o "Rated: .*pps" || true
    echo "$report" | grep -m1 "Failed packets: *[1-9]" || true
}

# What live_bench stored of one sending at a rate, into stored (tcpreplay's line into
# rated_quorvane).
run_quorvane() {
    local out=$work/quorvane.out
    ip netns exec "$recv" "$build/bench/live_bench" --idle 2000 --deadline 300 --hold "$hold" >"$out" 2>&1 &
    local pid=$!
    started+=("$pid")
    wait_for_line capturing "$out" 30 || { echo "live_bench did not start" >&2; cat "$out" >&2; exit 1; }
    rated_quorvane=$(replay "$1")
    wait "$pid" || true
    started=("${started[@]/$pid/}")
    stored=$(sed -n 's/^stored //p' "$out")
}

# What tcpdump captured of one sending at a rate, with its own default settings, into captured
# (tcpreplay's line into rated_tcpdump).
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

# The frames per second of a tcpreplay line.
pps() { echo "$1" | sed -n 's/.* \([0-9]*\)[0-9.]* pps$/\1/p'; }
# What tcpreplay failed to send (not the receivers' loss), when it reported any.
failed() { echo "$1" | sed -n 's/.*Failed packets: *\([0-9]*\).*/ (\1 not sent)/p'; }

best_quorvane=0
best_tcpdump=0
printf "%-8s %14s %14s %14s %14s\n" rate "quorvane pps" stored "tcpdump pps" captured
for rate in $rates; do
    run_quorvane "$rate"
    run_tcpdump "$rate"
    q=$(pps "$rated_quorvane")
    t=$(pps "$rated_tcpdump")
    printf "%-8s %14s %14s %14s %14s%s%s\n" "$rate" "${q:-?}" "${stored:-0}" "${t:-?}" "${captured:-0}" \
        "$(failed "$rated_quorvane")" "$(failed "$rated_tcpdump")"
    [[ ${stored:-0} == "$frames" ]] && ((${q:-0} > best_quorvane)) && best_quorvane=$q
    [[ ${captured:-0} == "$frames" ]] && ((${t:-0} > best_tcpdump)) && best_tcpdump=$t
done
ratio=$(awk -v q="$best_quorvane" -v t="$best_tcpdump" 'BEGIN { printf "%.2f", t ? q / t : 0 }')
echo "lossless-rate quorvane=$best_quorvane tcpdump=$best_tcpdump ratio=$ratio"
