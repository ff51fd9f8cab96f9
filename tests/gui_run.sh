#!/usr/bin/env bash
# Runs one window test process on a virtual X server of its own, with a home and temporary folder
# of its own, so that window tests can run side by side: pointer, keyboard focus, window manager,
# clipboard and settings files are never shared between two tests.
#   gui_run.sh COMMAND [ARGS...]
# Listing the tests (--gtest_list_tests) needs no display and runs the command as it is.
# Ends with the command's own exit status; stops what it started by process id.
set -uo pipefail

for arg in "$@"; do
    if [[ $arg == --gtest_list_tests ]]; then
        exec "$@"
    fi
done

BASE=${TMPDIR:-/tmp}
WORK=$(mktemp -d "$BASE/quorvane-gui.XXXXXX") || exit 2
XVFB_PID=
CHILD_PID=
status=2
cleanup()
{
    if [[ -n $CHILD_PID ]] && kill -0 "$CHILD_PID" 2>/dev/null; then
        kill "$CHILD_PID" 2>/dev/null
        wait "$CHILD_PID" 2>/dev/null
    fi
    if [[ -n $XVFB_PID ]]; then
        kill "$XVFB_PID" 2>/dev/null
        wait "$XVFB_PID" 2>/dev/null
    fi
    # What a failed test left in its home and temporary folder tells what happened: kept.
    if ((status == 0)); then
        rm -rf "$WORK"
    else
        echo "gui_run.sh: the test's home and temporary folder are kept in $WORK" >&2
    fi
}
trap cleanup EXIT
trap 'exit 143' TERM INT

# -displayfd: the server picks a free display number itself and writes it once it accepts clients,
# so parallel tests never race for a number. No test draws with OpenGL: without the GLX extension
# the server starts in half the time, and GTK skips probing the software renderer in each test.
exec 3>"$WORK/display"
Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp -noreset -extension GLX >"$WORK/xvfb.log" 2>&1 &
XVFB_PID=$!
exec 3>&-
# On a loaded machine the server can take many seconds to come up.
deadline=$((SECONDS + 60))
until [[ -s $WORK/display ]]; do
    if ! kill -0 "$XVFB_PID" 2>/dev/null || ((SECONDS >= deadline)); then
        echo "gui_run.sh: the virtual X server did not start within 60 s" >&2
        cat "$WORK/xvfb.log" >&2
        exit 2
    fi
    sleep 0.05
done
DISPLAY=:$(head -n 1 "$WORK/display")
mkdir -p "$WORK/home" "$WORK/tmp"
# The screenshots for a human look are written into the test area's folder in the build tree.
[[ -n ${QUORV_SHOT_DIR:-} ]] && mkdir -p "$QUORV_SHOT_DIR"
export DISPLAY HOME="$WORK/home" TMPDIR="$WORK/tmp"
unset WAYLAND_DISPLAY

# A test that serves on the about box's fixed loopback port gets a network namespace, and so a
# loopback, of its own: another test run on this machine may serve on that port at the same
# moment. The test still reaches its X server through the server's socket file.
if [[ ${QUORV_PRIVATE_LOOPBACK:-} == 1 ]] && (($(id -u) == 0)) && unshare --net true 2>/dev/null; then
    set -- unshare --net sh -c 'ip link set lo up && exec "$@"' sh "$@"
fi
"$@" &
CHILD_PID=$!
wait "$CHILD_PID"
status=$?
CHILD_PID=
exit $status
