#!/usr/bin/env bash
# Robustness: every capture damaged by editcap, opened one after the other through File > Open in
# one window. The seeds 1, 2 and 3 take turns over the captures (each open costs seconds);
# QUORV_E2E_SEEDS="1 2 3" damages every capture with each of the seeds given.
E2E_READY=0
source "$(dirname "$(realpath "$0")")/e2e_lib.sh"

fresh damaged
note "damaged captures"
mkdir -p "$WORK/damaged"
index=0
for capture in "$CAPTURES"/*.pcap*; do
    index=$((index + 1))
    for seed in ${QUORV_E2E_SEEDS:-$((index % 3 + 1))}; do
        base=$(basename "$capture")
        editcap -E 0.02 --seed "$seed" -F pcap "$capture" "$WORK/damaged/${seed}_${base%.*}.pcap" 2>/dev/null ||
            editcap -E 0.02 --seed "$seed" "$capture" "$WORK/damaged/${seed}_${base%.*}.pcap" 2>/dev/null
    done
done
damaged_files=("$WORK"/damaged/*.pcap)
start "${damaged_files[0]}"
opened=0
for damaged in "$WORK"/damaged/*.pcap; do
    [[ -n $WINDOW ]] && window_alive || break
    menu 0 0
    choose_file "Open capture file" "$damaged" || { shot "damaged_open_failed"; break; }
    # The reset question when messages are shown, and the error box when the file is refused.
    confirm_box Warning 3
    confirm_box Error 2
    sleep 0.5
    opened=$((opened + 1))
    ((opened % 10 == 0)) && shot "damaged_$opened"
done
shot damaged_last
total=$(ls "$WORK"/damaged/*.pcap | wc -l)
check "damaged: all $total damaged captures opened through the menu (opened $opened)" test "$opened" = "$total"
check "damaged: the window stays usable" window_alive
about
about_box=$(wait_window '^About Quorvane$' 20)
check "damaged: the about box still opens" test -n "$about_box"
[[ -n $about_box ]] && click_dialog_ok "$about_box"
check "damaged: the about box closes with its close button" wait_gone '^About Quorvane$' 10
close_and_check
e2e_finish
