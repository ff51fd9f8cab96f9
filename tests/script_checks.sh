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

# Repeats of a user action whose first try the desktop lost (on a busy machine a key can reach a
# window before the window has the keyboard). Each is printed and counted; more than MAX_RETRIES
# in one script fail it, so that a program that keeps losing input cannot pass behind them.
retries=0
MAX_RETRIES=${QUORV_MAX_RETRIES:-2}
retried()
{
    retries=$((retries + 1))
    echo "RETRY $retries: $*" >&2
}

# The totals, and the script's exit status.
checks_total()
{
    if ((retries > MAX_RETRIES)); then
        failed=$((failed + 1))
        echo "FAILED: $retries user actions had to be repeated, more than the $MAX_RETRIES allowed" >&2
    fi
    echo "$retries user actions repeated"
    echo "$passed passed, $failed failed, $skipped skipped"
    ((failed == 0))
}
