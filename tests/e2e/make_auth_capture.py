#!/usr/bin/env python3
"""Writes a small capture whose PTP messages carry an AUTHENTICATION TLV.

    make_auth_capture.py OUT.pcap DOMAIN SPP KEY_ID KEY_HEX
    make_auth_capture.py --syncs COUNT OUT.pcap DOMAIN

The second form writes COUNT plain Syncs (sequence ids 0, 1, ...) of one master instead: a file
large enough that a filter change asks before it reloads the list.

One master (192.0.2.1) in DOMAIN sends an Announce and a Sync over UDP/IPv4, each ending with an
AUTHENTICATION TLV (type 0x000D: SPP, security parameter indicator 0, key id, 16 byte ICV). The
ICV is the first half of an HMAC-SHA256, keyed with KEY_HEX (32 bytes), over the whole PTP message
but the ICV itself, as the program checks it. The key is looked up by SPP and key id, so a program
without that key shows "unknown key" and one with it "valid". Prints each message's ICV in hex.
"""
import hashlib
import hmac
import struct
import sys


def checksum(data):
    if len(data) % 2:
        data += b"\0"
    total = sum(struct.unpack("!%dH" % (len(data) // 2), data))
    while total >> 16:
        total = (total & 0xFFFF) + (total >> 16)
    return ~total & 0xFFFF


def ptp_message(kind, sequence, body, domain, spp, key_id, key):
    tlv_value_head = struct.pack("!BBI", spp, 0, key_id)
    length = 34 + len(body) + 4 + len(tlv_value_head) + 16
    control = {0x0: 0, 0xB: 5}[kind]
    log_interval = {0x0: 0, 0xB: 1}[kind]
    header = struct.pack(
        "!BBHBBH q I 8sH HBb",
        kind,  # transportSpecific 0, messageType
        2,  # versionPTP
        length,
        domain,
        0,
        0x0200 if kind == 0x0 else 0,  # flags: two-step on the Sync
        0,  # correctionField
        0,
        bytes.fromhex("020000fffe0a0101"),
        1,  # portNumber
        sequence,
        control,
        log_interval,
    )
    unsigned = header + body + struct.pack("!HH", 0x000D, len(tlv_value_head) + 16) + tlv_value_head
    icv = hmac.new(key, unsigned, hashlib.sha256).digest()[:16]
    return unsigned + icv


def frame(payload, port):
    source, destination = bytes([192, 0, 2, 1]), bytes([224, 0, 1, 129])
    udp_length = 8 + len(payload)
    pseudo = source + destination + struct.pack("!BBH", 0, 17, udp_length)
    udp = struct.pack("!HHHH", port, port, udp_length, 0) + payload
    udp_sum = checksum(pseudo + udp) or 0xFFFF
    udp = udp[:6] + struct.pack("!H", udp_sum) + udp[8:]
    ip = struct.pack("!BBHHHBBH4s4s", 0x45, 0, 20 + len(udp), 1, 0, 1, 17, 0, source, destination)
    ip = ip[:10] + struct.pack("!H", checksum(ip)) + ip[12:]
    ethernet = bytes.fromhex("01005e000181") + bytes.fromhex("020000050101") + b"\x08\x00"
    return ethernet + ip + udp


def write_pcap(out, frames):
    with open(out, "wb") as f:
        f.write(struct.pack("<IHHiIII", 0xA1B2C3D4, 2, 4, 0, 0, 65535, 1))
        for number, data in enumerate(frames):
            f.write(struct.pack("<IIII", 1765500000 + number // 8, number % 8 * 125000, len(data), len(data)))
            f.write(data)


def plain_sync(sequence, domain):
    header = struct.pack(
        "!BBHBBH q I 8sH HBb", 0x0, 2, 44, domain, 0, 0x0200, 0, 0,
        bytes.fromhex("020000fffe0a0101"), 1, sequence & 0xFFFF, 0, -3,
    )
    return header + b"\0" * 10


def main():
    if sys.argv[1] == "--syncs":
        count, out, domain = int(sys.argv[2]), sys.argv[3], int(sys.argv[4])
        write_pcap(out, [frame(plain_sync(n, domain), 319) for n in range(count)])
        return
    out, domain, spp, key_id, key_hex = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), int(sys.argv[4]), sys.argv[5]
    key = bytes.fromhex(key_hex)
    announce_body = (
        b"\0" * 10  # originTimestamp
        + struct.pack("!hB", 37, 0)  # currentUtcOffset, reserved
        + struct.pack("!BBBH", 128, 248, 0xFE, 0xFFFF)  # priority1, clockClass, accuracy, variance
        + struct.pack("!B", 128)  # grandmasterPriority2
        + bytes.fromhex("020000fffe0a0101")  # grandmasterIdentity
        + struct.pack("!HB", 0, 0xA0)  # stepsRemoved, timeSource
    )
    sync_body = b"\0" * 10
    messages = [
        (ptp_message(0xB, 1, announce_body, domain, spp, key_id, key), 320),
        (ptp_message(0x0, 1, sync_body, domain, spp, key_id, key), 319),
    ]
    frames = [frame(message, port) for message, port in messages]
    write_pcap(out, frames)
    # The ICVs in hex, the last message's last: the window shows them beside the verdict.
    for message, _ in messages:
        print(message[-16:].hex())


if __name__ == "__main__":
    main()
