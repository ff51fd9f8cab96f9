#!/usr/bin/env bash
# Each capture given on the command line: the counters against SUMMARY.tsv, the devices and
# their networks as the device list shows them against the scenario's description and linuxptp's
# data sets, Save As against tshark, the devices in the event log, and the close through the window
# manager.

# A start spends most of its time waiting on the program, so the captures are shared among a few
# copies of this script (QUORV_E2E_SHARDS, 3 unless given), each with its own X server and network
# namespace and its own screenshot folder (SHOT_DIR/part<N>). The copies' reports follow each
# other, then the sums.
if [[ -z ${QUORV_E2E_SHARD:-} && -z ${QUORV_E2E_INSIDE:-} ]] && ((${QUORV_E2E_SHARDS:-3} > 1)); then
    shards=${QUORV_E2E_SHARDS:-3}
    WORK=$(mktemp -d /tmp/quorvane-e2e-parts.XXXXXX)
    # The copies are stopped by their process ids, and the folder of their reports removed, on
    # any exit.
    source "$(dirname "$(realpath "$0")")/../script_checks.sh"
    trap 'exit 1' INT TERM
    for ((shard = 0; shard < shards; ++shard)); do
        QUORV_E2E_SHARD=$shard/$shards "$0" "$1" "$2" "$3/part$shard" >"$WORK/$shard.out" 2>&1 &
        PIDS+=("$!")
    done
    status=0
    for pid in "${PIDS[@]}"; do
        wait "$pid" || status=1
    done
    if grep -q '^skipped: ' "$WORK/0.out"; then
        head -n 1 "$WORK/0.out"
        exit 0
    fi
    cat "$WORK"/*.out
    tail -q -n 1 "$WORK"/*.out | awk '{ p += $1; f += $3; s += $5 } END { printf "all parts: %d passed, %d failed, %d skipped\n", p, f, s }'
    exit "$status"
fi
source "$(dirname "$(realpath "$0")")/e2e_lib.sh"

# The device list's tree in the default wide layout: its first row, and the Device Details'
# title and first line below it (the title names the selected device's network by its label).
TREE_FIRST_ROW="1155 315"
TREE_AREA=900x230+980+290
DETAILS_AREA=860x50+990+530
# Details that name a port identity (OCR reads its 0x now and then as Ox).
ROW_DETAILS='Port Identity[^0-9A-Za-z]*[0O]x'

# The Device Details of the selected row, read at the details' own scale: one crop, one pass.
read_details()
{
    import -window root -crop "$DETAILS_AREA" +repage "$WORK/details.png" 2>/dev/null
    convert "$WORK/details.png" -resize 250% -colorspace Gray "$WORK/ocr.png" 2>/dev/null
    tesseract "$WORK/ocr.png" - --psm 6 2>/dev/null | tr -s ' \n' '  ' | sed 's/^ //; s/ $//'
}

# Walks the device tree from its first row down with the keyboard, expanding every row on the way
# (shift+Right opens one level, so a clock entry's ports and their slaves are reached too), and
# reads each row's details into $RUN.rows.txt. The walk ends when Down no longer changes the
# details (the last row), bounded by the device counter.
walk_tree()
{
    local rows=$WORK/out/$RUN.rows.txt previous current i deadline looked
    : >"$rows"
    focus_main
    # shellcheck disable=SC2086
    xdotool mousemove --sync $TREE_FIRST_ROW click 1
    previous=
    for ((i = 0; i < $1 + 4; ++i)); do
        # A busy machine takes seconds to show the next row's details. While fewer rows than the
        # device counter were read another row must come; after that, details that stay the same
        # for 4 s mark the last row. Details are a row's once they name its port identity: before
        # the first click has been handled they are blank ("Port Identity: -").
        deadline=$((SECONDS + (i < $1 ? WAIT_S : 4)))
        while :; do
            sleep 0.15 # the poll step of this bounded wait
            looked=$SECONDS
            current=$(read_details)
            [[ $current != "$previous" && $current =~ $ROW_DETAILS ]] && break
            ((looked < deadline)) || break
        done
        [[ $current == "$previous" ]] && break
        # OCR reads the identity's zeros now and then as the letter O.
        perl -pe 's/Port Identity\W*(\S+)/"Port Identity: " . ($1 =~ tr{Oo}{00}r)/e' <<<"$current" >>"$rows"
        previous=$current
        # The tree takes both keys in the order the X server has them, and it expands the row
        # within the first: no pause between them.
        xdotool key shift+Right Down
    done
    shot "${RUN}_tree"
    TREE_TEXT=$(ocr "$LAST_SHOT" "$TREE_AREA" 6 250)
}

# The network labels of the rows read: "PTPv2, IPv4, Domain 24[, VLAN-ID 100]", one per line.
network_labels() { grep -o 'Network: [^)]*' "$WORK/out/$RUN.rows.txt" | sed 's/^Network: //' | sort -u; }
# The domain numbers and VLAN ids of those labels, as SUMMARY.tsv writes them ("0,24,44"). A
# monitor (pmc sending management messages) belongs to no domain: the window files it under a
# network of its own with the domain -1 (shown as 4294967295), which the frames' domains lack.
label_domains()
{
    grep -v '^Device Details (Monitor' "$WORK/out/$RUN.rows.txt" | grep -o 'Network: [^)]*' | grep -o 'Dom[a-z.]* [0-9x]*/*[0-9]*' | grep -o '[0-9]*$' | sort -n -u | paste -s -d,
}
label_vlans() { network_labels | grep -o 'VLAN-ID [0-9]*' | grep -o '[0-9]*$' | sort -n -u | paste -s -d,; }
# The port identity linuxptp's data set names ("020000.fffe.010101-1") as the window writes it.
port_of()
{
    grep -o -m 1 'portIdentity *[0-9a-f.]*-[0-9]*' "$1" | awk '{ split($2, p, "-"); id = toupper(p[1]); gsub(/\./, "", id)
        printf "0x%s:%05d\n", id, p[2] }'
}
# The row whose details show the port identity $1: "Device Details (Grandmaster, Network: ...)".
row_of() { grep -F "Port Identity: $1" "$WORK/out/$RUN.rows.txt" | head -n 1; }

OWN_PART=${QUORV_E2E_SHARD:-0/1}
index=-1
# Tabs are whitespace to read, which would join the empty columns: the fields are split at 0x1f.
while IFS=$'\x1f' read -r name _ encapsulation _ _ _ summary_domains _ _ summary_vlans _; do
    [[ $name == capture || $name == \#* || -z $name ]] && continue
    [[ $name =~ ${QUORV_E2E_ONLY:-.} ]] || continue
    # This copy's share: every N-th of the captures chosen.
    index=$((index + 1))
    ((index % ${OWN_PART#*/} == ${OWN_PART%/*})) || continue
    capture=$CAPTURES/$name
    fresh "${name//./_}"
    note "$name (at $SECONDS s)"
    start "$capture"
    if [[ -z $WINDOW ]]; then
        check "$RUN: the main window appears" false
        kill "$PID" 2>/dev/null
        continue
    fi
    if [[ $encapsulation != Ethernet ]]; then
        # A foreign link type: the open error box names it and the window stays, empty.
        box=$(wait_window '^Error$' 20)
        check "$RUN: the open error box shows" test -n "$box"
        # The window manager places the box, and it is mapped before its text is drawn: the box's
        # area (with a margin for the frame, which xdotool leaves out) is read, at two scales,
        # until the text shows.
        eval "$(xdotool getwindowgeometry --shell "$box" 2>/dev/null | grep -E '^(X|Y|WIDTH|HEIGHT)=[0-9]+$')"
        area=$((${WIDTH:-1880} + 40))x$((${HEIGHT:-1040} + 40))+$((X > 20 ? X - 20 : 0))+$((Y > 20 ? Y - 20 : 0))
        deadline=$((SECONDS + 40))
        while :; do
            sleep 0.3 # the poll step of this bounded wait
            shot "${RUN}_error_box"
            text=$(ocr "$LAST_SHOT" "$area" 11 200)
            grep -q "Capture could not" <<<"$text" || text=$(ocr "$LAST_SHOT" "$area" 11 150)
            grep -q "Capture could not" <<<"$text" || ((SECONDS >= deadline)) || continue
            break
        done
        check "$RUN: the error box names the link type (read: $(grep -o 'Capture could not[^.]*' <<<"$text" | head -c 200))" \
            grep -q -i "Capture could not be opened.*\(LINUX_SLL2\|Linux cooked\)" <<<"$text"
        [[ -n $box ]] && confirm_box Error 5
        close_and_check
        continue
    fi
    expected=$(expected_counters "$name" "$capture")
    wait_counters "$expected"
    total=${expected%% *}
    # The Messages panel's title with its count: a title cut at the narrow look's width (seen now
    # and then on a busy machine: every label of the window stays cut to its narrow size) shows
    # "Messages" alone, and the counter captions read "AND", "SYP".
    # The list may still be a slice behind the counters; a cut title stays cut.
    wait_messages_title "$total" "$RUN" 20 2>/dev/null
    check "$RUN: the Messages panel's title shows its count, no label is cut (read: $TITLE)" \
        grep -q "Messages ($total)" <<<"$TITLE"
    check "$RUN: message counters '$COUNTERS' equal SUMMARY.tsv '$expected'" test "$COUNTERS" = "$expected"
    devices=$(read_counters "$DEVICE_COLUMN")
    total_devices=${devices%% *}
    [[ $total_devices =~ ^[0-9]+$ ]] || total_devices=0

    # The devices and their networks as the device list shows them.
    walk_tree "$total_devices"
    cp "$WORK/out/$RUN.rows.txt" "$SHOTS/${RUN}_rows.txt" 2>/dev/null
    ports=$(grep -o -E 'Port Identity: 0x[0-9A-F]{16}(:[0-9]{5})?' "$WORK/out/$RUN.rows.txt" | sort -u | wc -l)
    check "$RUN: every device of the counter has a row in the tree ($ports rows, counter $total_devices)" \
        test "$ports" -ge "$total_devices" -a "$total_devices" -gt 0
    check "$RUN: the network labels' domains '$(label_domains)' are SUMMARY.tsv's '$summary_domains'" \
        test "$(label_domains)" = "$summary_domains"
    check "$RUN: the network labels' VLAN ids '$(label_vlans)' are SUMMARY.tsv's '$summary_vlans'" \
        test "$(label_vlans)" = "$summary_vlans"
    # Devices learned from a file keep their state unknown.
    check "$RUN: every row's port state is Unknown" \
        bash -c "! grep -v 'Port State: Unknown' '$WORK/out/$RUN.rows.txt' | grep -q ."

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
        # The master's and the slave's ports as linuxptp's own data sets name them: the master
        # listed as the grandmaster, the slave-only clock as a slave, both on the 802.3 network.
        master=$(port_of "$CAPTURES/logs/a_l2_e2e/m.state1.txt")
        slave=$(port_of "$CAPTURES/logs/a_l2_e2e/s.state1.txt")
        check "$RUN: the master's port $master is the grandmaster (read: $(row_of "$master"))" \
            grep -q "Device Details (Grandmaster, Network: PTPv2, IEEE 802.3, Domain 0)" <<<"$(row_of "$master")"
        check "$RUN: the slave's port $slave is a slave (read: $(row_of "$slave"))" \
            grep -q "Device Details (Slave[^,]*, Network: PTPv2, IEEE 802.3, Domain 0)" <<<"$(row_of "$slave")"
        for port in "$master" "$slave"; do
            check "$RUN: the device of $port is in the event log" \
                grep -q -i "${port%:*}" "$WORK/out/$RUN.events.txt"
        done
        ;;
    f_multidomain_udp4)
        # Three pairs on one bridge, domains 0, 24 and 44 over UDP/IPv4: three networks.
        check "$RUN: three networks, PTPv2 over IPv4 in domains 0, 24 and 44 (read: $(network_labels | paste -s -d';'))" \
            test "$(network_labels | paste -s -d';')" = "PTPv2, IPv4, Domain 0;PTPv2, IPv4, Domain 24;PTPv2, IPv4, Domain 44"
        ;;
    h_vlan_tagged)
        # VLAN 100 carries 802.3 transport, VLAN 200 UDP/IPv4, both in domain 0.
        check "$RUN: the networks are 802.3 on VLAN-ID 100 and IPv4 on VLAN-ID 200 (read: $(network_labels | paste -s -d';'))" \
            test "$(network_labels | paste -s -d';')" = "PTPv2, IEEE 802.3, Domain 0, VLAN-ID 100;PTPv2, IPv4, Domain 0, VLAN-ID 200"
        ;;
    j4_bc_pcapng)
        # One clock entry for the boundary clock, and its two ports below it, in the tree and in
        # the event log.
        check "$RUN: the tree shows one boundary clock entry with two ports (read: $TREE_TEXT)" \
            grep -q "BC *(2) [0O]x020000FFFE110201 .*Port *1 [^ ]* *[^ ]*FFFE110201:00001 .*Port *2 *(1) [^ ]* *[^ ]*FFFE110201:00002" <<<"$TREE_TEXT"
        check "$RUN: one clock entry for the boundary clock in the event log" \
            test "$(grep -c ', 0x020000FFFE110201, New device (Boundary Clock, unknown) detected$' "$WORK/out/$RUN.events.txt")" = 1
        # A port's line names it as the device is when the window takes the notice: with the port
        # number once the clock entry exists, without it when the window was quicker than the
        # capture thread, which a busy machine decides.
        check "$RUN: the boundary clock's two ports in the event log" \
            test "$(grep -c -E ', 0x020000FFFE110201(:0000[12])?, New device \(' "$WORK/out/$RUN.events.txt")" = 3
        ;;
    esac
    close_and_check
done < <(sed 's/\t/\x1f/g' "$CAPTURES/reference/SUMMARY.tsv")

checks_total
