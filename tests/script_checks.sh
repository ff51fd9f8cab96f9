# shellcheck shell=bash
# Sourced by the test scripts that drive the built program, once WORK names their work folder:
# the processes they start (PIDS), stopped by their process ids on exit with the work folder, and
# the tally of their checks, printed by checks_total.
PIDS=()
cleanup()
{
    local pid
    for pid in "${PIDS[@]}"; do
        kill "$pid" 2>/dev/null
    done
    for pid in "${PIDS[@]}"; do
        wait "$pid" 2>/dev/null
    done
    rm -rf "${WORK:?}"
}
trap cleanup EXIT

passed=0
failed=0
skipped=0
check()
{
    local what=$1
    shift
    if "$@"; then
        passed=$((passed + 1))
    else
        failed=$((failed + 1))
        echo "FAILED: $what" >&2
        # A script that sources this may say more of the first failure.
        if declare -F check_failed >/dev/null; then
            check_failed "$what"
        fi
    fi
}

# The totals, and the script's exit status.
checks_total()
{
    echo "$passed passed, $failed failed, $skipped skipped"
    ((failed == 0))
}
