#!/usr/bin/env bash
# Builds the dissector fuzzer (clang, libFuzzer with AddressSanitizer and UBSan), replays the seed
# corpus, then fuzzes for the given number of seconds (default 60) on one core.
#   fuzz/run.sh [SECONDS]
# New inputs go to build/fuzz/found (the committed seeds stay as they are); a crash leaves its
# input in build/fuzz/artifacts and makes the script fail: add that frame to the dissector tests.
set -euo pipefail
cd "$(dirname "$0")/.."
SECONDS_TO_RUN=${1:-60}
BUILD=${QUORV_FUZZ_BUILD:-build/fuzz}

cmake -S fuzz -B "$BUILD" -G Ninja -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ >/dev/null
cmake --build "$BUILD" --parallel 3 >/dev/null

mkdir -p "$BUILD/found" "$BUILD/artifacts"
FUZZER=("$BUILD/dissect_fuzz" -artifact_prefix="$BUILD/artifacts/" -dict=fuzz/ptp.dict)

echo "dissect_fuzz: replaying $(ls fuzz/corpus | wc -l) seeds"
"${FUZZER[@]}" -runs=0 fuzz/corpus 2>&1 | tail -n 1

echo "dissect_fuzz: fuzzing for ${SECONDS_TO_RUN} s"
LOG="$BUILD/last_run.log"
if ! "${FUZZER[@]}" -use_value_profile=1 -max_len=2048 -max_total_time="$SECONDS_TO_RUN" \
        -print_final_stats=1 "$BUILD/found" fuzz/corpus >"$LOG" 2>&1; then
    tail -n 60 "$LOG"
    echo "dissect_fuzz: FAILED, input kept in $BUILD/artifacts" >&2
    exit 1
fi
grep -E '^stat::(number_of_executed_units|average_exec_per_sec|new_units_added)' "$LOG"
