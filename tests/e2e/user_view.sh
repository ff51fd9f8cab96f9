#!/usr/bin/env bash
# The view commands on f_multidomain_udp4: each panel hidden and shown, detached into a window of
# its own and embedded again, in presentation mode and out of it; the message list's update rate;
# the layout bitmaps and the main splitter's sash; and the next start showing the layout the last
# one left.
source "$(dirname "$(realpath "$0")")/e2e_lib.sh"

# --- What the wide look (a maximised window on 1920x1080) shows, read from the screenshot.
# The panels' header bands are one solid colour; a pixel column through them, inside the left and
# the right halves of the main splitter, crosses one band per panel shown there: near the left
# end on the left, where no detached window comes (they open in the middle of the screen), and
# in the margin right of the headers' last buttons on the right.
HEADER_COLOUR='#00476F'
LEFT_X=84
RIGHT_X=1835
RIGHT_TITLE_X=970
# The main splitter's sash runs between the two top headers: the grey gap in the row at y 170.
SASH_COLOUR='#CDC7C2'
SASH_ROW=170

# The tops of the header bands crossed by the pixel column at $1 in the last screenshot.
header_bands()
{
    convert "$LAST_SHOT" -crop "1x930+$1+150" +repage txt:- 2>/dev/null |
        awk -v colour="$HEADER_COLOUR" 'NR > 1 { split($1, at, /[,:]/)
            if ($3 == colour) { if (!run) top = at[2] + 150; ++run } else { if (run >= 30) print top; run = 0 } }
            END { if (run >= 30) print top }'
}

# The message list's update rate in the Messages header of the last screenshot. The label stands
# in the first gap between the header's buttons (after the title's) that is wide enough for text:
# the row at y 166 crosses the buttons' tops and, between them, the header's colour.
rate_label()
{
    local gap
    gap=$(convert "$LAST_SHOT" -crop "$(($(sash_x) - LEFT_X))x1+$LEFT_X+166" +repage txt:- 2>/dev/null |
        awk -v colour="$HEADER_COLOUR" -v left="$LEFT_X" 'NR > 1 { split($1, at, /[,:]/)
            if ($3 == colour) { if (!run) start = at[1]; ++run; next }
            if (run >= 40 && ++gaps == 2) { printf "%dx42+%d+159\n", run, start + left; exit }
            run = 0 }')
    [[ -n $gap ]] || return
    convert "$LAST_SHOT" -crop "$gap" +repage -resize 300% -colorspace Gray -negate "$WORK/rate.png" 2>/dev/null
    tesseract "$WORK/rate.png" - --psm 7 2>/dev/null | tr -s ' \n' '  ' | sed 's/^ //; s/ $//'
}

# Every header band of the column at $1 with the title at its left end $2, as "159 Messages (115);
# 624 Message Details". The titles, white on the bands, are read by OCR in one go: their crops
# one above the other, turned dark on light.
column_panels()
{
    local tops top crops=() titles i text=
    mapfile -t tops < <(header_bands "$1")
    ((${#tops[@]} > 0)) || return
    for top in "${tops[@]}"; do
        crops+=('(' -clone 0 -crop "240x42+$(($2 - 4))+$top" ')')
    done
    convert "$LAST_SHOT" "${crops[@]}" -delete 0 +repage -append -resize 200% -colorspace Gray -negate \
        "$WORK/titles.png" 2>/dev/null
    mapfile -t titles < <(tesseract "$WORK/titles.png" - --psm 6 2>/dev/null | grep -v '^[[:space:]]*$')
    for i in "${!tops[@]}"; do
        text+="${text:+; }${tops[i]} ${titles[i]:-}"
    done
    echo "$text"
}

# Takes screenshots named $1 until the column at $2, its titles at $3, shows $4 panels that the
# extended regular expression $5 matches (up to WAIT_S seconds; the window settles its looks and counts
# just after a start); the last reading goes to $PANELS.
wait_panels()
{
    local deadline=$((SECONDS + WAIT_S)) looked
    while :; do
        looked=$SECONDS
        shot "$1"
        PANELS=
        if (($(header_bands "$2" | grep -c .) == $4)); then
            PANELS=$(column_panels "$2" "$3")
            grep -q -E "$5" <<<"$PANELS" && return 0
        fi
        ((looked < deadline)) || return 1
        sleep 0.2 # the poll step of this bounded wait
    done
}

# The left edge of the main splitter's sash in the last screenshot.
sash_x()
{
    convert "$LAST_SHOT" -crop "1920x1+0+$SASH_ROW" +repage txt:- 2>/dev/null |
        awk -v colour="$SASH_COLOUR" 'NR > 1 { split($1, at, /[,:]/)
            if ($3 == colour) { if (!run) start = at[1]; if (++run >= 3) { print start; exit } } else run = 0 }'
}

# Takes screenshots named $1 until the sash's left edge satisfies the arithmetic test $2 on $SASH.
wait_sash()
{
    local deadline=$((SECONDS + WAIT_S)) looked
    while :; do
        looked=$SECONDS
        shot "$1"
        SASH=$(sash_x)
        SASH=${SASH:-0}
        (($2)) && return 0
        ((looked < deadline)) || return 1
        sleep 0.2 # the poll step of this bounded wait
    done
}

# The position and size of a window as xdotool gives them, as "X Y W H".
window_rect()
{
    xdotool getwindowgeometry --shell "$1" 2>/dev/null |
        awk -F= '/^(X|Y|WIDTH|HEIGHT)=/ { v[$1] = $2 } END { print v["X"], v["Y"], v["WIDTH"], v["HEIGHT"] }'
}

# The place and size of the window $1 once they stay the same for half a second (up to WAIT_S seconds):
# a new frame grows to its size in steps.
steady_rect()
{
    local deadline=$((SECONDS + WAIT_S)) last now
    last=$(window_rect "$1")
    while ((SECONDS < deadline)); do
        # Only time shows that the window manager has sent its last step: a place kept this long.
        sleep 0.5
        now=$(window_rect "$1")
        [[ $now == "$last" ]] && break
        last=$now
    done
    echo "$last"
}

# Waits up to WAIT_S seconds until the window $1 has the place and size $2 ("X Y W H").
wait_rect()
{
    local deadline=$((SECONDS + WAIT_S))
    while ((SECONDS < deadline)); do
        [[ $(window_rect "$1") == "$2" ]] && return 0
        sleep 0.2 # the poll step of this bounded wait
    done
    return 1
}

# Waits up to WAIT_S seconds until the window $1 covers the screen (a maximised window under openbox keeps
# its title bar).
wait_covers_screen()
{
    local deadline=$((SECONDS + WAIT_S))
    while ((SECONDS < deadline)); do
        read -r _ _ width height <<<"$(window_rect "$1")"
        ((${width:-0} >= 1900 && ${height:-0} >= 1000)) && return 0
        sleep 0.2 # the poll step of this bounded wait
    done
    return 1
}

# The count a panel's title carries in this capture: 115 messages, 6 devices.
title_count()
{
    case $1 in
        Messages) echo ' \(115\)' ;;
        Devices) echo ' \(6\)' ;;
    esac
}

# The detached window of a panel: its title, then the message or device count the header adds,
# padded with blanks.
panel_window() { echo "^$1( \\([0-9]+\\))? *\$"; }

LAYOUT_FILE() { echo "$(PREFS)/layout.tvx"; }

fresh view
note "view commands"
start "$CAPTURES/f_multidomain_udp4.pcap"
if [[ -z $WINDOW ]]; then
    check "view: the main window appears" false
    checks_total
    exit
fi

# The default layout: Messages above Message Details on the left, Devices above Events on the right.
wait_panels view_start "$LEFT_X" "$LEFT_X" 2 '^159 Messages \(115\); 6[0-9]{2} Message Details$'
check "view: Messages above Message Details at the start ($PANELS)" test $? = 0
wait_panels view_start "$RIGHT_X" "$RIGHT_TITLE_X" 2 '^159 Devices \(6\); 7[0-9]{2} Events$'
check "view: Devices above Events at the start ($PANELS)" test $? = 0

# View > <panel>: Messages (0) has Presentation Mode, Embed/Detach and Show/Hide at 4, 5 and 6,
# Message Details (1) at 0, 1 and 2, Devices (2) at 3, 4 and 5, Events (3) at 0, 1 and 2. Each row
# also gives the column the panel sits in and the panel sharing it.
panels=("0 4 5 6 $LEFT_X $LEFT_X Messages|Message Details"
    "1 0 1 2 $LEFT_X $LEFT_X Message Details|Messages"
    "2 3 4 5 $RIGHT_X $RIGHT_TITLE_X Devices|Events"
    "3 0 1 2 $RIGHT_X $RIGHT_TITLE_X Events|Devices")
declare -A detached_rect
for entry in "${panels[@]}"; do
    read -r panel presentation detach hide column title_x names <<<"$entry"
    title=${names%|*}
    other=${names#*|}
    pattern=$(panel_window "$title")

    # The panel left over moves to the top of the column and takes the hidden one's space.
    alone="^159 $other( \\([0-9]+\\))?\$"
    menu 2 "$panel" "$hide"
    wait_panels "view_hide_${panel}" "$column" "$title_x" 1 "$alone"
    check "view: Show/Hide hides $title and $other takes its space ($PANELS)" test $? = 0

    menu 2 "$panel" "$hide"
    wait_panels "view_show_${panel}" "$column" "$title_x" 2 "; .*$title|^159 $title"
    check "view: Show/Hide shows $title again ($PANELS)" test $? = 0

    menu 2 "$panel" "$detach"
    detached=$(wait_window "$pattern" 10)
    check "view: $title detaches into a window of its own" test -n "$detached"
    wait_panels "view_detach_${panel}" "$column" "$title_x" 1 "$alone"
    check "view: the detached $title leaves its space to $other ($PANELS)" test $? = 0
    [[ -n $detached ]] && detached_rect[$panel]=$(steady_rect "$detached")

    menu 2 "$panel" "$detach"
    check "view: $title embeds again" wait_gone "$pattern" 10
    wait_panels "view_embed_${panel}" "$column" "$title_x" 2 "; .*$title|^159 $title"
    check "view: the embedded $title is back in its column ($PANELS)" test $? = 0

    # Presentation mode on a single screen: the panel's own window, maximised where the main
    # window is. Embed/Detach brings it back.
    menu 2 "$panel" "$presentation"
    presented=$(wait_window "$pattern" 10)
    check "view: presentation mode shows $title in a window of its own" test -n "$presented"
    check "view: the presented $title covers the screen" wait_covers_screen "$presented"
    shot "view_presentation_${panel}"
    menu 2 "$panel" "$detach"
    check "view: $title leaves presentation mode" wait_gone "$pattern" 10
    # Back in its column with its whole title (the count included) in the main window's look.
    wait_panels "view_presentation_left_${panel}" "$column" "$title_x" 2 "^159 [^;]+; [0-9]+ [^;]+\$"
    check "view: after presentation mode $title is back with its whole title ($PANELS)" \
        grep -q -E "(^|; )[0-9]+ $title$(title_count "$title")(;|\$)" <<<"$PANELS"
    check "view: the window stays after $title's commands" window_alive
done

# View > Messages > Update Rate > 500 ms shows in the Messages header, right of its buttons.
menu 2 0 2 3
deadline=$((SECONDS + WAIT_S))
while :; do
    shot view_rate
    rate=$(rate_label)
    [[ $rate =~ 500\ ?ms ]] || ((SECONDS >= deadline)) && break
    sleep 0.2 # the poll step of this bounded wait
done
check "view: the message list's rate shows 500 ms ($rate)" grep -q -E "500 ?ms" <<<"$rate"

# The layout bitmaps, two at each bottom corner: the outer ones give the width to the right or to
# the left panels, the inner ones split it evenly. Their spots in the wide look:
MAXIMIZE_RIGHT_BITMAP="24 1062"
LEFT_EVEN_BITMAP="50 1062"
RIGHT_EVEN_BITMAP="1870 1062"
MAXIMIZE_LEFT_BITMAP="1895 1062"
shot view_sash_start
even=$(sash_x)
check "view: the sash starts in the middle (x $even)" test "${even:-0}" -gt 900 -a "${even:-0}" -lt 1020
# An outer bitmap gives its side all the width the other side's panels leave: the sash stops
# where those panels would be cut, just where a drag to the window's edge stops.
for side in "right|5|$MAXIMIZE_RIGHT_BITMAP|$LEFT_EVEN_BITMAP|SASH < even" \
    "left|1915|$MAXIMIZE_LEFT_BITMAP|$RIGHT_EVEN_BITMAP|SASH > even"; do
    IFS='|' read -r name edge maximize split moved <<<"$side"
    xdotool mousemove --sync "$((even + 2))" 400 mousedown 1
    xdotool mousemove --sync "$(((even + edge) / 2))" 400 mousemove --sync "$edge" 400 mouseup 1
    wait_sash "view_drag_$name" "$moved"
    stop=$SASH
    check "view: a drag to x $edge stops where the panels it narrows would be cut (x $stop)" \
        test "$((moved))" = 1
    # shellcheck disable=SC2086
    xdotool mousemove --sync $split click 1
    wait_sash "view_layout_even_$name" "SASH == even"
    check "view: the $name bitmap beside it splits evenly (x $SASH)" test "$SASH" = "$even"
    # shellcheck disable=SC2086
    xdotool mousemove --sync $maximize click 1
    wait_sash "view_layout_$name" "SASH == stop"
    check "view: the $name panels take all the width the others leave (x $SASH, a drag stopped at $stop)" \
        test "$SASH" = "$stop"
    # shellcheck disable=SC2086
    xdotool mousemove --sync $split click 1
    wait_sash "view_layout_even_again_$name" "SASH == even"
done

# A layout of the user's own for the next start: the sash dragged to x 1300, Events hidden.
xdotool mousemove --sync "$((even + 2))" 400 mousedown 1
xdotool mousemove --sync 700 400 mousemove --sync 1302 400 mouseup 1
wait_sash view_sash_dragged 'SASH > 1250 && SASH < 1350'
dragged=$SASH
check "view: the sash follows a drag to x 1300 (x $dragged)" test "$((SASH > 1250 && SASH < 1350))" = 1
menu 2 3 2
wait_panels view_before_close "$RIGHT_X" "$((dragged + 10))" 1 '^159 Devices \(6\)'
check "view: Events hidden beside the dragged sash ($PANELS)" test $? = 0
left_before=$(header_bands "$LEFT_X" | tr '\n' ' ')
right_before=$(header_bands "$RIGHT_X" | tr '\n' ' ')
close_and_check
layout=$(cat "$(LAYOUT_FILE)" 2>/dev/null)
check "view: layout.tvx holds the dragged sash ($(sed -n 2p <<<"$layout"))" \
    awk -F', ' -v x="$dragged" 'NR == 2 { r = $1 * 1760 + 80; exit !(r > x - 15 && r < x + 15) }' <<<"$layout"
check "view: layout.tvx holds Events hidden ($(sed -n 3p <<<"$layout"))" test "$(sed -n 3p <<<"$layout")" = "0, 0, 0, 1"
check "view: layout.tvx holds a window place for every detached panel" \
    awk -F', ' 'NR >= 4 && NR <= 7 && ($3 <= 0 || $4 <= 0) { bad = 1 } END { exit bad }' <<<"$layout"
check "view: layout.tvx holds the 500 ms rate" test "$(sed -n 8p <<<"$layout")" = 500

# The next start shows the same layout.
fresh view_again keep
note "view: the next start"
start "$CAPTURES/f_multidomain_udp4.pcap"
if [[ -n $WINDOW ]]; then
    wait_sash view_next_start 'SASH > 1250 && SASH < 1350'
    check "view: the next start has the sash where it was dragged (x $SASH, was $dragged)" test "$SASH" = "$dragged"
    wait_panels view_next_start "$RIGHT_X" "$((SASH + 10))" 1 '^159 Devices \(6\)'
    check "view: the next start keeps Events hidden ($PANELS)" test $? = 0
    check "view: the next start has the panels where they were (left: $(header_bands "$LEFT_X" | tr '\n' ' ')was $left_before; right: $(header_bands "$RIGHT_X" | tr '\n' ' ')was $right_before)" \
        test "$(header_bands "$LEFT_X" | tr '\n' ' ')/$(header_bands "$RIGHT_X" | tr '\n' ' ')" = "$left_before/$right_before"
    rate=$(rate_label)
    check "view: the next start shows the 500 ms rate ($rate)" grep -q -E "500 ?ms" <<<"$rate"
    # Message Details detached comes back where it was the first time.
    menu 2 1 1
    detached=$(wait_window "$(panel_window 'Message Details')" 10)
    wait_rect "$detached" "${detached_rect[1]:-none}"
    shot view_next_detach
    check "view: Message Details detaches again at its place and size ($(window_rect "$detached"), was ${detached_rect[1]:-none})" \
        test -n "$detached" -a "$(window_rect "$detached")" = "${detached_rect[1]:-none}"
    close_and_check
else
    check "view: the main window appears again" false
fi
checks_total
