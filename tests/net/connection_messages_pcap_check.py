#!/usr/bin/env python3
"""Finds the connection messages in a pcap of store traffic.

Written from the wire tables alone. A pcap record (link type raw IPv4) holds
an IPv4 header, a UDP header and the store's datagram: "VSP1", u32 channel,
u64 sender id, u64 token (all little-endian), then the packet. A packet that
is a connection message starts with a little-endian {u16 type, u16 total
length} header:

  type 0    4 bytes
  type 1 1032 bytes: ticket[1024] at 4, u16 ticket length at 1028 (<= 1024),
            2 zero bytes at 1030; the ticket bytes past its length are zero
  type 2   72 bytes: name[64] at 4, NUL bytes after the text, secure byte at
            68 (0 or 1), 3 zero bytes at 69
  type 3    8 bytes: result byte at 4 (0 or 1), 3 zero bytes at 5

Usage: connection_messages_pcap_check.py PCAP TICKETS_RECORD (the pcap of one
process, so that each datagram is in it once)
Prints, per type, the count and lengths seen, the server names, the results
and the ticket lengths; and "filed ticket N" for each type-1 ticket whose
bytes are one of the tickets of the record (ticket.HANDLE=HEX lines). Exits 1
when a packet with a message type 0-3 breaks its layout.
"""
import socket
import struct
import sys


class Problem(Exception):
    pass


def pcap_records(path):
    with open(path, "rb") as f:
        data = f.read()
    magic, _, _, _, _, _, linktype = struct.unpack_from("<IHHiIII", data, 0)
    if magic != 0xA1B2C3D4 or linktype not in (101, 228):
        raise Problem("not a little-endian raw-IPv4 pcap")
    at = 24
    while at + 16 <= len(data):
        _, _, incl, _ = struct.unpack_from("<IIII", data, at)
        yield data[at + 16:at + 16 + incl]
        at += 16 + incl


def udp_payload(ip):
    if ip[0] >> 4 != 4 or ip[9] != 17:
        return None, None
    header = (ip[0] & 15) * 4
    sport, dport, length = struct.unpack_from(">HHH", ip, header)
    src = socket.inet_ntoa(ip[12:16])
    return "%s:%d>%s:%d" % (src, sport, socket.inet_ntoa(ip[16:20]), dport), ip[header + 8:header + length]


def check(message):
    mtype, length = struct.unpack_from("<HH", message, 0)
    if length != len(message):
        raise Problem("type %d: length field %d, packet %d bytes" % (mtype, length, len(message)))
    if mtype == 0:
        if length != 4:
            raise Problem("type 0 of %d bytes" % length)
        return None
    if mtype == 1:
        if length != 1032:
            raise Problem("type 1 of %d bytes" % length)
        used, = struct.unpack_from("<H", message, 1028)
        if used > 1024 or message[1030:1032] != b"\0\0" or any(message[4 + used:1028]):
            raise Problem("type 1: ticket length %d, tail %s" % (used, message[1028:].hex()))
        return message[4:4 + used]
    if mtype == 2:
        if length != 72:
            raise Problem("type 2 of %d bytes" % length)
        name = message[4:68].split(b"\0")[0]
        if any(message[4 + len(name):68]) or message[68] not in (0, 1) or any(message[69:72]):
            raise Problem("type 2: " + message.hex())
        return (name.decode("utf-8", "replace"), message[68])
    if length != 8 or message[4] not in (0, 1) or any(message[5:8]):
        raise Problem("type 3: " + message.hex())
    return message[4]


def main():
    path, tickets_path = sys.argv[1], sys.argv[2]
    filed = {}
    with open(tickets_path, encoding="utf-8") as f:
        for line in f:
            key, _, value = line.strip().partition("=")
            if key.startswith("ticket."):
                filed[bytes.fromhex(value)] = key[7:]
    seen = {0: [], 1: [], 2: [], 3: []}
    try:
        for record in pcap_records(path):
            _, payload = udp_payload(record)
            if payload is None or len(payload) < 28 or payload[:4] != b"VSP1":
                continue
            message = payload[24:]
            mtype, = struct.unpack_from("<H", message, 0)
            if mtype not in seen:
                continue
            value = check(message)
            seen[mtype].append((len(message), value))
    except Problem as p:
        print("bad message:", p)
        return 1
    for mtype in range(4):
        lengths = sorted({n for n, _ in seen[mtype]})
        print("type %d: %d, lengths %s" % (mtype, len(seen[mtype]), lengths))
    print("names:", sorted({"%s/%d" % v for _, v in seen[2]}))
    print("results:", [v for _, v in seen[3]])
    print("ticket lengths:", [len(v) for _, v in seen[1]])
    for _, ticket in seen[1]:
        if ticket in filed:
            print("filed ticket", filed[ticket])
    return 0


if __name__ == "__main__":
    sys.exit(main())
