#!/usr/bin/env bash
# Builds Quorvane with AddressSanitizer and UndefinedBehaviorSanitizer and runs every test side by
# side; each window test process brings a virtual X server of its own (tests/gui_run.sh). Then
# builds the core and its tests again with ThreadSanitizer, in a folder of their own, and runs
# those. The fuzz targets' short run goes on beside the tests, its output printed before the
# ThreadSanitizer tests.
set -euo pipefail
cd "$(dirname "$0")"
ROOT=$PWD

tools/setup.sh test

# The builds and the test runs, with the fuzz run beside them; ends with the run's exit status.
run_tests()
{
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
}

if [[ $(id -u) -ne 0 ]]; then
    run_tests "$@"
fi
# Run as root, the tests act as other users and start X servers: they get a /tmp and a /root of
# their own (tests/private_mounts.sh, in a mount namespace that unshare makes for it alone).
# Without one they would read and leave files in the machine's own, so they do not run at all.
if ! command -v unshare >/dev/null; then
    why="unshare is missing; util-linux has it"
elif ! why=$(unshare --mount --propagation private true 2>&1); then
    why=${why:-unshare failed without a message}
else
    why=
fi
if [[ -n $why ]]; then
    echo "test.sh: run as root, the tests need a private mount namespace for their own /tmp and" \
        "/root, and unshare --mount cannot make one ($why): nothing was tested; run it where" \
        "unshare --mount works, or as an ordinary user" >&2
    exit 1
fi
exec unshare --mount --propagation private -- "$ROOT/tests/private_mounts.sh" "$ROOT" \
    bash -c "set -euo pipefail; $(declare -f run_tests)"'; run_tests "$@"' test.sh "$@"
