#!/usr/bin/env bash
# One session on f_multidomain_udp4: the about box, File > Open from another folder, every filter
# through the window (the pop-up menus of the interface, protocol, message and device funnels and
# the domain filter dialog), Save Filtered As, a key import through the preferences and an
# authenticated frame that then verifies, reset, close, and the next start with the same filters.
source "$(dirname "$(realpath "$0")")/e2e_lib.sh"

SESSION_CAPTURE=$CAPTURES/f_multidomain_udp4.pcap
FIXTURE_KEY=0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef

# --- Positions in the wide look (main window maximised on 1920x1080).
# The filter bar's labels, read by OCR: "Interface(s): None", "Protocol(s): All", ...
INTERFACE_LABEL=200x30+250+112
DOMAIN_LABEL=200x30+930+112
MESSAGE_LABEL=220x30+1260+112
DEVICE_LABEL=170x30+1600+112
# The Devices panel's title, "Devices (6)" (the Messages panel's is the library's).
DEVICES_TITLE=220x30+965+165
# The Message Details' last tab, "Authentication TLV", for a Sync (Ethernet II, IPv4, UDP, PTP,
# Sync, Authentication TLV), and the area of its page.
AUTH_TAB="781 704"
AUTH_TAB_AREA=200x26+681+691
DETAILS_PAGE=560x150+386+715
# The Preferences dialog's key list: the dialog is centred on the main window and its height
# follows the list above it, so the area spans both places seen.
KEY_LIST=340x100+770+490

# The filter funnels' centres, left to right: interface, protocol, domain, message, device. The
# labels beside them change width with their text, so the funnels move: they are found in a fresh
# screenshot as runs of the funnel button's grey along one row of the filter bar. The pointer is
# moved off the bar first, since a funnel under it is drawn highlighted until its hover timer sees
# the pointer gone: screenshots are taken until all five show (up to 10 s).
FUNNEL_Y=127
find_funnels()
{
    local deadline=$((SECONDS + 10)) looked
    xdotool mousemove --sync 960 60
    while :; do
        looked=$SECONDS
        shot "$1"
        read -r -a FUNNELS < <(convert "$LAST_SHOT" -crop 1760x1+0+112 +repage txt:- 2>/dev/null |
            awk -F'[,: ]+' 'BEGIN { start = -1 }
                 NR > 1 { grey = ($0 ~ /#A0ACB8/) }
                 NR > 1 && grey && start < 0 { start = $1 }
                 NR > 1 && !grey && start >= 0 { if ($1 - start >= 20) printf "%d ", (start + $1) / 2; start = -1 }')
        ((${#FUNNELS[@]} == 5)) && return 0
        ((looked < deadline)) || { echo "  found ${#FUNNELS[@]} funnels: ${FUNNELS[*]}" >&2; return 1; }
        sleep 0.2 # the poll step of this bounded wait
    done
}

# Clicks funnel $1 (0 interface ... 4 device).
click_funnel()
{
    focus_main
    find_funnels "${RUN}_funnels" || return 1
    xdotool mousemove --sync "${FUNNELS[$1]}" "$FUNNEL_Y" click 1
}

# Opens the pop-up menu of funnel $1 (every funnel but the domain's, which opens a dialog); the
# menu shows below it (up to WAIT_S seconds).
open_funnel_menu()
{
    click_funnel "$1" || return 1
    # The menu takes a moment on a busy machine; a click before it shows is lost. Its first entry
    # ("All") covers the bar's dark blue right below the funnel.
    local deadline=$((SECONDS + WAIT_S)) colour looked
    while :; do
        # The deadline is judged by the look's time, as in wait_counters.
        looked=$SECONDS
        shot "$2"
        colour=$(convert "$LAST_SHOT" -crop "1x1+$((FUNNELS[$1] + 40))+$((FUNNEL_Y + 16))" +repage -format '%[fx:int(255*min(r,min(g,b)))]' info: 2>/dev/null)
        ((${colour:-0} > 200)) && return 0
        ((looked < deadline)) || { echo "  the menu of funnel $1 did not show" >&2; return 1; }
        sleep 0.3 # the poll step of this bounded wait
    done
}

# A filter change reloads the list at once below 10,000 messages and asks first above: the
# question is answered with its default (reload) whenever it shows.
answer_filter_question()
{
    confirm_box 'Filter changed' 1 && note "answered Filter changed"
    return 0
}

# Waits up to WAIT_S seconds for OCR of area $1 to contain $2; the last reading goes to $READ.
wait_text()
{
    local deadline=$((SECONDS + WAIT_S)) looked
    while :; do
        # The deadline is judged by the look's time, as in wait_counters.
        looked=$SECONDS
        shot "$3"
        READ=$(ocr "$LAST_SHOT" "$1" "${4:-7}")
        [[ $READ == *"$2"* ]] && return 0
        ((looked < deadline)) || { echo "  read: $READ" >&2; return 1; }
        sleep 0.5 # the poll step of this bounded wait
    done
}

# Waits up to 10 s until OCR of the area $2 (WxH+X+Y) of the window $1's own picture, digits only,
# matches the pattern $3. With $4 "row" the area is one selected row: light digits on a dark ground.
wait_window_digits()
{
    local deadline=$((SECONDS + 10)) text psm=6 negate= looked
    [[ ${4:-} == row ]] && psm=7 negate=-negate
    while :; do
        looked=$SECONDS
        import -window "$1" "$WORK/window.png" 2>/dev/null
        convert "$WORK/window.png" -crop "$2" +repage -resize 300% -colorspace Gray $negate "$WORK/ocr.png" 2>/dev/null
        text=$(tesseract "$WORK/ocr.png" - --psm "$psm" -c tessedit_char_whitelist=0123456789 2>/dev/null |
            tr -s ' \n' '  ' | sed 's/^ //; s/ $//')
        # shellcheck disable=SC2053 # $3 is a pattern
        [[ $text == $3 ]] && return 0
        ((looked < deadline)) || { echo "  read: $text" >&2; return 1; }
        sleep 0.2 # the poll step of this bounded wait
    done
}

# Waits up to 10 s until the window $1's own picture shows each check box given after it as
# X,Y,STATE drawn checked (STATE 1) or clear (0): the point X,Y just inside a box's top left corner
# is white while the box is clear.
wait_window_checks()
{
    local deadline=$((SECONDS + 10)) window=$1 box x y state light all looked
    shift
    while :; do
        looked=$SECONDS
        import -window "$window" "$WORK/window.png" 2>/dev/null
        all=1
        for box in "$@"; do
            IFS=, read -r x y state <<<"$box"
            light=$(convert "$WORK/window.png" -crop "1x1+$x+$y" +repage -format '%[fx:int(255*min(r,min(g,b)))]' info: 2>/dev/null)
            (((${light:-255} < 200) == state)) || all=0
        done
        ((all)) && return 0
        ((looked < deadline)) || return 1
        sleep 0.2 # the poll step of this bounded wait
    done
}

counters_show() { wait_counters "$1" || { echo "  read: $COUNTERS" >&2; return 1; }; }

ptp_count() { tshark -r "$SESSION_CAPTURE" -Y "$PTP_FRAMES && ($1)" 2>/dev/null | wc -l; }

# Opens a capture through File > Open, answering the question about resetting the current one.
open_capture()
{
    menu 0 0
    choose_file "Open capture file" "$1" || return 1
    confirm_box Warning 30
}

# The Authentication TLV page of the last message of the list (the list selects it on open), a
# capture of two: its tab is clicked once both are listed and the tab shows, and the page is read
# until the ICV's verdict shows (up to 10 s after a click). A click the desktop lost goes again, as
# a retry, at most twice.
auth_page()
{
    local click deadline looked
    wait_messages_title 2 "$1_list" || return 1
    wait_text "$AUTH_TAB_AREA" "Authentication" "$1_tab" || return 1
    for click in 1 2 3; do
        ((click > 1)) && retried "a click again on the Authentication TLV tab (click $click)"
        focus_main
        # shellcheck disable=SC2086
        xdotool mousemove --sync $AUTH_TAB click 1
        deadline=$((SECONDS + 10))
        while :; do
            looked=$SECONDS
            shot "$1"
            READ=$(ocr "$LAST_SHOT" "$DETAILS_PAGE" 6)
            [[ $READ == *"ICV:"*"("*")"* ]] && return 0
            ((looked < deadline)) || break
            sleep 0.5 # the poll step of this bounded wait
        done
    done
    echo "  read: $READ" >&2
    return 1
}

# --- The defaults: a first start with a fresh home, closed at once, writes the files the
# session's changes must differ from.
fresh session_defaults
start "$SESSION_CAPTURE"
if [[ -n $WINDOW ]]; then
    wait_counters "$(expected_counters f_multidomain_udp4.pcap "$SESSION_CAPTURE")"
    close_and_check
    mkdir -p "$WORK/defaults"
    cp "$(PREFS)/layout.tvx" "$(PREFS)/filters.tvx" "$WORK/defaults/" 2>/dev/null
    check "session_defaults: the first start writes layout.tvx and filters.tvx" \
        test -s "$WORK/defaults/layout.tvx" -a -s "$WORK/defaults/filters.tvx"
else
    check "session_defaults: the main window appears" false
fi

fresh session
note "session"
start "$SESSION_CAPTURE"
if [[ -n $WINDOW ]]; then
    all_counters=$(expected_counters f_multidomain_udp4.pcap "$SESSION_CAPTURE")
    check "session: the counters show the capture" counters_show "$all_counters"

    # The about box asks the loopback web host for the latest version and shows it. It has no
    # cancel button for Escape: its close bitmap closes it.
    about
    about=$(wait_window '^About Quorvane$' 20)
    check "session: the about box opens" test -n "$about"
    if [[ -n $about ]]; then
        check "session: the about box shows the web host's version $LATEST" \
            wait_text 500x250+890+420 "Latest Version available: $LATEST" session_about 6
        check "session: the about box asked the web host" grep -q '"GET /latest.ver' "$WORK/web.log"
        click_dialog_ok "$about"
        check "session: the about box closes with its close bitmap" wait_gone '^About Quorvane$' 5
    fi

    # A capture opened through File > Open from another folder: the layout keeps the folder.
    mkdir -p "$WORK/opened"
    cp "$SESSION_CAPTURE" "$WORK/opened/"
    open_capture "$WORK/opened/$(basename "$SESSION_CAPTURE")"
    check "session: the capture opened through the menu shows its counters" \
        counters_show "$all_counters"
    total=$(ptp_count ptp)
    check "session: the list holds every message" wait_messages_title "$total" session_list

    # Interface filter: All and None only, for a file has no live interfaces; All keeps the file's
    # messages listed.
    open_funnel_menu 0 session_interface_menu
    xdotool key Down Return
    answer_filter_question
    check "session: the interface filter keeps the file's messages" \
        wait_messages_title "$total" session_interface_filter
    check "session: the interface label reads None (read: $(ocr "$LAST_SHOT" "$INTERFACE_LABEL" 7))" \
        grep -q "Interface(s): None" <<<"$(ocr "$LAST_SHOT" "$INTERFACE_LABEL" 7)"

    # Protocol filter by keys: All, None, IPv4, IPv6, IEEE 802.3; the fourth Down unchecks IPv6.
    # Every frame of the capture is IPv4, so every message stays listed.
    open_funnel_menu 1 session_protocol_menu
    xdotool key Down Down Down Down Return
    answer_filter_question
    check "session: the protocol label reads Selected" \
        wait_text "$PROTOCOL_LABEL" "Protocol(s): Selected" session_protocol_filter
    protocol_seen=$READ
    check "session: without IPv6 every IPv4 message stays listed" \
        wait_messages_title "$(ptp_count '!ipv6')" session_protocol_list

    # Message filter by a click on its Announce entry (the entries are 25 px apart below the
    # funnel: All, None, then Sync ... Announce the tenth), then All again by keys.
    open_funnel_menu 3 session_message_menu
    xdotool mousemove --sync $((FUNNELS[3] + 65)) $((FUNNEL_Y + 292)) click 1
    answer_filter_question
    check "session: the message label reads Selected" \
        wait_text "$MESSAGE_LABEL" "Message(s): Selected" session_message_filter
    check "session: without Announce the list holds the other messages" \
        wait_messages_title "$(ptp_count 'ptp.v2.messagetype != 0xb')" session_message_list
    open_funnel_menu 3 session_message_menu_again
    xdotool key Down Return
    answer_filter_question
    check "session: the message label reads All again" \
        wait_text "$MESSAGE_LABEL" "Message(s): All" session_message_all
    check "session: every message is listed again" wait_messages_title "$total" session_message_all_list

    # Device filter by keys: None (All, None, Selected) lists nothing, All again everything.
    open_funnel_menu 4 session_device_menu
    xdotool key Down Down Return
    answer_filter_question
    check "session: the device label reads None" \
        wait_text "$DEVICE_LABEL" "Device(s): None" session_device_none
    check "session: with no device every message is filtered out" \
        wait_messages_title 0 session_device_none_list
    open_funnel_menu 4 session_device_menu_again
    xdotool key Down Return
    answer_filter_question
    check "session: the device label reads All again" \
        wait_text "$DEVICE_LABEL" "Device(s): All" session_device_all
    check "session: every message is listed again" wait_messages_title "$total" session_device_all_list

    # Domain filter dialog: None, then the check of domain 24 (the second list's third row), then
    # the Apply bitmap. Positions are relative to the dialog.
    click_funnel 2
    domain=$(wait_window '^Domain Filter$' 10)
    check "session: the domain funnel opens the Domain Filter dialog" test -n "$domain"
    if [[ -n $domain ]]; then
        # Both clicks land in the dialog itself, which takes them in the order the X server has
        # them: no pause between them. The Apply bitmap reads the checks as they are then.
        xdotool mousemove --window "$domain" --sync 935 79 click 1
        xdotool mousemove --window "$domain" --sync 103 156 click 1
        check "session: None clears domain 23, the click checks domain 24" \
            wait_window_checks "$domain" 98,129,0 98,151,1
        shot session_domain_dialog
        click_dialog_ok "$domain"
        check "session: the Domain Filter dialog closes with its Apply bitmap" wait_gone '^Domain Filter$' 5
    fi
    answer_filter_question
    check "session: the domain label reads 24" wait_text "$DOMAIN_LABEL" "Domain(s): 24" session_domain_filter
    domain_seen=$READ
    domain24=$(ptp_count 'ptp.v2.domainnumber == 24')
    check "session: domain 24 lists tshark's $domain24 messages" \
        wait_messages_title "$domain24" session_domain_list
    devices24=$(tshark -r "$SESSION_CAPTURE" -Y 'ptp.v2.domainnumber == 24' -T fields -e ptp.v2.clockidentity 2>/dev/null | sort -u | wc -l)
    check "session: domain 24 shows its $devices24 devices (read: $(ocr "$LAST_SHOT" "$DEVICES_TITLE" 7))" \
        test "$(ocr "$LAST_SHOT" "$DEVICES_TITLE" 7)" = "Devices ($devices24)"
    check "session: the counters still count the whole store" counters_show "$all_counters"

    # Save Filtered As: the Filter Capture dialog's Domain(s) choice "Selected" shows a check list
    # of its own (all clear); Down 24 times from its first row brings domain 24 to the list's last
    # visible row, whose check is clicked. The other choices stay All. Then the chooser and the
    # success box. Positions are relative to the dialog.
    menu 0 3
    filter=$(wait_window '^Filter Capture$' 10)
    check "session: Save Filtered As opens the Filter Capture dialog" test -n "$filter"
    if [[ -n $filter ]]; then
        # The choice's menu opens, then the check list shows below the choice, and it scrolls
        # as the keys move its selection: each click waits until what it aims at is drawn, read
        # from the dialog's own picture, since a click before lands on what was there.
        xdotool mousemove --window "$filter" --sync 310 174 click 1
        check "session: the Domain(s) choice opens its menu" wait_popups 1
        xdotool key Down Return
        wait_popups 0
        check "session: Selected shows the check list of domains from 0" \
            wait_window_digits "$filter" 50x118+206+199 "0 1 2 3 4*"
        # The Down keys go to the list the click selected its first row in.
        xdotool mousemove --window "$filter" --sync 215 208 click 1
        for _ in $(seq 24); do xdotool key Down; done
        check "session: the list's last visible row is domain 24, selected" \
            wait_window_digits "$filter" 60x22+205+296 24 row
        xdotool mousemove --window "$filter" --sync 197 307 click 1
        check "session: the click checks domain 24" wait_window_checks "$filter" 192,302,1
        shot session_filter_capture
        click_dialog_ok "$filter"
        check "session: the Filter Capture dialog closes with its bitmap" wait_gone '^Filter Capture$' 5
        check "session: the chooser takes the filtered file's path" \
            choose_file "Save filtered capture file" "$WORK/domain24.pcap"
        check "session: the success box is confirmed" confirm_box Success 20
        check "session: the filtered save holds exactly tshark's domain 24 frames" \
            same_frames "$SESSION_CAPTURE" 'ptp.v2.domainnumber == 24' "$WORK/domain24.pcap"
    fi

    # A file of 10,500 Syncs in domain 24: above 10,000 received messages a filter change asks
    # "Filter changed" before it reloads the list; its default, Yes, reloads. Sync is the message
    # menu's third entry.
    python3 "$(dirname "$SELF")/make_auth_capture.py" --syncs 10500 "$WORK/opened/syncs.pcap" 24
    open_capture "$WORK/opened/syncs.pcap"
    check "session: the file of Syncs lists all 10500" wait_messages_title 10500 session_syncs 60
    open_funnel_menu 3 session_syncs_message_menu
    xdotool mousemove --sync $((FUNNELS[3] + 65)) $((FUNNEL_Y + 67)) click 1
    check "session: without Sync the filter change asks Filter changed" confirm_box 'Filter changed' 10
    check "session: Yes reloads the list without the Syncs" wait_messages_title 0 session_syncs_filtered 30
    open_funnel_menu 3 session_syncs_message_menu_again
    xdotool key Down Return
    check "session: All again asks Filter changed" confirm_box 'Filter changed' 10
    check "session: Yes reloads every Sync" wait_messages_title 10500 session_syncs_all 60

    # An authenticated capture (domain 24, so the domain filter shows it; in the folder of the
    # capture opened before, which layout.tvx is to keep) opened before the key
    # import: its ICV is checked against no key.
    icv=$(python3 "$(dirname "$SELF")/make_auth_capture.py" "$WORK/opened/auth.pcap" 24 1 7 "$FIXTURE_KEY" | tail -n 1)
    open_capture "$WORK/opened/auth.pcap"
    check "session: without the key the ICV shows unknown key" auth_page session_auth_unknown
    check "session: ... and not valid" grep -q -F "0x${icv}(unknownkey)" <<<"${READ// /}"

    # A key file imported through File > Import Key File: the Preferences dialog opens on the
    # Keys page with the key listed; its confirm bitmap keeps it.
    printf '1; 7; %s\n' "$FIXTURE_KEY" >"$WORK/keys_fixture.txt"
    menu 0 1
    choose_file "Open capture file" "$WORK/keys_fixture.txt"
    prefs=$(wait_window '^Preferences$' 10)
    check "session: the preferences dialog shows after the key import" test -n "$prefs"
    if [[ -n $prefs ]]; then
        check "session: the Keys page lists the imported key" \
            wait_text "$KEY_LIST" "0123456789abcdef" session_preferences_keys 6
        click_dialog_ok "$prefs"
        check "session: the preferences dialog closes with its confirm bitmap" wait_gone '^Preferences$' 10
    fi

    # With the key, the same capture opened again verifies.
    open_capture "$WORK/opened/auth.pcap"
    check "session: with the key the ICV shows valid" auth_page session_auth_valid
    check "session: ... the fixture's ICV, valid" grep -q -F "0x${icv}(valid)" <<<"${READ// /}"

    # Reset: the question, then every counter zero.
    menu 1 0
    confirm_box Warning 30
    check "session: reset empties the counters" \
        counters_show "0 ANN 0 SYN 0 FUP 0 REQ 0 RES 0 SIG 0 MNG 0 OTH 0"

    close_and_check
    for file in layout.tvx filters.tvx; do
        check "session: $file carries the changes" bash -c "! cmp -s '$(PREFS)/$file' '$WORK/defaults/$file'"
    done
    check "session: keys.txt is mode 0600" test "$(stat -c %a "$(PREFS)/keys.txt" 2>/dev/null)" = 600
    check "session: keys.txt holds the imported key" grep -q "^1; 7; $FIXTURE_KEY" "$(PREFS)/keys.txt"
    check "session: layout.tvx keeps the folder of the opened capture" grep -q -F "$WORK/opened" "$(PREFS)/layout.tvx"
    cp "$(PREFS)/layout.tvx" "$WORK/session_layout.tvx"

    # The next start shows the same filters, and the domain filter still applies.
    fresh session_again keep
    start "$SESSION_CAPTURE"
    if [[ -n $WINDOW ]]; then
        check "session_again: the next start keeps the protocol filter" \
            wait_text "$PROTOCOL_LABEL" "$protocol_seen" session_next_start
        check "session_again: the next start keeps the domain filter" \
            wait_text "$DOMAIN_LABEL" "$domain_seen" session_next_start
        check "session_again: domain 24's messages are listed" \
            wait_messages_title "$domain24" session_next_start_list
        check "session_again: the filter bar shows its five funnels (at ${FUNNELS[*]})" \
            find_funnels session_next_start_funnels
        close_and_check
        check "session_again: the next start read and kept the same layout" \
            cmp -s "$(PREFS)/layout.tvx" "$WORK/session_layout.tvx"
    else
        check "session_again: the main window appears again" false
    fi
else
    check "session: the main window appears" false
fi
checks_total
