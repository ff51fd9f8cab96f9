#!/usr/bin/env bash
# Builds Quorvane with AddressSanitizer and UndefinedBehaviorSanitizer and runs every test side by
# side; each window test process brings a virtual X server of its own (tests/gui_run.sh). Then
# builds the core and its tests again with ThreadSanitizer, in a folder of their own, and runs
# those. The fuzz targets' short run goes on beside the tests, its output printed before the
# ThreadSanitizer tests.
set -euo pipefail
cd "$(dirname "$0")"
ROOT=$PWD

tools/setup.sh

BUILD=${QUORV_TEST_BUILD:-build/test}
cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DQUORV_SANITIZE=ON -DQUORV_TESTS=ON >/dev/null
cmake --build "$BUILD"
TSAN_BUILD=${QUORV_TSAN_BUILD:-build/tsan}
cmake -S . -B "$TSAN_BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DQUORV_TSAN=ON -DQUORV_TESTS=ON >/dev/null
cmake --build "$TSAN_BUILD" --target core_tests

# Tests never touch the real home or temporary folders.
SANDBOX=$(mktemp -d /tmp/quorvane-test.XXXXXX)
trap 'rm -rf "$SANDBOX"' EXIT
mkdir -p "$SANDBOX/home" "$SANDBOX/tmp"
export HOME="$SANDBOX/home" TMPDIR="$SANDBOX/tmp"
export GDK_BACKEND=x11 LANG=C.UTF-8 NO_AT_BRIDGE=1

JOBS=$(nproc)
status=0
FUZZ_PID=
if [[ -x fuzz/regress.sh ]]; then
    fuzz/regress.sh >"$SANDBOX/fuzz.log" 2>&1 &
    FUZZ_PID=$!
fi
ctest --test-dir "$BUILD" --output-on-failure -j "$JOBS" || status=1
if [[ -n $FUZZ_PID ]]; then
    fuzz_status=0
    wait "$FUZZ_PID" || fuzz_status=$?
    cat "$SANDBOX/fuzz.log"
    if ((fuzz_status != 0)); then
        echo "test.sh: the fuzz targets' run FAILED (exit status $fuzz_status)"
        status=1
    fi
fi
ctest --test-dir "$TSAN_BUILD" -L core --output-on-failure -j "$JOBS" || status=1
exit $status
