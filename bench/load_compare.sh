#!/usr/bin/env bash
# Loads one synthetic capture with load_bench and reads the same file with tshark and tcpdump,
# for comparison:
#     bench/load_compare.sh BUILD_DIR [FRAMES] [RUNS]
# BUILD_DIR is a build with -DQUORV_BENCH=ON (RelWithDebInfo). FRAMES defaults to 1000000, RUNS
# (load_bench runs; the best and the median are shown) to 5.
set -euo pipefail
build=${1:?usage: $0 BUILD_DIR [FRAMES] [RUNS]}
frames=${2:-1000000}
runs=${3:-5}
file=${TMPDIR:-/tmp}/quorv_load_$frames.pcap
[[ -f $file ]] || "$build/bench/gen_capture" "$file" "$frames" 1 >/dev/null

seconds() { local start end; start=$(date +%s.%N); "$@" >/dev/null 2>&1; end=$(date +%s.%N); echo "$end - $start" | bc; }

for ((i = 0; i < runs; ++i)); do
    "$build/bench/load_bench" "$file"
done >"$file.runs"
awk '/frames per second/ {print $4}' "$file.runs" | sort -n |
    awk '{a[NR] = $1} END {printf "quorvane       best %d, median %d frames/s (%d runs)\n", a[NR], a[int((NR + 1) / 2)], NR}'
grep -m1 "peak RSS" "$file.runs"
grep -m1 "memory per message" "$file.runs"
t=$(seconds tshark -r "$file" -T fields -e ptp.v2.messagetype)
printf "tshark         %.3f s, %d frames/s\n" "$t" "$(echo "$frames / $t" | bc)"
t=$(seconds tcpdump -r "$file" -w /dev/null)
printf "tcpdump        %.3f s, %d frames/s\n" "$t" "$(echo "$frames / $t" | bc)"
rm -f "$file.runs"
