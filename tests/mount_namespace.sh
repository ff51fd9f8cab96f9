# shellcheck shell=bash
# Sourced by the scripts that mount over /tmp and its like for a test run as root
# (tests/private_mounts.sh, tests/e2e/e2e_lib.sh).
#
# Mounted anywhere else, those folders would cover the machine's own, or those of whoever started
# the script: only a namespace that was made for this very process is one to mount in, whatever the
# environment says. Pid 1's namespace is the machine's; the parent's is the caller's, and is
# compared too because pid 1's cannot be read where pid 1 holds capabilities that root's session
# lacks (a sandbox's init). A namespace that cannot be compared with either is not mounted in.
# Ends the script, naming $1 in the message, unless the namespace is one of its own.
quorv_own_mount_namespace_or_exit()
{
    local who=$1 own other pid compared=
    own=$(readlink /proc/self/ns/mnt)
    for pid in 1 "$PPID"; do
        other=$(readlink "/proc/$pid/ns/mnt" 2>/dev/null) || continue
        compared=$pid
        if [[ $other == "$own" ]]; then
            echo "$who: refused to mount: this process shares its mount namespace ($own) with" \
                "process $pid; run it only as the process that unshare --mount starts" >&2
            exit 1
        fi
    done
    if [[ -z $compared ]]; then
        echo "$who: refused to mount: the mount namespace of neither process 1 nor the" \
            "parent ($PPID) can be read, so nothing shows that $own is a private one" >&2
        exit 1
    fi
}
