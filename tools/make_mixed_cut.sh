#!/usr/bin/env bash
# Makes tests/data/cut/mixed_p2p_cut.pcap and .pcapng: the PTP frames of d_l2_p2p.pcap merged with
# the frames of four other captures that are no PTP (IGMP, ICMPv6, ARP, moved in time onto the
# first capture's), then cut in the middle of a frame: the pcap file inside its 170th frame (PTP),
# the pcapng file inside its 133rd (ARP). Prints what tshark reads of each, the counts the capture
# tests expect. Needs tshark, editcap, mergecap, capinfos and python3.
#   tools/make_mixed_cut.sh [CAPTURES-FOLDER]
set -euo pipefail
cd "$(dirname "$0")/.."
CAPTURES=${1:-tests/data/captures}
OUT=tests/data/cut
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT

first()
{
    capinfos -S -a "$1" | awk '/First packet/ {print $4}'
}

start=$(first "$CAPTURES/d_l2_p2p.pcap")
step=0
for name in f_multidomain_udp4 g1_mgmt_udp4 i1_unicast_udp4 e1_changeover_udp4; do
    step=$((step + 1))
    offset=$(python3 -c "print(f'{$start - $(first "$CAPTURES/$name.pcap") + 0.013 * $step:.6f}')")
    tshark -r "$CAPTURES/$name.pcap" -Y '!ptp' -F pcap -w "$WORK/$name.pcap" 2>/dev/null
    editcap -t "$offset" "$WORK/$name.pcap" "$WORK/moved_$name.pcap"
done
mergecap -F pcap -w "$WORK/mixed.pcap" "$CAPTURES/d_l2_p2p.pcap" "$WORK"/moved_*.pcap
mergecap -F pcapng -w "$WORK/mixed.pcapng" "$CAPTURES/d_l2_p2p.pcap" "$WORK"/moved_*.pcap

# Cuts FILE after BYTES bytes of its frame number INDEX (from 0): pcap records or pcapng packet blocks.
cut_in_frame()
{
    python3 - "$@" <<'PY'
import struct, sys
source, kind, index, into, target = sys.argv[1], sys.argv[2], int(sys.argv[3]), int(sys.argv[4]), sys.argv[5]
data = open(source, 'rb').read()
starts = []
at = 24 if kind == 'pcap' else 0
while at + 8 <= len(data):
    if kind == 'pcap':
        starts.append(at)
        at += 16 + struct.unpack_from('<I', data, at + 8)[0]
    else:
        block, length = struct.unpack_from('<II', data, at)
        if block == 6:
            starts.append(at)
        at += length
open(target, 'wb').write(data[:starts[index] + into])
PY
}
cut_in_frame "$WORK/mixed.pcap" pcap 169 46 "$OUT/mixed_p2p_cut.pcap"
cut_in_frame "$WORK/mixed.pcapng" pcapng 132 40 "$OUT/mixed_p2p_cut.pcapng"
for file in "$OUT"/mixed_p2p_cut.pcap "$OUT"/mixed_p2p_cut.pcapng; do
    echo "$file: $(tshark -r "$file" 2>/dev/null | wc -l) frames, $(tshark -r "$file" -Y ptp 2>/dev/null | wc -l) PTP"
done
