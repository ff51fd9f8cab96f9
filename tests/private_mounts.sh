#!/usr/bin/env bash
# The mount step of a test run as root (./test.sh): gives the run a /tmp and a /root of its own,
# empty tmpfs folders in the mount namespace that unshare made for this process, then runs the
# command in the clone. The tests act as other users and start X servers; in folders of their own
# they never read or leave anything in the machine's. The clone itself may lie below either: it is
# held by a descriptor before they are covered and bound back at its own path, so a clone in a
# folder open to its owner only, under /tmp, still works.
#   unshare --mount --propagation private -- tests/private_mounts.sh CLONE COMMAND [ARG...]
set -euo pipefail

ROOT=$1
shift

# Mounted anywhere else, the tmpfs folders would cover the machine's own /tmp and /root, or those
# of whoever started this script: only a namespace that was made for this very process is one to
# mount in. Pid 1's namespace is the machine's; the parent's is the caller's, and is compared too
# because pid 1's cannot be read where pid 1 holds capabilities that root's session lacks (a
# sandbox's init). A namespace that cannot be compared with either is not mounted in.
own=$(readlink /proc/self/ns/mnt)
compared=
for pid in 1 "$PPID"; do
    other=$(readlink "/proc/$pid/ns/mnt" 2>/dev/null) || continue
    compared=$pid
    if [[ $other == "$own" ]]; then
        echo "private_mounts.sh: refused to mount: this process shares its mount namespace ($own) with" \
            "process $pid; run it only as the process that unshare --mount starts" >&2
        exit 1
    fi
done
if [[ -z $compared ]]; then
    echo "private_mounts.sh: refused to mount: the mount namespace of neither process 1 nor the" \
        "parent ($PPID) can be read, so nothing shows that $own is a private one" >&2
    exit 1
fi

exec {ROOT_FD}<"$ROOT"
mount -t tmpfs -o mode=0700,size=50% quorvane-test-root /root
mount -t tmpfs -o mode=1777,size=50% quorvane-test-tmp /tmp
if [[ ! -d $ROOT/tests ]]; then
    mkdir -p "$ROOT"
    mount --no-canonicalize --bind "/proc/self/fd/$ROOT_FD" "$ROOT"
fi
exec {ROOT_FD}<&-
cd "$ROOT"
exec "$@"
