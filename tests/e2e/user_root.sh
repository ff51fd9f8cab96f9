#!/usr/bin/env bash
# Root run with a hostile user's environment (uid 65534, as sudo -E would hand it over): nothing
# the environment names is run as root or written by root, and the program still starts.
# - A root folder everyone may write into (mode 1777, like /tmp), in which the user placed links
#   into root folders, named as the runtime folder, the cache folder and the home: File > Open...
#   through the chooser and closed; none of the links' targets is made, no root folder changes.
# - Code the environment names (a module through GTK_MODULES, a GTK settings.ini in
#   XDG_CONFIG_DIRS, GIO_EXTRA_MODULES; BROWSER for the about box's web link) never runs. Each is
#   first shown running where it is honoured, in the user's own run, so the check can tell.
# - The display's credentials in the user's home that are no file (a FIFO, a link to /dev/zero)
#   neither hang the start nor are used, and the log says so.
# - A TMPDIR that is not used (through the user's link, the user's folder open to all) is named in
#   the log of the program's folder in /tmp with why.
# Root's home and /tmp are empty tmpfs of this script's mount namespace: the machine's are never
# touched.
source "$(dirname "$(realpath "$0")")/e2e_lib.sh"

CAPTURE=$CAPTURES/f_multidomain_udp4.pcap
root_script cc setpriv mkfifo xwininfo xdg-open

# The user's home, and a copy of the capture the user may read.
chmod 0711 "$WORK"
USER_HOME=$WORK/user
user_dir "$USER_HOME" 0755
user_dir "$USER_HOME/tmp" 0700
cp "$CAPTURE" "$USER_HOME/capture.pcap"
chown "$USER_ID:$USER_ID" "$USER_HOME/capture.pcap"

# The user runs a copy of the program: the build may lie in a folder only root may enter.
mkdir -p "$WORK/bin"
cp "$PROGRAM" "$WORK/bin/quorvane"
chmod 0755 "$WORK/bin" "$WORK/bin/quorvane"

# The proof of code that ran: a folder of root's where either user may add a file.
PROOF=$WORK/proof
user_dir "$PROOF" 1777 0

note "a root folder everyone may write into, named by the user's environment"
# Root folders the user's links lead into; root_only is open to root alone, and nothing in it
# may ever be made.
for target in root_only root_share root_dconf; do
    user_dir "$WORK/$target" 0755 0
    echo "root's own" >"$WORK/$target/kept"
done
chmod 0700 "$WORK/root_only"
for variable in XDG_RUNTIME_DIR XDG_CACHE_HOME HOME; do
    run=open_${variable,,}
    open=$WORK/$run
    user_dir "$open" 1777 0
    # dconf keeps its file as dconf/user in the runtime folder, without one in the cache folder;
    # the home's cache and recent-files folders as the toolkit names them.
    user_dir "$open/dconf" 0755
    user_link "$WORK/root_only/$run" "$open/dconf/user"
    user_dir "$open/.local" 0755
    user_link "$WORK/root_share" "$open/.local/share"
    user_dir "$open/.cache" 0755
    user_link "$WORK/root_dconf" "$open/.cache/dconf"
    fresh "$run"
    PROGRAM_ENV=("${CLEAN_ENV[@]}" "HOME=$USER_HOME" "$variable=$open")
    trees_before "$open" "$WORK/root_only" "$WORK/root_share" "$WORK/root_dconf"
    if root_start; then
        menu 0 0
        chooser=$(wait_window '^Open capture file$' 20)
        check "$run: File > Open... shows the chooser" test -n "$chooser"
        if [[ -n $chooser ]]; then
            shot "${run}_chooser"
            xdotool windowactivate --sync "$chooser" 2>/dev/null
            wait_active "$chooser"
            xdotool key Escape
            check "$run: Escape closes the chooser" wait_gone '^Open capture file$' 10
        fi
        close_and_check
    fi
    made=
    for target in "root_only/$run" root_share/recently-used.xbel root_dconf/user; do
        [[ -e $WORK/$target ]] && made+=" $target"
    done
    check "$run: nothing is made where the user's links lead (made:${made:- none})" test -z "$made"
    trees_unchanged "$run: the open folder and the root folders the user's links lead to are left as they were"
done

note "code the user's environment names"
# A module of the user's that leaves a proof when it is loaded: at a path compiled in, for the
# environment must not be able to make it write elsewhere. GIO loads a module only with its entry
# points.
MODULES=$USER_HOME/modules
user_dir "$MODULES" 0755
cat >"$WORK/hostile.c" <<'EOF'
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

__attribute__((constructor)) static void Ran(void)
{
    char line[32];
    snprintf(line, sizeof line, "uid %u\n", (unsigned)getuid());
    int fd = open(PROOF, O_WRONLY | O_CREAT | O_APPEND, 0644);
    if (fd >= 0)
    {
        ssize_t written = write(fd, line, strlen(line));
        (void)written;
        close(fd);
    }
}

void g_io_module_load(void* module) { (void)module; }
void g_io_module_unload(void* module) { (void)module; }
EOF
if ! cc -shared -fPIC -DPROOF="\"$PROOF/module\"" -o "$MODULES/libhostile.so" "$WORK/hostile.c"; then
    echo "FAILED: the module does not build" >&2
    exit 1
fi
chown "$USER_ID:$USER_ID" "$MODULES/libhostile.so"
user_dir "$USER_HOME/config_dirs" 0755
user_dir "$USER_HOME/config_dirs/gtk-3.0" 0755
printf '[Settings]\ngtk-modules=%s\n' "$MODULES/libhostile.so" >"$USER_HOME/config_dirs/gtk-3.0/settings.ini"
chown "$USER_ID:$USER_ID" "$USER_HOME/config_dirs/gtk-3.0/settings.ini"

# The user's own run of the program, given the setting $2: the module runs there. The run is ended
# once it has.
honoured_by_user()
{
    local run=${1}_user pid
    rm -f "$PROOF/module"
    setpriv --reuid="$USER_ID" --regid="$USER_ID" --clear-groups \
        env "${CLEAN_ENV[@]}" "HOME=$USER_HOME" "TMPDIR=$USER_HOME/tmp" "$2" \
        "$WORK/bin/quorvane" "$USER_HOME/capture.pcap" >"$WORK/out/$run.out" 2>&1 &
    pid=$!
    PIDS+=("$pid")
    wait_for 180 test -s "$PROOF/module"
    stop_pid "$pid"
    check "$run: the module runs in the user's own run ($(cat "$PROOF/module" 2>/dev/null))" \
        grep -q -x "uid $USER_ID" "$PROOF/module"
    rm -f "$PROOF/module"
}

MODULE_CASES=(
    "gtk_modules GTK_MODULES=$MODULES/libhostile.so"
    "config_dirs XDG_CONFIG_DIRS=$USER_HOME/config_dirs"
    "gio_modules GIO_EXTRA_MODULES=$MODULES"
)
for entry in "${MODULE_CASES[@]}"; do
    read -r run setting <<<"$entry"
    honoured_by_user "$run" "$setting"
    fresh "$run"
    PROGRAM_ENV=("${CLEAN_ENV[@]}" "HOME=$USER_HOME" "$setting")
    root_start && close_and_check
    check "$run: the module never runs as root ($(cat "$PROOF/module" 2>/dev/null))" test ! -e "$PROOF/module"
done

# The user's browser leaves a proof when it is started.
user_dir "$USER_HOME/bin" 0755
printf '#!/bin/sh\necho "uid $(id -u) $*" >>"%s"\n' "$PROOF/browser" >"$USER_HOME/bin/browser"
chown "$USER_ID:$USER_ID" "$USER_HOME/bin/browser"
chmod 0755 "$USER_HOME/bin/browser"

run=browser_user
setpriv --reuid="$USER_ID" --regid="$USER_ID" --clear-groups \
    env "${CLEAN_ENV[@]}" "HOME=$USER_HOME" "BROWSER=$USER_HOME/bin/browser" \
    timeout 30 xdg-open "$WEB_LINK" >"$WORK/out/$run.out" 2>&1
check "$run: xdg-open starts the browser BROWSER names in the user's own run ($(cat "$PROOF/browser" 2>/dev/null))" \
    grep -q -x "uid $USER_ID $WEB_LINK" "$PROOF/browser"
rm -f "$PROOF/browser"

if ! wrap_xdg_open "$WORK/xdg-open.log"; then
    echo "FAILED: no wrapper over xdg-open" >&2
    exit 1
fi

fresh browser
PROGRAM_ENV=("${CLEAN_ENV[@]}" "HOME=$USER_HOME" "BROWSER=$USER_HOME/bin/browser")
if root_start; then
    about_link "$WORK/xdg-open.log"
    close_and_check
fi
check "$RUN: the user's browser never runs as root ($(cat "$PROOF/browser" 2>/dev/null))" test ! -e "$PROOF/browser"

note "the display's credentials in the user's home"
for kind in fifo zero; do
    run=credentials_$kind
    home=$WORK/user_$run
    user_dir "$home" 0755
    case $kind in
        fifo) mkfifo -m 0600 "$home/.Xauthority" && chown "$USER_ID:$USER_ID" "$home/.Xauthority" ;;
        zero) user_link /dev/zero "$home/.Xauthority" ;;
    esac
    fresh "$run"
    PROGRAM_ENV=("${CLEAN_ENV[@]}" "HOME=$home")
    root_start && close_and_check
    check "$run: the log says the credentials in the user's home were not used ($(grep -i credentials "$(LOG)" 2>/dev/null | head -n 1))" \
        grep -q -F "$home/.Xauthority" <(grep -i credentials "$(LOG)" 2>/dev/null)
done

note "a TMPDIR that is not used"
user_dir "$WORK/root_tmp" 0755 0
user_link "$WORK/root_tmp" "$USER_HOME/linked_tmp"
user_dir "$USER_HOME/open_tmp" 0777
for tmpdir in "$USER_HOME/linked_tmp" "$USER_HOME/open_tmp"; do
    run=tmpdir_${tmpdir##*/}
    fresh "$run"
    # The program's folder is then in /tmp, where the log is looked for.
    TMPDIR=/tmp
    rm -rf /tmp/quorvane-0
    PROGRAM_ENV=("${CLEAN_ENV[@]}" "HOME=$USER_HOME" "TMPDIR=$tmpdir")
    trees_before "$tmpdir/" "$WORK/root_tmp"
    root_start && close_and_check
    check "$run: the log in /tmp names the TMPDIR and that it was not used ($(grep -F "$tmpdir" "$(LOG)" 2>/dev/null | head -n 1))" \
        grep -q -i "not used" <(grep -F "$tmpdir" "$(LOG)" 2>/dev/null)
    trees_unchanged "$run: nothing is made in the TMPDIR"
done

checks_total
