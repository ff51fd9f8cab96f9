#!/usr/bin/env bash
# Builds the fuzz targets (clang, libFuzzer with AddressSanitizer and UBSan), replays the seed
# corpus through each, then fuzzes each for the given number of seconds (default 60) on one core:
#   dissect_fuzz  the dissector alone, frame and copies in buffers of their exact sizes;
#   model_fuzz    value texts, TLV converters one TLV at a time, the packet handler with store and
#                 device model, the device timer's tick; frames of one input split at "QRVF".
#   fuzz/run.sh [SECONDS] [TARGET...]
# An input that runs longer than QUORV_FUZZ_INPUT_TIMEOUT seconds (default 10) counts as a
# finding, like a crash: the dissector and the handler must stay linear in the frame size.
# New inputs go to build/fuzz/found-TARGET (the committed seeds stay as they are); a finding
# leaves its input in build/fuzz/artifacts and makes the script fail: add that frame to the
# dissector tests or the corpus.
set -euo pipefail
cd "$(dirname "$0")/.."
SECONDS_TO_RUN=${1:-60}
shift || true
TARGETS=("$@")
((${#TARGETS[@]})) || TARGETS=(dissect_fuzz model_fuzz)
BUILD=${QUORV_FUZZ_BUILD:-build/fuzz}
INPUT_TIMEOUT=${QUORV_FUZZ_INPUT_TIMEOUT:-10}

cmake -S fuzz -B "$BUILD" -G Ninja -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ >/dev/null
# Ninja writes a failed compile's messages to its standard output: kept, and shown on failure.
if ! cmake --build "$BUILD" --parallel 3 >"$BUILD/build.log" 2>&1; then
    tail -n 40 "$BUILD/build.log"
    echo "fuzz targets: the build FAILED" >&2
    exit 1
fi

mkdir -p "$BUILD/artifacts"
status=0
for target in "${TARGETS[@]}"; do
    mkdir -p "$BUILD/found-$target"
    FUZZER=("$BUILD/$target" -artifact_prefix="$BUILD/artifacts/$target-" -dict=fuzz/ptp.dict
            -timeout="$INPUT_TIMEOUT")
    LOG="$BUILD/last_run-$target.log"

    echo "$target: replaying $(ls fuzz/corpus | wc -l) seeds"
    if ! "${FUZZER[@]}" -runs=0 fuzz/corpus >"$LOG" 2>&1; then
        tail -n 60 "$LOG"
        echo "$target: FAILED on a seed, input kept in $BUILD/artifacts" >&2
        status=1
        continue
    fi
    tail -n 1 "$LOG"

    echo "$target: fuzzing for ${SECONDS_TO_RUN} s"
    if ! "${FUZZER[@]}" -use_value_profile=1 -max_len=2048 -max_total_time="$SECONDS_TO_RUN" \
            -print_final_stats=1 "$BUILD/found-$target" fuzz/corpus >"$LOG" 2>&1; then
        tail -n 60 "$LOG"
        echo "$target: FAILED, input kept in $BUILD/artifacts" >&2
        status=1
        continue
    fi
    grep -E '^stat::(number_of_executed_units|average_exec_per_sec|new_units_added)' "$LOG"
done
exit $status
