#!/usr/bin/env bash
# Robustness: every capture damaged by editcap with each of the seeds 1, 2 and 3 (QUORV_E2E_SEEDS
# gives others), opened one after the other through File > Open in one window.
source "$(dirname "$(realpath "$0")")/e2e_lib.sh"

fresh damaged
note "damaged captures"
mkdir -p "$WORK/damaged"
read -r -a seeds <<<"${QUORV_E2E_SEEDS:-1 2 3}"
for capture in "$CAPTURES"/*.pcap*; do
    for seed in "${seeds[@]}"; do
        base=$(basename "$capture")
        editcap -E 0.02 --seed "$seed" -F pcap "$capture" "$WORK/damaged/${seed}_${base/./_}.pcap" 2>/dev/null ||
            editcap -E 0.02 --seed "$seed" "$capture" "$WORK/damaged/${seed}_${base/./_}.pcap" 2>/dev/null
    done
done
damaged_files=("$WORK"/damaged/*.pcap)
# An undamaged capture first: every damaged one then comes through File > Open.
start "$CAPTURES/f_multidomain_udp4.pcap"
opened=0
refused=()
cooked=()
shown=1
choosers_again=0
for damaged in "${damaged_files[@]}"; do
    if [[ -z $WINDOW ]] || ! window_alive; then
        break
    fi
    name=$(basename "$damaged" .pcap)
    # The reset question comes at once while messages are shown: after every capture but the
    # refused Linux cooked one. A chooser that closes without the question took no path (on a
    # busy machine the typed path can reach it before its location entry does): opened again. The
    # waits are long: on a loaded machine the boxes have come more than 10 s late.
    asked=0
    for _ in 1 2 3; do
        menu 0 0 || { shot "damaged_${name}_menu_failed"; break 2; }
        choose_file "Open capture file" "$damaged" || { shot "damaged_${name}_open_failed"; break 2; }
        if ((!shown)) || confirm_box Warning 30; then
            asked=1
            break
        fi
        gone '^Warning$' || { shot "damaged_${name}_question_stays"; break 2; }
        retried "the chooser closed without the reset question for $name: opened again"
        choosers_again=$((choosers_again + 1))
    done
    ((asked)) || { shot "damaged_${name}_not_opened"; break; }
    # The error box follows the answer when the file is refused.
    shown=1
    if [[ $name == *j3_e2e_tc_any* ]]; then
        cooked+=("$name")
        confirm_box Error 30 && refused+=("$name")
        shown=0
    fi
    opened=$((opened + 1))
    # A picture of each capture with the first seed and of each refusal: a screenshot costs about
    # as much as an open.
    [[ $name == "${seeds[0]}_"* || $name == *j3_e2e_tc_any* ]] && shot "damaged_$name"
done
total=${#damaged_files[@]}
note "damaged: $opened of $total opened, $choosers_again choosers opened again"
check "damaged: all $total damaged captures opened through the menu (opened $opened, $choosers_again choosers again)" \
    test "$opened" = "$total"
check "damaged: the Linux cooked captures refused with the error box (${refused[*]})" test "${refused[*]}" = "${cooked[*]}"
check "damaged: the window stays usable" window_alive
check "damaged: no stray message box" gone '^(Warning|Error)$'
menu 3 0
about_box=$(wait_window '^About Quorvane$' 20)
check "damaged: the about box still opens" test -n "$about_box"
shot damaged_about
[[ -n $about_box ]] && click_dialog_ok "$about_box"
check "damaged: the about box closes with its close button" wait_gone '^About Quorvane$' 10
close_and_check
checks_total
