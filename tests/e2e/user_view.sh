#!/usr/bin/env bash
# The view commands: hide, detach, embed, presentation mode, the update rate and the layout bitmaps.
E2E_READY=0
source "$(dirname "$(realpath "$0")")/e2e_lib.sh"

fresh view
note "view commands"
start "$CAPTURES/f_multidomain_udp4.pcap"
if [[ -n $WINDOW ]]; then
    sleep 3
    # View > <panel> entries: 0 Messages (Presentation 4, Embed/Detach 5, Show/Hide 6),
    # 1 Message Details, 2 Devices (3, 4, 5) and 3 Events (0, 1, 2).
    panels=("0 4 5 6 Messages" "1 0 1 2 Message Details" "2 3 4 5 Devices" "3 0 1 2 Events")
    for entry in "${panels[@]}"; do
        read -r panel presentation detach hide title <<<"$entry"
        menu 2 "$panel" "$hide"
        sleep 1
        shot "view_hide_${panel}"
        menu 2 "$panel" "$hide"
        sleep 1
        shot "view_show_${panel}"
        menu 2 "$panel" "$detach"
        detached=$(wait_window "^$title( \\(.*\\))?\$" 10)
        shot "view_detach_${panel}"
        check "view: $title detaches into a window of its own" test -n "$detached"
        menu 2 "$panel" "$detach"
        check "view: $title embeds again" wait_gone "^$title( \\(.*\\))?\$" 10
        shot "view_embed_${panel}"
        menu 2 "$panel" "$presentation"
        sleep 1
        shot "view_presentation_${panel}"
        xdotool key Escape
        menu 2 "$panel" "$presentation"
        sleep 1
        check "view: the window stays after $title's commands" window_alive
    done
    # View > Messages > Update Rate > 500 ms shows in the Messages header.
    menu 2 0 2 3
    sleep 1
    shot view_rate
    check "view: the message list's rate shows 500 ms" grep -q -E "500 ?ms" <<<"$(ocr "$LAST_SHOT" $RATE_LABEL 7)"
    # The four layout bitmaps at the bottom corners.
    for spot in "23 1062" "50 1062" "1870 1062" "1897 1062"; do
        # shellcheck disable=SC2086
        xdotool mousemove --sync $spot click 1
        sleep 1
        shot "view_layout_${spot// /_}"
    done
    close_and_check
else
    check "view: the main window appears" false
fi
e2e_finish
