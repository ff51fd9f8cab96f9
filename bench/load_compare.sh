#!/usr/bin/env bash
# Loads one synthetic capture with load_bench and reads the same file with tshark and tcpdump,
# for comparison:
#     bench/load_compare.sh BUILD_DIR [FRAMES] [RUNS]
# BUILD_DIR is a build with -DQUORV_BENCH=ON (RelWithDebInfo). FRAMES defaults to 1000000, RUNS
# (load_bench runs; the best and the median are shown) to 5.
# Each run reads the file with all three in turn (paired runs: a busy machine slows all three
# alike), and the processor time of each whole process is taken. Prints, last,
#     cpu-ratio tcpdump=X tshark=Y
# X: load_bench's median processor time over tcpdump's (tcpdump -r FILE -w /dev/null, libpcap's
# reading alone); Y: tshark's (tshark -r FILE -Y ptp) over load_bench's.
set -euo pipefail
build=${1:?usage: $0 BUILD_DIR [FRAMES] [RUNS]}
frames=${2:-1000000}
runs=${3:-5}
file=${TMPDIR:-/tmp}/quorv_load_$frames.pcap
# Made under another name and then renamed, so that a run at the same time never reads half a file.
[[ -f $file ]] || { "$build/bench/gen_capture" "$file.$$" "$frames" 1 >/dev/null && mv "$file.$$" "$file"; }
# The run's own records, apart from the capture's folder: two comparisons of the same file at
# once must not read each other's.
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

seconds() { local start end; start=$(date +%s.%N); "$@" >/dev/null 2>&1; end=$(date +%s.%N); echo "$end - $start" | bc; }
# Processor time of a whole process, user and system, in seconds; its output goes to $out.
out=/dev/null
cputimes() { /usr/bin/time -f "%U %S" -o "$work/time" "$@" >"$out" 2>/dev/null; tail -n 1 "$work/time"; }
# The two added.
cpu() { cputimes "$@" | awk '{print $1 + $2}'; }
median() { sort -n | awk '{a[NR] = $1} END {print a[int((NR + 1) / 2)]}'; }

: >"$work/runs"
: >"$work/cpu"
for ((i = 0; i < runs; ++i)); do
    out=$work/run
    qt=$(cputimes "$build/bench/load_bench" "$file")
    cat "$work/run" >>"$work/runs"
    out=/dev/null
    d=$(cpu tcpdump -r "$file" -w /dev/null)
    s=$(cpu tshark -r "$file" -Y ptp)
    echo "$qt $d $s" | awk '{print $1 + $2, $3, $4, $1, $2}' >>"$work/cpu"
done
awk '/frames per second/ {print $4}' "$work/runs" | sort -n |
    awk '{a[NR] = $1} END {printf "quorvane       best %d, median %d frames/s (%d runs)\n", a[NR], a[int((NR + 1) / 2)], NR}'
grep -m1 "peak RSS" "$work/runs"
grep -m1 "memory per message" "$work/runs"
t=$(seconds tshark -r "$file" -T fields -e ptp.v2.messagetype)
printf "tshark         %.3f s, %d frames/s\n" "$t" "$(echo "$frames / $t" | bc)"
t=$(seconds tcpdump -r "$file" -w /dev/null)
printf "tcpdump        %.3f s, %d frames/s\n" "$t" "$(echo "$frames / $t" | bc)"
q=$(awk '{print $1}' "$work/cpu" | median)
d=$(awk '{print $2}' "$work/cpu" | median)
s=$(awk '{print $3}' "$work/cpu" | median)
printf "processor time medians: load_bench %.3f s, tcpdump %.3f s, tshark -Y ptp %.3f s (%d runs)\n" "$q" "$d" "$s" "$runs"
# The system time of a load (mostly the kernel clearing fresh memory) swings from run to run on a
# virtual machine: its spread is shown beside the median.
u=$(awk '{print $4}' "$work/cpu" | median)
awk '{print $5}' "$work/cpu" | sort -n | awk -v u="$u" '{a[NR] = $1}
    END {printf "load_bench     user median %.3f s, system median %.3f s (least %.3f, most %.3f)\n", u, a[int((NR + 1) / 2)], a[1], a[NR]}'
awk -v q="$q" -v d="$d" -v s="$s" 'BEGIN { printf "cpu-ratio tcpdump=%.2f tshark=%.1f\n", d ? q / d : 0, q ? s / q : 0 }'
