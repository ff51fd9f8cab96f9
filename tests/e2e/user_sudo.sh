#!/usr/bin/env bash
# Root runs on a display that asks for credentials, as every desktop's does (Xvfb -auth):
# - The credentials as sudo hands them over (in the user's home under sudo -E, named by
#   XAUTHORITY under plain sudo): the about box's web link starts a browser (a stub of root's that
#   xdg-open finds as x-www-browser), and the browser opens the display too.
# - Credentials that are not used (a FIFO, another user's file): the display does not open, and
#   stderr says why the credentials were not used.
# - Credentials of 10 GB (a sparse file) on a display that lets root in without any: the window
#   shows as soon as at an ordinary start, and the log says why they were not used.
# - The real sudo, run by a user of the script's own (a passwd, group, shadow and sudoers of the
#   script's mount namespace bound over the machine's there): a plain start names no variable, in
#   the log or the Events panel; sudo -E with a desktop's environment names what plain sudo would
#   not have passed, and the Events panel shows it, read from the screen.
# Root's home and /tmp are empty tmpfs of this script's mount namespace: the machine's are never
# touched.
E2E_DISPLAY_CREDENTIALS=1
source "$(dirname "$(realpath "$0")")/e2e_lib.sh"

CAPTURE=$CAPTURES/f_multidomain_udp4.pcap
root_script setpriv mkfifo xwininfo xdg-open xhost sudo

# Whether a client given the credentials $1 opens the display.
display_opens() { XAUTHORITY=$1 timeout 20 xwininfo -root >/dev/null 2>&1; }
refuses_without_credentials() { ! display_opens /dev/null; }
check "the display opens with its credentials" display_opens "$DISPLAY_AUTH"
check "the display refuses a client without credentials" refuses_without_credentials

# The user's home, with the display's credentials of the user's own, and a copy of the capture
# the user may read.
chmod 0711 "$WORK"
# $1 the home of the user $2, with its credentials.
credentials_home()
{
    user_dir "$1" 0755 "$2" &&
        cp "$DISPLAY_AUTH" "$1/.Xauthority" && chown "$2:$2" "$1/.Xauthority" && chmod 0600 "$1/.Xauthority" &&
        cp "$CAPTURE" "$1/capture.pcap" && chown "$2:$2" "$1/capture.pcap"
}
USER_HOME=$WORK/user
credentials_home "$USER_HOME" "$USER_ID"

# The program as sudo's rule names it: a copy, for the build may lie where only root may enter.
mkdir -p "$WORK/bin"
cp "$PROGRAM" "$WORK/bin/quorvane"
chmod 0755 "$WORK/bin" "$WORK/bin/quorvane"
PROGRAM=$WORK/bin/quorvane

# What plain sudo gives besides the display (its env_reset): root's home and names, the caller.
PLAIN_SUDO=("HOME=$ROOT_HOME" USER=root LOGNAME=root SHELL=/bin/bash MAIL=/var/mail/root TERM=xterm-256color
    "SUDO_USER=nobody" "SUDO_UID=$USER_ID" "SUDO_GID=$USER_ID" "SUDO_COMMAND=$PROGRAM")

note "the about box's link starts a browser that opens the display"
# The browser: a stub of root's in a folder that the wrapper over xdg-open puts first in its PATH.
# It writes what it was given and whether it opened the display: "uid 0 opened" or "uid 0 refused",
# the XAUTHORITY it was given, that file's owner and mode, and the link.
BROWSER_LOG=$WORK/browser.log
user_dir "$WORK/browser_bin" 0755 0
cat >"$WORK/browser_bin/x-www-browser" <<EOF
#!/bin/sh
if xwininfo -root >/dev/null 2>>"$BROWSER_LOG.err"; then opened=opened; else opened=refused; fi
echo "uid \$(id -u) \$opened XAUTHORITY=\$XAUTHORITY \$(stat -L -c '%U %a' "\$XAUTHORITY" 2>&1) \$*" >>"$BROWSER_LOG"
EOF
chmod 0755 "$WORK/browser_bin/x-www-browser"
if ! wrap_xdg_open "$WORK/xdg-open.log" "$WORK/browser_bin"; then
    echo "FAILED: no wrapper over xdg-open" >&2
    exit 1
fi

# Each case: the run, and the environment it is given: under sudo -E the credentials in the
# user's home (no XAUTHORITY), under plain sudo named by XAUTHORITY.
BROWSER_CASES=(
    "browser_home -u XAUTHORITY HOME=$USER_HOME"
    "browser_plain ${PLAIN_SUDO[*]} XAUTHORITY=$USER_HOME/.Xauthority"
)
# How long an ordinary start took to show the window: the measure of a start that goes on at once.
START_S=
for entry in "${BROWSER_CASES[@]}"; do
    read -r run setting <<<"$entry"
    fresh "$run"
    rm -f "$BROWSER_LOG" "$BROWSER_LOG.err" "$WORK/xdg-open.log"
    # shellcheck disable=SC2206 # the case's words are the environment's arguments
    PROGRAM_ENV=("${CLEAN_ENV[@]}" $setting)
    root_start || continue
    START_S=${START_S:-$STARTED_IN}
    about_link "$WORK/xdg-open.log"
    read -r browser <"$BROWSER_LOG" 2>/dev/null
    check "$RUN: the browser starts as root and opens the display (${browser:-no browser})" \
        grep -q "^uid 0 opened " "$BROWSER_LOG"
    cat "$BROWSER_LOG.err" 2>/dev/null >&2
    given=$(sed -n 's/^uid 0 [a-z]* XAUTHORITY=\([^ ]*\) .*/\1/p' "$BROWSER_LOG" 2>/dev/null | head -n 1)
    check "$RUN: the credentials the browser is given are a file of root's, open to root alone" \
        grep -q "^uid 0 [a-z]* XAUTHORITY=/[^ ]* root 600 " "$BROWSER_LOG"
    close_and_check
    check "$RUN: the credentials given to the browser are gone once the program has ended ($given)" \
        test -n "$given" -a ! -e "$given"
done

note "credentials that are not used, on a display that asks for them"
# Each case: the run, the credentials' path, what stderr must say of them, and the environment:
# a FIFO in the user's home under sudo -E, a file of a third user's named under plain sudo.
user_dir "$WORK/user_fifo" 0755
mkfifo -m 0600 "$WORK/user_fifo/.Xauthority" && chown "$USER_ID:$USER_ID" "$WORK/user_fifo/.Xauthority"
THIRD_ID=65533
credentials_home "$WORK/third" "$THIRD_ID"
DROPPED_CASES=(
    "dropped_fifo $WORK/user_fifo/.Xauthority FIFO -u XAUTHORITY HOME=$WORK/user_fifo"
    "dropped_third $WORK/third/.Xauthority $THIRD_ID ${PLAIN_SUDO[*]} XAUTHORITY=$WORK/third/.Xauthority"
)
for entry in "${DROPPED_CASES[@]}"; do
    read -r run path reason setting <<<"$entry"
    fresh "$run"
    fresh_root_home
    # shellcheck disable=SC2086 # the case's words are the environment's arguments
    env "${CLEAN_ENV[@]}" $setting "$PROGRAM" "$CAPTURE" >"$WORK/out/$RUN.out" 2>"$WORK/out/$RUN.err" &
    PID=$!
    PIDS+=("$PID")
    wait_exit
    check "$RUN: the program ends with an error, for the display refuses it (exit status $status)" \
        test "$status" != 0 -a "$status" != timeout
    check "$RUN: stderr says why the credentials $path were not used ($(tr '\n' ' ' <"$WORK/out/$RUN.err" | cut -c 1-300))" \
        grep -q -F "$reason" <(grep -F "$path" "$WORK/out/$RUN.err")
    check "$RUN: no sanitizer finding" no_finding "$WORK/out/$RUN.err"
done

note "credentials of 10 GB"
# The display lets root in without credentials for this run alone; the file would otherwise be
# read whole before the window.
user_dir "$WORK/user_sparse" 0755
truncate -s 10G "$WORK/user_sparse/.Xauthority" && chown "$USER_ID:$USER_ID" "$WORK/user_sparse/.Xauthority"
xhost +si:localuser:root >/dev/null
fresh credentials_sparse
PROGRAM_ENV=("${CLEAN_ENV[@]}" "HOME=$WORK/user_sparse")
# Twice an ordinary start's time, and a minute for a machine that got busy in between: reading
# the file took minutes (a gigabyte half a minute).
START_WAIT_S=$((2 * ${START_S:-60} + 60))
fresh_root_home
start "$CAPTURE"
check "$RUN: the window shows within $START_WAIT_S s, as an ordinary start's did in $START_S s (took $STARTED_IN s)" \
    test -n "$WINDOW"
echo "  the window came after $STARTED_IN s (an ordinary start: $START_S s)"
if [[ -n $WINDOW ]]; then
    close_and_check
else
    stop_pid "$PID"
fi
START_WAIT_S=
check "$RUN: the log says why the credentials were not used ($(grep -F "$WORK/user_sparse" "$(LOG)" 2>/dev/null | head -n 1))" \
    grep -q "not used" <(grep -F "$WORK/user_sparse/.Xauthority" "$(LOG)" 2>/dev/null)
xhost -si:localuser:root >/dev/null
check "the display refuses a client without credentials again" refuses_without_credentials

note "the real sudo, by a user of the script's own"
# The user's name and id, free in the machine's password database.
SUDO_NAME=quorvsudo
SUDO_ID=4242
while getent passwd "$SUDO_ID" >/dev/null || getent group "$SUDO_ID" >/dev/null; do
    SUDO_ID=$((SUDO_ID + 1))
done
SUDO_HOME=$WORK/$SUDO_NAME
# The machine's password, group and shadow files with the user added, and Debian's own sudoers
# with a rule for the program in its drop-in folder, bound over the machine's in this mount
# namespace alone. The system log is /dev/null here: the machine's log gets no line of this user's.
private_etc()
{
    local etc=$WORK/etc name
    mkdir -p "$etc/sudoers.d"
    cp /etc/passwd /etc/group /etc/shadow "$etc/" || return 1
    echo "$SUDO_NAME:x:$SUDO_ID:$SUDO_ID:Quorvane test:$SUDO_HOME:/bin/sh" >>"$etc/passwd"
    echo "$SUDO_NAME:x:$SUDO_ID:" >>"$etc/group"
    echo "$SUDO_NAME:!:20000:0:99999:7:::" >>"$etc/shadow"
    cat >"$etc/sudoers" <<'EOF'
Defaults	env_reset
Defaults	mail_badpass
Defaults	secure_path="/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin"
Defaults	use_pty
root	ALL=(ALL:ALL) ALL
%sudo	ALL=(ALL:ALL) ALL
@includedir /etc/sudoers.d
EOF
    # SETENV lets the user keep the environment with -E, as a rule for a desktop program would.
    # sudo's own records go to the script's folder, not the machine's /run and /var/lib.
    mkdir -m 0700 "$WORK/sudo_ts" "$WORK/sudo_lectured"
    {
        echo "Defaults timestampdir=$WORK/sudo_ts, lecture_status_dir=$WORK/sudo_lectured"
        echo "$SUDO_NAME ALL=(root) NOPASSWD:SETENV: $PROGRAM"
    } >"$etc/sudoers.d/quorvane"
    chmod 0440 "$etc/sudoers" "$etc/sudoers.d/quorvane"
    chmod 0640 "$etc/shadow"
    for name in passwd group shadow sudoers sudoers.d; do
        mount --bind "$etc/$name" "/etc/$name" || return 1
    done
    if [[ -e /dev/log ]]; then
        mount --bind /dev/null /dev/log || return 1
    fi
}
credentials_home "$SUDO_HOME" "$SUDO_ID"
if ! private_etc; then
    echo "FAILED: no password database and sudoers of the script's own" >&2
    exit 1
fi
check "the user $SUDO_NAME is known in the script's namespace" test "$(id -u "$SUDO_NAME" 2>/dev/null)" = "$SUDO_ID"

# A desktop's environment, as a terminal on it has it.
RUN_DIR=/run/user/$SUDO_ID
DESKTOP_ENV=(
    "HOME=$SUDO_HOME" "USER=$SUDO_NAME" "LOGNAME=$SUDO_NAME" "USERNAME=$SUDO_NAME" SHELL=/bin/bash
    "PATH=$SUDO_HOME/.local/bin:/usr/local/bin:/usr/bin:/bin:/usr/local/games:/usr/games"
    "PWD=$SUDO_HOME" "OLDPWD=$SUDO_HOME/Downloads" SHLVL=1 "_=/usr/bin/sudo" LANG=C.UTF-8 LANGUAGE=en
    "DISPLAY=$DISPLAY" "XAUTHORITY=$SUDO_HOME/.Xauthority" WINDOWPATH=2
    XDG_CURRENT_DESKTOP=GNOME XDG_SESSION_DESKTOP=gnome XDG_SESSION_TYPE=x11 XDG_SESSION_CLASS=user
    XDG_MENU_PREFIX=gnome- DESKTOP_SESSION=gnome GDMSESSION=gnome GNOME_SHELL_SESSION_MODE=user
    "XDG_RUNTIME_DIR=$RUN_DIR" "XDG_DATA_DIRS=/usr/share/gnome:$SUDO_HOME/.local/share/flatpak/exports/share:/usr/local/share/:/usr/share/"
    XDG_CONFIG_DIRS=/etc/xdg/xdg-gnome:/etc/xdg "DBUS_SESSION_BUS_ADDRESS=unix:path=$RUN_DIR/bus"
    "SESSION_MANAGER=local/desk:@/tmp/.ICE-unix/1771,unix/desk:/tmp/.ICE-unix/1771"
    "SSH_AUTH_SOCK=$RUN_DIR/keyring/ssh" "GPG_AGENT_INFO=$RUN_DIR/gnupg/S.gpg-agent:0:1"
    GTK_MODULES=gail:atk-bridge GTK_IM_MODULE=ibus QT_IM_MODULE=ibus XMODIFIERS=@im=ibus
    CLUTTER_IM_MODULE=ibus IM_CONFIG_PHASE=1 GDK_SCALE=2 GDK_DPI_SCALE=0.5 QT_ACCESSIBILITY=1
    GTK_THEME=Adwaita:dark "GIO_EXTRA_MODULES=$SUDO_HOME/.local/lib/gio/modules"
    "GDK_PIXBUF_MODULE_FILE=$SUDO_HOME/.cache/loaders.cache" "GTK_PATH=$SUDO_HOME/.local/lib/gtk-3.0"
    "LD_LIBRARY_PATH=$SUDO_HOME/.local/lib" BROWSER=firefox EDITOR=vim VISUAL=vim PAGER=less
    "LESSOPEN=| /usr/bin/lesspipe %s" "LS_COLORS=rs=0:di=01;34:ln=01;36:ex=01;32" COLORTERM=truecolor
    TERM=xterm-256color VTE_VERSION=7006 GNOME_TERMINAL_SCREEN=/org/gnome/Terminal/screen/5c3
    GNOME_TERMINAL_SERVICE=:1.97 "GJS_DEBUG_TOPICS=JS ERROR;JS LOG" GJS_DEBUG_OUTPUT=stderr
    INVOCATION_ID=0c4e3b SYSTEMD_EXEC_PID=1802 MANAGERPID=1588 JOURNAL_STREAM=8:31722
)
# The names plain sudo passes to any command, and those it sets: never news.
PLAIN_NAMES=(DISPLAY XAUTHORITY XDG_CURRENT_DESKTOP LS_COLORS COLORTERM TERM LANG LANGUAGE PATH HOME USER LOGNAME
    SHELL MAIL SUDO_COMMAND SUDO_USER SUDO_UID SUDO_GID)
# Those of the desktop's that a run as root has no use for and plain sudo drops: the news of a
# start with -E.
# (DBUS_SESSION_BUS_ADDRESS is not among them: a run as root sets one of its own.)
NEWS=(GTK_MODULES GDK_SCALE GTK_THEME XDG_DATA_DIRS XDG_CONFIG_DIRS XDG_RUNTIME_DIR BROWSER GIO_EXTRA_MODULES
    GTK_IM_MODULE XMODIFIERS SESSION_MANAGER SSH_AUTH_SOCK)

# The log's and the saved event log's lines that name a variable (a name in capitals with an
# underscore, or one of the desktop's names as a word).
naming_lines()
{
    local entry names=()
    for entry in "${DESKTOP_ENV[@]}" "${PLAIN_NAMES[@]}"; do
        # "_" (the command's path, as the shell sets it) is no word.
        [[ ${entry%%=*} == _ ]] || names+=(-e "\\b${entry%%=*}\\b")
    done
    grep -E "${names[@]}" "$@" 2>/dev/null
}

# The user runs sudo with the options given on the program and the capture, from the home.
sudo_start()
{
    fresh "$1"
    shift
    # Both starts drop the user's TMPDIR: the program's folder is in /tmp.
    TMPDIR=/tmp
    rm -rf /tmp/quorvane-0
    PROGRAM_ENV=(-i)
    PROGRAM_VIA=(setpriv "--reuid=$SUDO_ID" "--regid=$SUDO_ID" --init-groups env -i "${DESKTOP_ENV[@]}"
        "TMPDIR=$SUDO_HOME" sudo -n "$@")
    cd "$SUDO_HOME" || return 1
    root_start "$SUDO_HOME/capture.pcap"
    local started=$?
    cd "$WORK" || return 1
    PROGRAM_VIA=()
    return $started
}

SANITIZER_OPTIONS_LOST=1
if sudo_start sudo_plain; then
    check "$RUN: sudo says nothing ($(head -c 300 "$WORK/out/$RUN.err"))" test ! -s "$WORK/out/$RUN.err"
    save_event_log "$WORK/out/$RUN.events.txt"
    cp "$WORK/out/$RUN.events.txt" "$SHOTS/${RUN}_events.txt" 2>/dev/null
    shot "${RUN}_events"
    check "$RUN: the event log names no variable ($(naming_lines "$WORK/out/$RUN.events.txt" | head -n 1))" \
        test -z "$(naming_lines "$WORK/out/$RUN.events.txt")"
    close_and_check
    check "$RUN: the log names no variable ($(naming_lines "$(LOG)" | head -n 1))" test -z "$(naming_lines "$(LOG)")"
fi

# The Events panel, below the device list on the right half, as the default wide layout places
# it: its filter box, its first row and that row's text column.
EVENTS_FILTER="1720 804"
EVENTS_FIRST_ROW=840x20+985+842
EVENTS_FIRST_TEXT="1400 851"
# Where the tip over that row shows: below the pointer when it fits there, else above it.
EVENTS_TIP=1220x580+700+500
# The variables of the desktop's that the lines given name, one a line, in their order ("_" only
# as an item of a list: it is no word).
named_variables()
{
    local entry name
    for entry in "${DESKTOP_ENV[@]}"; do
        name=${entry%%=*}
        if [[ $name == _ ]]; then
            grep -q -E '[:,] _[,.]' <<<"$1" && echo "$name"
        elif grep -q -w -F "$name" <<<"$1"; then
            echo "$name"
        fi
    done
}
# Letters and digits alone, in capitals: OCR reads an underscore as a space or not at all.
squeezed() { tr -c -d '[:alnum:]' | tr '[:lower:]' '[:upper:]'; }
# Waits up to $2 s until the screen shows every name of $1 (one a line) in the area $3; the last
# reading goes to $SHOWN, the names not read to $UNREAD.
wait_names_shown()
{
    local deadline=$((SECONDS + $2)) looked name read
    while :; do
        looked=$SECONDS
        shot "${RUN}_shown"
        SHOWN=$(ocr "$LAST_SHOT" "$3" 6 200)
        read=$(squeezed <<<"$SHOWN")
        UNREAD=
        while read -r name; do
            [[ $read == *"$(squeezed <<<"$name")"* ]] || UNREAD+=" $name"
        done <<<"$1"
        [[ -z $UNREAD ]] && return 0
        ((looked < deadline)) || return 1
        sleep 0.5 # the poll step of this bounded wait
    done
}

if sudo_start sudo_keep -E; then
    save_event_log "$WORK/out/$RUN.events.txt"
    cp "$WORK/out/$RUN.events.txt" "$SHOTS/${RUN}_events.txt" 2>/dev/null
    line=$(naming_lines "$WORK/out/$RUN.events.txt")
    for name in "${NEWS[@]}"; do
        check "$RUN: the event log names $name" grep -q -w "$name" <<<"$line"
    done
    for name in "${PLAIN_NAMES[@]}"; do
        check "$RUN: the event log does not name $name, which plain sudo passes" \
            bash -c '! grep -q -w "$1" <<<"$2"' _ "$name" "$line"
    done
    # The line on the screen: the filter leaves it alone in the panel, at the top; its row shows
    # how many are named, and the tip over the row every name.
    named=$(named_variables "$line")
    count=$(grep -c . <<<"$named")
    focus_main
    # shellcheck disable=SC2086
    xdotool mousemove --sync $EVENTS_FILTER click 1
    xdotool key ctrl+a
    xdotool type --delay 20 "${NEWS[0]}"
    wait_row() { shot "${RUN}_row" && ROW=$(ocr "$LAST_SHOT" "$EVENTS_FIRST_ROW" 7 300) && [[ " $ROW " == *" $count "* ]]; }
    wait_for "$WAIT_S" wait_row
    check "$RUN: the line's row in the Events panel shows that $count variables are named ($ROW)" \
        grep -q -w "$count" <<<"$ROW"
    # shellcheck disable=SC2086
    xdotool mousemove --sync $EVENTS_FIRST_TEXT mousemove_relative 2 0
    UNREAD=" (the line names none)"
    [[ -n $named ]] && wait_names_shown "$named" "$WAIT_S" "$EVENTS_TIP"
    check "$RUN: the tip over the row shows every name the line names (not read:$UNREAD)" test -z "$UNREAD"
    echo "  the screen reads: $SHOWN" >&2
    close_and_check
fi

checks_total
