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

# shellcheck source=tests/mount_namespace.sh
source "$(dirname "$(realpath "${BASH_SOURCE[0]}")")/mount_namespace.sh"
quorv_own_mount_namespace_or_exit private_mounts.sh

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
