# shellcheck shell=bash
# Sourced after e2e_lib.sh by the view and damaged-capture scripts: the menus and the file chooser
# driven with waits on what the screen shows instead of fixed pauses, so a step takes as long as
# the program needs and no longer, on an idle machine or a busy one.

# The program's open menu windows, one id a line, in the order the X server lists them. GTK names
# its popup menus after the program ("quorvane", lower case); the main window, the detached
# panels and the dialogs carry titles of their own.
popups()
{
    local id
    for id in $(xdotool search --onlyvisible --classname '^quorvane$' 2>/dev/null); do
        [[ $(xdotool getwindowname "$id" 2>/dev/null) == quorvane ]] && echo "$id"
    done
}

# Waits up to $3 s (5 by default) until at least $1 menus are open (exactly none for 0) and, when
# $2 is given, the newest one is no longer the window $2 (a move to another menu of the bar
# replaces its popup). A selected entry's submenu may open by itself a moment later: one more.
wait_popups()
{
    local deadline=$((SECONDS + ${3:-5})) open count
    while ((SECONDS < deadline)); do
        open=$(popups)
        count=$(grep -c . <<<"$open")
        if ((($1 == 0 && count == 0) || ($1 > 0 && count >= $1))) && [[ -z ${2:-} || $(tail -n 1 <<<"$open") != "$2" ]]; then
            NEWEST=$(tail -n 1 <<<"$open")
            return 0
        fi
        sleep 0.05
    done
    echo "menu: $1 menus did not open" >&2
    return 1
}

# Opens a menu entry with F10 and arrows only: $1 the menu of the bar (0 File, 1 Control, 2 View,
# 3 Help), $2 its entry, $3 and $4 an entry of that entry's submenu and of its submenu. F10 opens
# the first menu, and a move with Right to the next, with no entry selected: the first Down selects
# the first entry. Right on an entry with a submenu opens it with its first entry selected.
menu_path()
{
    local i depth=1 previous
    focus_main
    xdotool key F10
    wait_popups 1 || return 1
    for ((i = 0; i < $1; ++i)); do
        previous=$NEWEST
        xdotool key Right
        wait_popups 1 "$previous" || return 1
    done
    for ((i = 0; i <= $2; ++i)); do xdotool key Down; done
    shift 2
    while (($# > 0)); do
        depth=$((depth + 1))
        xdotool key Right
        wait_popups "$depth" || return 1
        for ((i = 0; i < $1; ++i)); do xdotool key Down; done
        shift
    done
    xdotool key Return
    wait_popups 0
}

# Types the full path $2 into the GTK file chooser titled $1 and accepts it.
choose_path()
{
    local dialog
    dialog=$(wait_window "^$1\$" 20)
    [[ -n $dialog ]] || return 1
    xdotool windowactivate --sync "$dialog" 2>/dev/null
    xdotool key ctrl+l ctrl+a
    xdotool type --delay 2 "$2"
    # The location entry's completion mostly takes the first Return for itself; a Return goes
    # again only while the chooser is still there, and only while it has the keyboard: a box that
    # came after it (the reset question) would take a late Return as its answer.
    for _ in 1 2 3 4 5; do
        [[ $(xdotool getactivewindow 2>/dev/null) == "$dialog" ]] || break
        xdotool key Return
        wait_gone "^$1\$" 2 && return 0
    done
    wait_gone "^$1\$" 5
}
