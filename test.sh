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

# Run as root, the tests act as other users and start X servers: they get a /tmp and a /root of
# their own (empty tmpfs in a mount namespace of this run), so nothing of the machine's own is
# read or left there. The clone itself may lie below either: it is held by a descriptor before
# they are covered and bound back at its own path.
if [[ $(id -u) -eq 0 && -z ${QUORV_TEST_MOUNTS:-} ]] && unshare --mount true 2>/dev/null; then
    export QUORV_TEST_MOUNTS=1
    exec unshare --mount --propagation private "$ROOT/test.sh" "$@"
fi
if [[ ${QUORV_TEST_MOUNTS:-} == 1 ]]; then
    QUORV_TEST_MOUNTS=2
    exec {ROOT_FD}<"$ROOT"
    mount -t tmpfs -o mode=0700,size=50% quorvane-test-root /root
    mount -t tmpfs -o mode=1777,size=50% quorvane-test-tmp /tmp
    if [[ ! -d $ROOT/tests ]]; then
        mkdir -p "$ROOT"
        mount --no-canonicalize --bind "/proc/self/fd/$ROOT_FD" "$ROOT"
    fi
    exec {ROOT_FD}<&-
    cd "$ROOT"
fi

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
