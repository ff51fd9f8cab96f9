#!/usr/bin/env bash
# Root run with another user's environment (as sudo -E gives it): a capture opened through the
# toolkit's chooser, the event log saved through another, and the program closed. Nothing in the
# user's home changes, nor in the root folders the user's links lead to; the toolkit's files and
# root's settings go to root's own home, and the event log's first line says so. Root's home is an
# empty tmpfs of this script's mount namespace, made afresh for every run: the machine's is never
# touched.
source "$(dirname "$(realpath "$0")")/e2e_lib.sh"

CAPTURE=$CAPTURES/f_multidomain_udp4.pcap
need_root_home

# The user's home: a cache, a config and a runtime folder of the user's.
make_user_home()
{
    HOME_DIR=$WORK/user_$1
    user_dir "$HOME_DIR" 0755
    user_dir "$HOME_DIR/.local" 0755
    user_dir "$HOME_DIR/.cache" 0755
    user_dir "$HOME_DIR/.config" 0755
    user_dir "$HOME_DIR/run" 0700
}
# The user's own list of recent files, which the toolkit would replace with root's.
user_share()
{
    user_dir "$HOME_DIR/.local/share" 0755
    printf '%s\n' '<?xml version="1.0" encoding="UTF-8"?>' '<xbel version="1.0"></xbel>' \
        >"$HOME_DIR/.local/share/recently-used.xbel"
    chown "$USER_ID:$USER_ID" "$HOME_DIR/.local/share/recently-used.xbel"
    chmod 0644 "$HOME_DIR/.local/share/recently-used.xbel"
}

# One run: the program started on the capture with the environment given, File > Open... of a copy
# through the chooser, the event log saved, the window closed. $1 names the run.
run_program()
{
    RUN=$1
    if ! fresh_root_home; then
        check "$RUN: root's home is an empty tmpfs of this script's own" false
        return
    fi
    start "$CAPTURE"
    if [[ -z $WINDOW ]]; then
        check "$RUN: the main window appears" false
        return
    fi
    check "$RUN: the capture shows" wait_messages_title 115 "${RUN}_start" "$WAIT_S"
    mkdir -p "$WORK/opened"
    cp "$CAPTURE" "$WORK/opened/$RUN.pcap"
    menu 0 0
    if wait_window '^Open capture file$' 20 >/dev/null; then
        shot "${RUN}_chooser"
    fi
    check "$RUN: the capture is chosen in the chooser" choose_file "Open capture file" "$WORK/opened/$RUN.pcap"
    check "$RUN: the question about the capture shown is answered" confirm_box Warning 30
    check "$RUN: the chosen capture is loaded" wait_messages_title 115 "${RUN}_opened" "$WAIT_S"
    save_event_log "$WORK/out/$RUN.events.txt"
    cp "$WORK/out/$RUN.events.txt" "$SHOTS/${RUN}_events.txt" 2>/dev/null
    check "$RUN: the event log's first line says root's settings are kept in root's home ($(head -n 1 "$WORK/out/$RUN.events.txt" 2>/dev/null))" \
        grep -q -F "Run as root with another user's home ($2): settings are kept in root's own home ($ROOT_HOME)." \
        <(head -n 1 "$WORK/out/$RUN.events.txt" 2>/dev/null)
    close_and_check
    check "$RUN: root's settings are written in root's own home" test -s "$ROOT_HOME/.quorvane/preferences/layout.tvx"
    check "$RUN: the toolkit's recent files are kept in root's own home" \
        grep -q -F "$RUN.pcap" "$ROOT_HOME/.local/share/recently-used.xbel"
}

# run_program, with the folders after $3 printed before and after it: $3 says what must stay.
run_and_compare()
{
    local run=$1 home=$2 what=$3
    shift 3
    trees_before "$@"
    run_program "$run" "$home"
    trees_unchanged "$run: $what"
}

fresh user_home

note "another user's home"
make_user_home plain
user_share
PROGRAM_ENV=("HOME=$HOME_DIR" "XDG_RUNTIME_DIR=$HOME_DIR/run" "XDG_CONFIG_HOME=$HOME_DIR/.config")
run_and_compare home_plain "$HOME_DIR" "the user's home is left as it was" "$HOME_DIR"

note "the user's links to root folders"
make_user_home links
for target in share dconf gtk; do
    user_dir "$WORK/root_$target" 0755 0
    echo "root's own" >"$WORK/root_$target/kept"
done
user_link "$WORK/root_share" "$HOME_DIR/.local/share"
user_link "$WORK/root_dconf" "$HOME_DIR/.cache/dconf"
user_link "$WORK/root_gtk" "$HOME_DIR/.config/gtk-3.0"
# No runtime folder: the toolkit keeps its dconf file in the cache folder then.
PROGRAM_ENV=(-u XDG_RUNTIME_DIR "HOME=$HOME_DIR")
run_and_compare home_links "$HOME_DIR" "the user's home and the root folders its links lead to are left as they were" \
    "$HOME_DIR" "$WORK/root_share" "$WORK/root_dconf" "$WORK/root_gtk"

note "a home that is the user's link to a root folder"
make_user_home linked
user_dir "$WORK/root_home" 0755 0
echo "root's own" >"$WORK/root_home/kept"
user_link "$WORK/root_home" "$HOME_DIR/home"
PROGRAM_ENV=(-u XDG_RUNTIME_DIR "HOME=$HOME_DIR/home")
run_and_compare home_linked "$HOME_DIR/home" "nothing is made in the root folder the user's link leads to" \
    "$HOME_DIR" "$WORK/root_home"

checks_total
