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
need_root_home
for tool in cc setpriv mkfifo xwininfo xdg-open; do
    if ! command -v "$tool" >/dev/null; then
        echo "skipped: $tool is missing"
        exit 0
    fi
done

# A refused TMPDIR sends the program to /tmp itself: the script gives it a /tmp of its own, with
# the work folder, the X server's socket folder and whatever of the program, the captures and the
# shots lies in /tmp (a clone there) bound back at their paths (held by descriptors while /tmp is
# covered), with the mounts below them: the test run binds a clone in /tmp back as a mount of its
# own.
private_tmp()
{
    local keep=("$WORK" /tmp/.X11-unix) path top fds=() fd i status=0
    for path in "$PROGRAM" "$CAPTURES" "$SHOTS"; do
        [[ $path == /tmp/?* ]] || continue
        top=${path#/tmp/}
        top=/tmp/${top%%/*}
        [[ " ${keep[*]} " == *" $top "* ]] || keep+=("$top")
    done
    for path in "${keep[@]}"; do
        exec {fd}<"$path" || return 1
        fds+=("$fd")
    done
    mount -t tmpfs -o mode=1777,size=256m quorvane-e2e-tmp /tmp || return 1
    trap 'umount -l /tmp; cleanup' EXIT
    for i in "${!keep[@]}"; do
        mkdir -p "${keep[$i]}" && mount --no-canonicalize --rbind "/proc/self/fd/${fds[$i]}" "${keep[$i]}" ||
            status=1
    done
    for fd in "${fds[@]}"; do
        exec {fd}<&-
    done
    return $status
}
if ! private_tmp; then
    echo "FAILED: no /tmp of the script's own" >&2
    exit 1
fi

# Ends the process $1 and waits for it: a stop it ignores for 10 s is forced.
stop_pid()
{
    kill "$1" 2>/dev/null
    for _ in $(seq 50); do
        kill -0 "$1" 2>/dev/null || break
        sleep 0.2 # the poll step of this bounded wait
    done
    kill -KILL "$1" 2>/dev/null
    wait "$1" 2>/dev/null
}

# Waits up to $1 s until the command after it succeeds.
wait_for()
{
    local deadline=$((SECONDS + $1))
    shift
    until "$@"; do
        ((SECONDS < deadline)) || return 1
        sleep 0.2 # the poll step of this bounded wait
    done
}

# Nothing of the machine's own session reaches a run: each names only what it is given.
CLEAN_ENV=(-u XDG_RUNTIME_DIR -u XDG_CACHE_HOME -u XDG_CONFIG_HOME -u XDG_DATA_HOME -u XDG_STATE_HOME
    -u XDG_CONFIG_DIRS -u XDG_DATA_DIRS -u GTK_MODULES -u GIO_EXTRA_MODULES -u BROWSER -u XAUTHORITY)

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

# One start as root of the program on the capture, with PROGRAM_ENV, after fresh: the window must
# show the capture. A start that shows no window within start's wait is ended; fails then.
root_start()
{
    if ! fresh_root_home; then
        check "$RUN: root's home is an empty tmpfs of this script's own" false
        return 1
    fi
    start "$CAPTURE"
    if [[ -z $WINDOW ]]; then
        check "$RUN: the main window appears" false
        stop_pid "$PID"
        return 1
    fi
    check "$RUN: the main window shows the capture" wait_messages_title 115 "$RUN" "$WAIT_S"
}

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
WEB_LINK=https://127.0.0.1:38113

run=browser_user
setpriv --reuid="$USER_ID" --regid="$USER_ID" --clear-groups \
    env "${CLEAN_ENV[@]}" "HOME=$USER_HOME" "BROWSER=$USER_HOME/bin/browser" \
    timeout 30 xdg-open "$WEB_LINK" >"$WORK/out/$run.out" 2>&1
check "$run: xdg-open starts the browser BROWSER names in the user's own run ($(cat "$PROOF/browser" 2>/dev/null))" \
    grep -q -x "uid $USER_ID $WEB_LINK" "$PROOF/browser"
rm -f "$PROOF/browser"

# A run as root is given a fixed PATH, so a wrapper of root's around xdg-open is bound over it in
# this script's mount namespace: it says when the about box's link asked for a browser and when
# the asking ended, and runs a copy of the real one in between.
XDG_OPEN=$(command -v xdg-open)
user_dir "$WORK/root_bin" 0755 0
cp "$XDG_OPEN" "$WORK/root_bin/xdg-open.real"
printf '#!/bin/sh\necho started >>"%s"\n"%s" "$@"\necho "ended $?" >>"%s"\n' \
    "$WORK/xdg-open.log" "$WORK/root_bin/xdg-open.real" "$WORK/xdg-open.log" >"$WORK/root_bin/xdg-open"
chmod 0755 "$WORK/root_bin/xdg-open"
if ! mount --bind "$WORK/root_bin/xdg-open" "$XDG_OPEN"; then
    echo "FAILED: no wrapper over $XDG_OPEN" >&2
    exit 1
fi

# Clicks the about box's web link ($1 the box), found by reading the box: the word that ends
# with the web host's port (OCR reads the scheme now and then as "bttes").
click_web_link()
{
    local x y w h left top width height
    eval "$(xwininfo -id "$1" | awk '/Absolute upper-left X/ { print "x=" $NF } /Absolute upper-left Y/ { print "y=" $NF }
                                     / Width:/ { print "w=" $NF } / Height:/ { print "h=" $NF }')"
    shot "${RUN}_about"
    convert "$LAST_SHOT" -crop "${w}x$h+$x+$y" +repage -resize 200% -colorspace Gray "$WORK/ocr.png" 2>/dev/null
    read -r left top width height < <(tesseract "$WORK/ocr.png" - --psm 11 tsv 2>/dev/null |
        awk -F'\t' -v port=":${WEB_LINK##*:}" 'substr($12, length($12) - length(port) + 1) == port { print $7, $8, $9, $10; exit }')
    if [[ -z $left ]]; then
        echo "  no web link read on the about box" >&2
        return 1
    fi
    xdotool mousemove --sync $((x + (left + width / 2) / 2)) $((y + (top + height / 2) / 2)) click 1
}

fresh browser
PROGRAM_ENV=("${CLEAN_ENV[@]}" "HOME=$USER_HOME" "BROWSER=$USER_HOME/bin/browser")
if root_start; then
    about
    about=$(wait_window '^About Quorvane$' 20)
    check "$RUN: the about box opens" test -n "$about"
    if [[ -n $about ]]; then
        check "$RUN: the about box's web link is clicked" click_web_link "$about"
        check "$RUN: the link asks for a browser, and the asking ends" wait_for "$WAIT_S" grep -s -q "^ended" "$WORK/xdg-open.log"
        click_dialog_ok "$about"
        check "$RUN: the about box closes with its close bitmap" wait_gone '^About Quorvane$' 5
    fi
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
