#!/usr/bin/env bash
# The mount step of a test run as root (tests/private_mounts.sh) mounts only in a namespace that
# unshare made for it: started in the namespace of process 1 or of its caller, it refuses and runs
# nothing; started by unshare, it covers /tmp and /root and runs the command in a clone that lies
# in a folder open to root only, under /tmp.
# Each case runs in a mount and process namespace of its own, whose first process stands for the
# machine's init and whose /tmp is a tmpfs of the case's own: what a step that wrongly mounts
# covers is only the case's. Needs root; ends with "N passed, N failed, N skipped".
set -uo pipefail

STEP=$(realpath "$(dirname "$0")/private_mounts.sh")
GUARD=$(realpath "$(dirname "$0")/mount_namespace.sh")
if [[ $(id -u) -ne 0 ]] || ! unshare --mount --pid --fork --mount-proc true 2>/dev/null; then
    echo "skipped: the mount step runs only as root, in namespaces of its own"
    exit 0
fi
WORK=$(mktemp -d)
# shellcheck source=tests/script_checks.sh
source "$(dirname "$0")/script_checks.sh"

# The step's command: the sources of the mounts on /tmp and /root (the topmost, which covers those
# below it), where it runs, and whether the clone's files are there.
# shellcheck disable=SC2016 # expanded by the command's own shell
REPORT='top() { findmnt -no SOURCE -M "$1" | tail -n 1; }
        clone=lost
        if test -f tests/private_mounts.sh; then clone=held; fi
        echo "tmp=$(top /tmp) root=$(top /root) cwd=$PWD clone=$clone"'

# Runs one case; $1 says how the step is started in the case's namespace:
#   init     as process 1 itself, in the namespace that stands for the machine's
#   caller   as a child of a shell in another namespace, the one that shell lives in
#   unshare  as the process unshare --mount starts for a child of process 1
# The step's copy lies in the clone, as it does in a clone below /tmp.
run_case()
{
    local how=$1 script guard
    script=$(<"$STEP")
    guard=$(<"$GUARD")
    # shellcheck disable=SC2016 # expanded by the case's shell
    unshare --mount --pid --fork --mount-proc -- bash -c '
        how=$1 script=$2 guard=$3
        shift 3
        mount -t tmpfs -o mode=1777 case-tmp /tmp || exit 90
        mkdir -m 0700 /tmp/private && mkdir -p /tmp/private/clone/tests || exit 90
        printf "%s\n" "$script" >/tmp/private/clone/tests/private_mounts.sh
        printf "%s\n" "$guard" >/tmp/private/clone/tests/mount_namespace.sh
        chmod 0755 /tmp/private/clone/tests/private_mounts.sh
        step=(/tmp/private/clone/tests/private_mounts.sh /tmp/private/clone "$@")
        case $how in
            init) exec "${step[@]}" ;;
            caller) unshare --mount -- bash -c "\"\$@\"; exit \$?" caller "${step[@]}" ;;
            unshare) unshare --mount --propagation private -- "${step[@]}" ;;
        esac
        exit $?' case "$how" "$script" "$guard" sh -c "$REPORT" >"$WORK/$how.out" 2>"$WORK/$how.err"
}

# A case in which the step must refuse: $2 matches the number of the process whose namespace it
# found its own, $3 names that process.
refused()
{
    local how=$1 pid=$2 whose=$3
    run_case "$how"
    local status=$?
    check "$how: the step fails (status $status)" test "$status" -ne 0 -a "$status" -ne 90
    check "$how: the step says it refused, for the namespace of $whose" \
        grep -Eq "refused to mount: this process shares its mount namespace .* with process $pid;" \
        "$WORK/$how.err"
    check "$how: the command did not run" test "$(grep -c '^tmp=' "$WORK/$how.out")" -eq 0
}

refused init 1 "process 1"
# The parent's, not process 1's: that lies in another namespace.
refused caller '([2-9]|[1-9][0-9]+)' "its parent"

run_case unshare
status=$?
check "unshare: the step and its command succeed (status $status)" test "$status" -eq 0
check "unshare: /tmp and /root are the step's own, the command runs in the clone" \
    grep -qx "tmp=quorvane-test-tmp root=quorvane-test-root cwd=/tmp/private/clone clone=held" \
    "$WORK/unshare.out"

for how in init caller unshare; do
    if [[ -s $WORK/$how.err ]]; then
        sed "s/^/$how: /" "$WORK/$how.err"
    fi
done
checks_total
