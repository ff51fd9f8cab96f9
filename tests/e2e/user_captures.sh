#!/usr/bin/env bash
# Each shared capture given on the command line: the counters against SUMMARY.tsv, Save As against
# tshark, the devices in the event log, and the close through the window manager.
E2E_READY=0
source "$(dirname "$(realpath "$0")")/e2e_lib.sh"

while IFS=$'\t' read -r name _ encapsulation _; do
    [[ $name == capture || $name == \#* || -z $name ]] && continue
    [[ $name =~ ${QUORV_E2E_ONLY:-.} ]] || continue
    capture=$CAPTURES/$name
    [[ -f $capture ]] || capture=$SHARED/$name
    fresh "${name//./_}"
    note "$name"
    start "$capture"
    if [[ -z $WINDOW ]]; then
        check "$RUN: the main window appears" false
        kill "$PID" 2>/dev/null
        continue
    fi
    if [[ $encapsulation != Ethernet ]]; then
        # A foreign link type: the open error box names it and the window stays, empty.
        box=$(wait_window '^Error$' 20)
        sleep 0.5
        shot "${RUN}_error_box"
        check "$RUN: the open error box shows" test -n "$box"
        # The window manager places the box: the whole screen is read, at two scales.
        text=$(ocr "$LAST_SHOT" 1920x1080+0+0 11 200)
        grep -q "Capture could not" <<<"$text" || text=$(ocr "$LAST_SHOT" 1920x1080+0+0 11 150)
        check "$RUN: the error box names the link type (read: $(grep -o 'Capture could not[^.]*' <<<"$text" | head -c 200))" \
            grep -q -i "Capture could not be opened.*\(LINUX_SLL2\|Linux cooked\)" <<<"$text"
        [[ -n $box ]] && confirm_box Error 5
        close_and_check
        continue
    fi
    expected=$(expected_counters "$name" "$capture")
    wait_counters "$expected"
    check "$RUN: message counters '$COUNTERS' equal SUMMARY.tsv '$expected'" test "$COUNTERS" = "$expected"
    devices=$(read_counters "$DEVICE_COLUMN")
    total_devices=${devices%% *}

    save_as "$WORK/out/$RUN.saved.pcap"
    shot "${RUN}_saved"
    check "$RUN: Save As holds exactly tshark's PTP frames of the original" \
        same_frames "$capture" "$PTP_FRAMES" "$WORK/out/$RUN.saved.pcap"

    save_event_log "$WORK/out/$RUN.events.txt"
    check "$RUN: the event log is saved" test -s "$WORK/out/$RUN.events.txt"
    check_device_lines "$capture" "$WORK/out/$RUN.events.txt" "$total_devices"
    cp "$WORK/out/$RUN.events.txt" "$SHOTS/${RUN}_events.txt" 2>/dev/null
    scenario=${name%.*}
    case $scenario in
    a_l2_e2e)
        # The master's and the slave's ports, as linuxptp's own data sets name their clocks.
        for side in m s; do
            identity=$(grep -o -m 1 'clockIdentity *[0-9a-f.]*' "$SHARED/logs/a_l2_e2e/$side.state1.txt" | awk '{ print $2 }' | tr -d .)
            check "$RUN: the device of $side ($identity) is in the event log" \
                grep -q -i "0x$identity" "$WORK/out/$RUN.events.txt"
        done
        ;;
    j4_bc_pcapng)
        # One clock entry for the boundary clock, and its two ports below it.
        check "$RUN: one clock entry for the boundary clock" \
            test "$(grep -c ', 0x020000FFFE110201, New device (Boundary Clock, unknown) detected$' "$WORK/out/$RUN.events.txt")" = 1
        check "$RUN: the boundary clock's two ports" \
            test "$(grep -c ', 0x020000FFFE110201:0000[12], New device (' "$WORK/out/$RUN.events.txt")" = 2
        ;;
    esac
    close_and_check
    [[ -d $WORK/defaults ]] || cp -r "$(PREFS)" "$WORK/defaults"
done <"$SHARED/reference/SUMMARY.tsv"

e2e_finish
