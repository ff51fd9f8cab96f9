#!/usr/bin/env bash
# One session on f_multidomain_udp4: about box, File > Open, a filter (layout.tvx and filters.tvx),
# key import through the preferences, reset, close, and the next start.
E2E_READY=0
source "$(dirname "$(realpath "$0")")/e2e_lib.sh"

SESSION_CAPTURE=$CAPTURES/f_multidomain_udp4.pcap
fresh session
note "session"
start "$SESSION_CAPTURE"
if [[ -n $WINDOW ]]; then
    wait_counters "$(expected_counters f_multidomain_udp4.pcap "$SESSION_CAPTURE")"

    # The about box asks the loopback web host for the latest version and shows it.
    about
    about=$(wait_window '^About Quorvane$' 20)
    sleep 1
    shot session_about
    check "session: the about box opens" test -n "$about"
    check "session: the about box asked the web host" grep -q '"GET /latest.ver' "$WORK/web.log"
    if [[ -n $about ]]; then
        text=$(ocr "$LAST_SHOT" 1000x420+460+340 11)
        check "session: the about box shows the web host's version $LATEST (read: ${text:0:300})" grep -q -F "$LATEST" <<<"$text"
        xdotool key Escape
        wait_gone '^About Quorvane$' 5 || click_dialog_ok "$about"
        check "session: the about box closes" wait_gone '^About Quorvane$' 5
    fi

    # A capture opened through File > Open from another folder: the layout keeps the folder.
    mkdir -p "$WORK/opened"
    cp "$SESSION_CAPTURE" "$WORK/opened/"
    menu 0 0
    choose_file "Open capture file" "$WORK/opened/$(basename "$SESSION_CAPTURE")"
    confirm_box Warning 10
    check "session: the capture opened through the menu shows its counters (read: $COUNTERS)" \
        wait_counters "$(expected_counters f_multidomain_udp4.pcap "$SESSION_CAPTURE")"

    # The protocol filter's funnel opens its menu; its second entry is the first protocol.
    focus_main
    xdotool mousemove --sync 720 127 click 1
    sleep 1
    shot session_protocol_menu
    xdotool key Down Down Return
    confirm_box 'Filter changed' 10
    sleep 1
    shot session_protocol_filter
    protocol_label=$(ocr "$LAST_SHOT" $PROTOCOL_LABEL 7)
    check "session: the protocol filter label changed from All (read: $protocol_label)" \
        bash -c "[[ '$protocol_label' == *'Protocol'* && '$protocol_label' != *': All'* ]]"

    # A key file imported through the preferences dialog.
    printf '1; 7; %s\n' 0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef >"$WORK/keys_fixture.txt"
    menu 0 1
    choose_file "Open capture file" "$WORK/keys_fixture.txt"
    prefs=$(wait_window '^Preferences$' 10)
    sleep 1
    shot session_preferences_keys
    check "session: the preferences dialog shows after the key import" test -n "$prefs"
    [[ -n $prefs ]] && click_dialog_ok "$prefs"
    check "session: the preferences dialog closes with its confirm button" wait_gone '^Preferences$' 10

    # Reset: the question, then every counter blank.
    menu 1 1
    confirm_box Warning 10
    sleep 1
    shot session_reset
    # The reset blanks them and the next tick shows the empty store's zeros.
    counters=$(read_counters "$MESSAGE_COLUMN")
    check "session: reset empties the counters (read: $counters)" \
        grep -q -E "^(0 )?ANN (0 )?SYN (0 )?FUP (0 )?REQ (0 )?RES (0 )?SIG (0 )?MNG (0 )?OTH( 0)?$" <<<"$counters"

    close_and_check
    for file in layout.tvx filters.tvx; do
        check "session: $file carries the changes" bash -c "! cmp -s '$(PREFS)/$file' '$WORK/defaults/$file'"
    done
    check "session: keys.txt is mode 0600" test "$(stat -c %a "$(PREFS)/keys.txt" 2>/dev/null)" = 600
    check "session: keys.txt holds the imported key" grep -q "^1; 7; 0123456789abcdef" "$(PREFS)/keys.txt"
    check "session: layout.tvx keeps the folder of the opened capture" grep -q -F "$WORK/opened" "$(PREFS)/layout.tvx"

    # The next start shows the same layout and filters.
    fresh session_again keep
    start "$SESSION_CAPTURE"
    if [[ -n $WINDOW ]]; then
        sleep 3
        shot session_next_start
        check "session: the next start keeps the protocol filter" \
            test "$(ocr "$LAST_SHOT" $PROTOCOL_LABEL 7)" = "$protocol_label"
        close_and_check
    else
        check "session: the main window appears again" false
    fi
else
    check "session: the main window appears" false
fi
e2e_finish
