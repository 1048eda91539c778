#!/usr/bin/env python3
"""Finds the multiplayer state machine's messages in a pcap of store traffic.

Written from the wire tables alone: each UDP datagram is the store stand-in's
24-byte header and a reliable-transport datagram of packets (8-byte headers,
big-endian: id, sequence, kind and length); the messages' own fields are
little-endian. Checks every message of these kinds it finds:

  input 0x5C81D92E, 52 bytes: u32 frame at 8, six words at 12, four i16 mouse
    values at 36, u16 checksum at 44, u16 sender's frame at 46, flags at 48
    (bits 0-2), backlog at 49, delay at 50 (1-20), a zero byte at 51; the frame
    lies at most 20 frames past the sender's
  player list 0x87487584 (96 bytes) and the list with client states (its id
    is the FNV-1 of "PlayerListClientStatesPacket_s", 616 bytes): lobby byte
    0/1, zero padding, n <= 4, slots 0-3 without repeats for the n players and
    0xFFFF after them, client-state lengths <= 128
  reload request 0x00EF7246, 16 bytes: reasons within bits 0-3, mask within 0-15
  client state 0x1CA616A0, 152 bytes: length at 20 <= 128, zero padding at 150
  big-data chunk 0x43C49D1C: 24 + n <= 1,100 bytes

Usage: lockstep_pcap_check.py FILE KIND... (kinds: input list96 list616
reload client bigdata) prints the counts and exits 1 when a kind named is
missing or a message is malformed.
"""
import struct
import sys

from rudp_pcap_check import Problem, packets, records, udp


def fnv1(text):
    h = 0x811C9DC5
    for b in text.encode():
        h = (h * 0x01000193) & 0xFFFFFFFF
        h ^= b
    return h


ID_INPUT, ID_LIST, ID_RELOAD, ID_CLIENT, ID_CHUNK = 0x5C81D92E, 0x87487584, 0x00EF7246, 0x1CA616A0, 0x43C49D1C
ID_LIST_STATES = fnv1("PlayerListClientStatesPacket_s")
assert fnv1("PlayerListPacket_s") == ID_LIST


def check_input(p):
    if len(p) != 52:
        raise Problem("input of %d bytes" % len(p))
    frame, = struct.unpack_from("<I", p, 8)
    sent, flags, backlog, delay, pad = struct.unpack_from("<HBBBB", p, 46)
    if flags & ~7 or pad or not 1 <= delay <= 20 or (frame - sent) & 0xFFFF > 20:
        raise Problem("input " + p.hex())


def check_list(p):
    if p[8] not in (0, 1) or p[9:12] != b"\0\0\0" or p[20:24] != b"\0\0\0\0":
        raise Problem("list head " + p[:24].hex())
    n, = struct.unpack_from("<I", p, 16)
    slots = struct.unpack_from("<4H", p, 88)
    if n > 4 or len(set(slots[:n])) != n or any(s > 3 for s in slots[:n]) or any(s != 0xFFFF for s in slots[n:]):
        raise Problem("list of %d players in slots %s" % (n, slots))
    if len(p) == 616 and any(length > 128 for length in struct.unpack_from("<4H", p, 96)):
        raise Problem("list with a client state over 128 bytes")


def main():
    path, wanted = sys.argv[1], sys.argv[2:]
    counts = {k: 0 for k in ("input", "list96", "list616", "reload", "client", "bigdata")}
    try:
        for ip in records(path):
            payload = udp(ip)[2]
            if payload[:4] != b"VSP1":
                continue
            for pid, _, kind, p in packets(payload[24:]):
                if kind != 3:
                    continue
                if pid == ID_INPUT:
                    check_input(p)
                    counts["input"] += 1
                elif pid in (ID_LIST, ID_LIST_STATES):
                    if len(p) != (96 if pid == ID_LIST else 616):
                        raise Problem("list %08x of %d bytes" % (pid, len(p)))
                    check_list(p)
                    counts["list%d" % len(p)] += 1
                elif pid == ID_RELOAD:
                    reasons, mask = struct.unpack_from("<II", p, 8)
                    if len(p) != 16 or reasons & ~15 or mask & ~15:
                        raise Problem("reload request " + p.hex())
                    counts["reload"] += 1
                elif pid == ID_CLIENT:
                    length, = struct.unpack_from("<H", p, 20) if len(p) == 152 else (999,)
                    if length > 128 or p[150:152] != b"\0\0":
                        raise Problem("client state of %d bytes, length %d" % (len(p), length))
                    counts["client"] += 1
                elif pid == ID_CHUNK:
                    if not 24 < len(p) <= 1100:
                        raise Problem("big-data chunk of %d bytes" % len(p))
                    counts["bigdata"] += 1
        for kind in wanted:
            if counts[kind] == 0:
                raise Problem("no %s seen" % kind)
    except Problem as problem:
        print("problem:", problem)
        return 1
    print(" ".join("%s=%d" % kv for kv in counts.items()))
    return 0


if __name__ == "__main__":
    sys.exit(main())
