#!/usr/bin/env bash
# A newcomer's first command, in a fresh copy of the clone that an ordinary user makes: a user of
# the script's own, who exists only in its mount namespace (private copies of the password, shadow
# and group files and of the sudoers folder are mounted over the machine's).
# - One package reads as missing (a dpkg-query first on the user's PATH that knows nothing of it).
#   Where the user cannot install through sudo (no sudo on PATH; sudo, but no rule for the user),
#   ./run.sh fails before building and names the one command to run as root.
# - Given a sudo rule, the user's `sudo ./run.sh CAPTURE` builds and opens the window, and leaves
#   nothing of root's in the clone.
# - The user's own `./run.sh CAPTURE` installs the package through sudo (apt-get update and install,
#   which reaches Debian's mirror: the X server and the runs stay in the machine's network
#   namespace) and opens the window, as the user.
# The Release program is built once. Root's home and /tmp are empty tmpfs of the script's mount
# namespace; the machine's are never touched.
#   user_newcomer.sh CLONE
set -uo pipefail

SELF=$(realpath "$0")
SOURCE=$(realpath "$1")
TESTS_DIR=$(dirname "$(dirname "$SELF")")
PACKAGE=ieee-data
# How long the first start, which builds the program, may take: on two busy cores many minutes.
BUILD_WAIT_S=${QUORV_NEWCOMER_BUILD_WAIT_S:-2400}

if [[ -z ${QUORV_NEWCOMER_INSIDE:-} ]]; then
    for tool in sudo setpriv setsid git tar Xvfb xdotool getent dpkg-query; do
        if ! command -v "$tool" >/dev/null; then
            echo "skipped: $tool is missing (tools/setup.sh test installs it)"
            exit 0
        fi
    done
    if [[ $(id -u) -ne 0 ]] || ! unshare --mount true 2>/dev/null; then
        echo "skipped: the user of the script's own exists only in a private mount namespace, which needs root"
        exit 0
    fi
    if ! git -C "$SOURCE" rev-parse --git-dir >/dev/null 2>&1; then
        echo "skipped: $SOURCE is no git clone, so its files cannot be told from its builds"
        exit 0
    fi
    export QUORV_NEWCOMER_INSIDE=1
    exec unshare --mount "$SELF" "$@"
fi

# shellcheck source=tests/mount_namespace.sh
source "$TESTS_DIR/mount_namespace.sh"
quorv_own_mount_namespace_or_exit "$(basename "$SELF")"

# Root's home, where sudo ./run.sh keeps the program's settings, is covered with an empty tmpfs.
ROOT_HOME=$(getent passwd 0 | cut -d: -f6)
if [[ -z $ROOT_HOME || $ROOT_HOME == / ]]; then
    echo "skipped: root has no home of its own in the password database"
    exit 0
fi

# Read before /tmp is covered: the clone may lie there.
# shellcheck source=tests/script_checks.sh
source "$TESTS_DIR/script_checks.sh"
note() { echo "--- $*"; }

# The clone's files as git knows them, changes not yet committed included, read through a
# descriptor: the clone may lie in /tmp, which is covered next.
mapfile -d '' FILES < <(git -C "$SOURCE" ls-files -z --cached --others --exclude-standard)
exec {SOURCE_FD}<"$SOURCE"
mount -t tmpfs -o mode=1777 quorvane-newcomer-tmp /tmp || exit 1
mount -t tmpfs -o mode=0700 quorvane-newcomer-root "$ROOT_HOME" || exit 1
WORK=$(mktemp -d /tmp/quorvane-newcomer.XXXXXX)
chmod 0711 "$WORK"

# --- The user, with a free id, in private copies of the files that name users.
USER_NAME=quorvnew
USER_UID=61000
while getent passwd "$USER_UID" >/dev/null || getent group "$USER_UID" >/dev/null; do
    USER_UID=$((USER_UID + 1))
done
USER_HOME=$WORK/home
mkdir -p "$WORK/etc/sudoers.d"
cp -a /etc/sudoers.d/. "$WORK/etc/sudoers.d/"
for file in passwd shadow group; do
    cp -a "/etc/$file" "$WORK/etc/$file"
done
echo "$USER_NAME:x:$USER_UID:$USER_UID::$USER_HOME:/bin/bash" >>"$WORK/etc/passwd"
echo "$USER_NAME:*:20000:0:99999:7:::" >>"$WORK/etc/shadow"
echo "$USER_NAME:x:$USER_UID:" >>"$WORK/etc/group"
for file in passwd shadow group sudoers.d; do
    mount --bind "$WORK/etc/$file" "/etc/$file" || exit 1
done
mkdir -m 0700 "$USER_HOME"
chown "$USER_UID:$USER_UID" "$USER_HOME"
CLONE=$USER_HOME/quorvane
CAPTURE=$CLONE/tests/data/captures/f_multidomain_udp4.pcap

# A dpkg-query that knows nothing of the package, so that setup finds it missing: asked about it,
# it asks the real one about a name no package has. The second folder also leaves sudo out of
# reach.
mkdir -p "$WORK/stub" "$WORK/nosudo"
cat >"$WORK/stub/dpkg-query" <<EOF
#!/bin/sh
for arg; do
    shift
    [ "\$arg" = $PACKAGE ] && arg=quorvane-no-such-package
    set -- "\$@" "\$arg"
done
exec /usr/bin/dpkg-query "\$@"
EOF
chmod 0755 "$WORK/stub" "$WORK/nosudo" "$WORK/stub/dpkg-query"
ln -s "$WORK/stub/dpkg-query" "$WORK/nosudo/dpkg-query"
for tool in bash dirname id; do
    ln -s "$(command -v "$tool")" "$WORK/nosudo/$tool"
done

# The X server, in the machine's network namespace beside other tests' servers: -displayfd picks
# a number whose socket no other server holds.
exec 3>"$WORK/display"
Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp -noreset -extension GLX >"$WORK/xvfb.log" 2>&1 &
PIDS+=("$!")
exec 3>&-
for _ in $(seq 600); do
    [[ -s $WORK/display ]] && break
    sleep 0.1 # the poll step of this bounded wait
done
if [[ ! -s $WORK/display ]]; then
    echo "FAILED: the virtual X server did not start within 60 s" >&2
    cat "$WORK/xvfb.log" >&2
    exit 1
fi
DISPLAY=:$(head -n 1 "$WORK/display")
export DISPLAY

# The command that runs what follows it as the user in the folder $2, in a session of its own (sudo
# finds no terminal to ask on) with a login's environment and PATH $1: AS_USER. It execs down to
# the command itself, so a run started in the background is the process group of its own pid.
USER_PATH=/usr/local/bin:/usr/bin:/bin
STUB_PATH=$WORK/stub:$USER_PATH
NOSUDO_PATH=$WORK/nosudo
as_user_in()
{
    AS_USER=(setsid -w setpriv --reuid="$USER_UID" --regid="$USER_UID" --init-groups
        env -i -C "$2" HOME="$USER_HOME" USER="$USER_NAME" LOGNAME="$USER_NAME" SHELL=/bin/bash
        PATH="$1" DISPLAY="$DISPLAY" LANG=C.UTF-8 GDK_BACKEND=x11 NO_AT_BRIDGE=1)
}

note "the user's fresh copy of the clone"
as_user_in "$USER_PATH" "$USER_HOME"
"${AS_USER[@]}" mkdir "$CLONE" </dev/null
# shellcheck disable=SC2016 # expanded by the user's shell
printf '%s\0' "${FILES[@]}" | tar -C "/proc/self/fd/$SOURCE_FD" --null --ignore-failed-read -T - -cf - |
    "${AS_USER[@]}" bash -c 'umask 022 && tar -C "$1" -xf -' copy "$CLONE"
exec {SOURCE_FD}<&-
check "the copy holds run.sh and the capture" test -x "$CLONE/run.sh" -a -f "$CAPTURE"

# Nothing but the user's own in the clone: the names of others' files (at most 5) in $FOREIGN.
foreign_files() { FOREIGN=$(find "$CLONE" ! -uid "$USER_UID" -printf '%u %P\n' | head -n 5 | tr '\n' ' '); }

# Runs the command after $1 (the user's PATH) as the user in the clone, in the background, with
# output to $WORK/$RUN.out and .err: $RUN_PID.
launch()
{
    STARTED=$SECONDS
    as_user_in "$1" "$CLONE"
    shift
    "${AS_USER[@]}" "$@" >"$WORK/$RUN.out" 2>"$WORK/$RUN.err" </dev/null &
    RUN_PID=$!
    PIDS+=("$RUN_PID")
}
# Launches the run and waits for its main window: $PID (the program's, from the window), empty
# when no window came before the run ended or the wait's end.
start_run()
{
    local window
    launch "$@"
    PID=
    while ((SECONDS < STARTED + BUILD_WAIT_S)) && kill -0 "$RUN_PID" 2>/dev/null; do
        if window=$(xdotool search --onlyvisible --name '^Quorvane$' 2>/dev/null | head -n 1) &&
            [[ -n $window ]]; then
            PID=$(xdotool getwindowpid "$window" 2>/dev/null)
            break
        fi
        sleep 0.5 # the poll step of this bounded wait
    done
}

# The check that the run $1 opened the main window, with how long it took (mostly the build).
check_window()
{
    echo "$1: $([[ -n $PID ]] && echo "the main window after" || echo "no main window in") $((SECONDS - STARTED)) s"
    check "$1 opens the main window" test -n "$PID"
}

# Ends the program by its pid and waits up to 30 s for the run to end with it; a run that does not
# (no window came, or the program ignored the request) is ended by its process group. The run's
# exit status: $RUN_STATUS.
stop_run()
{
    local signal
    [[ -n $PID ]] && kill "$PID" 2>/dev/null
    for signal in TERM KILL; do
        for _ in $(seq 150); do
            kill -0 "$RUN_PID" 2>/dev/null || break 2
            sleep 0.2 # the poll step of this bounded wait
        done
        kill "-$signal" -- "-$RUN_PID" 2>/dev/null
    done
    wait "$RUN_PID" 2>/dev/null
    RUN_STATUS=$?
}
# What a run printed, for a failed check.
show_run()
{
    echo "--- $RUN's output:" >&2
    tail -n 20 "$WORK/$RUN.out" "$WORK/$RUN.err" >&2
}
proc_uid() { awk '/^Uid:/ { print $2 }' "/proc/$1/status" 2>/dev/null; }

# The one command to run as root, as setup prints it, for the package alone.
ROOT_COMMAND="su - -c 'apt-get update && DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends $PACKAGE'"
for case in nosudo no_rule; do
    note "$PACKAGE missing, the user cannot install through sudo: $case"
    RUN=$case
    failed_before=$failed
    path=$STUB_PATH
    [[ $case == nosudo ]] && path=$NOSUDO_PATH
    # Without the package nothing is built, so the run ends within seconds; 120 s bound a run that
    # went on to build and start the program.
    launch "$path" ./run.sh "$CAPTURE"
    PID=
    while ((SECONDS < STARTED + 120)) && kill -0 "$RUN_PID" 2>/dev/null; do
        sleep 0.2 # the poll step of this bounded wait
    done
    ended=$(kill -0 "$RUN_PID" 2>/dev/null || echo yes)
    stop_run
    check "$case: ./run.sh ends within 120 s, failing ($RUN_STATUS)" test -n "$ended" -a "$RUN_STATUS" -ne 0
    check "$case: it names the one command to run as root" grep -q -F "$ROOT_COMMAND" "$WORK/$RUN.err"
    check "$case: nothing is built" test ! -e "$CLONE/build"
    ((failed > failed_before)) && show_run
done

note "the user's sudo ./run.sh: built as the user, nothing of root's left in the clone"
echo "$USER_NAME ALL=(ALL:ALL) NOPASSWD: ALL" >"$WORK/etc/sudoers.d/quorvane-newcomer"
chmod 0440 "$WORK/etc/sudoers.d/quorvane-newcomer"
RUN=sudo_run
failed_before=$failed
start_run "$USER_PATH" sudo ./run.sh "$CAPTURE"
check_window "sudo ./run.sh"
stop_run
foreign_files
check "the clone holds nothing of root's${FOREIGN:+ (it holds: $FOREIGN)}" test -z "$FOREIGN"
check "the program was built" test -x "$CLONE/build/release/bin/quorvane"
((failed > failed_before)) && show_run

note "the user's ./run.sh with $PACKAGE missing: installed through sudo, the window opens"
RUN=user_run
failed_before=$failed
start_run "$STUB_PATH" ./run.sh "$CAPTURE"
check_window ./run.sh
check "the program runs as the user" test "$(proc_uid "${PID:-0}")" = "$USER_UID"
stop_run
check "it said that $PACKAGE was missing and went to sudo" \
    grep -q "not installed: $PACKAGE\$" "$WORK/$RUN.out"
check "apt-get install ran as root through sudo" grep -q "^$PACKAGE is already the newest version" "$WORK/$RUN.out"
foreign_files
check "the clone holds nothing of root's${FOREIGN:+ (it holds: $FOREIGN)}" test -z "$FOREIGN"
((failed > failed_before)) && show_run

checks_total
