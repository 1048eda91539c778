#!/usr/bin/env python3
"""Checks a pcap of peer-to-peer traffic between two loopback addresses.

Written from the wire tables alone (struct only): the pcap holds raw IPv4
records (link type 228) of UDP datagrams; each datagram is the store
stand-in's 24-byte header ("VSP1", channel, sender id, token) and then a
reliable-transport datagram of at most 1,100 bytes, tiled exactly by packets
whose 8-byte headers are big-endian: id (4), sequence (2), kind in bits 13-15
and total length in bits 0-12 (2).

Usage: rudp_pcap_check.py FILE ADDRESS,ADDRESS[,...] [--lan [--mesh]]
Every datagram must run between two of the addresses, and each address must
send some. With --lan the UDP payload is the transport datagram itself (no
store header) and the LAN hello must be seen; --mesh also wants the mesh
session's link messages (52 bytes) and local-users reports (172 bytes), whose
40-byte ids (type 4: the address as text) must name the given addresses.
Prints a summary; exits 1 with the first problem found.
"""
import socket
import struct
import sys

HANDSHAKE_HEAD = bytes.fromhex("A1C48B3700004010")
SESSION_HEAD = bytes.fromhex("341E42FF0000800C")
ID_ACK, ID_HANDSHAKE, ID_FRAGMENT = 0x3F311A86, 0xA1C48B37, 0x4CF2C6B7
ID_PING, ID_PONG, ID_SESSION = 0xDF7F7ED9, 0xFF7B3397, 0x341E42FF
ID_HELLO, ID_MESH_LINK, ID_MESH_USERS = 0xBC494DAE, 0xA4B53E80, 0xE2BC0648


class Problem(Exception):
    pass


def records(path):
    with open(path, "rb") as f:
        data = f.read()
    magic, = struct.unpack_from("<I", data, 0)
    if magic != 0xA1B2C3D4:
        raise Problem("not a little-endian microsecond pcap")
    _, _, _, _, _, _, linktype = struct.unpack_from("<IHHiIII", data, 0)
    if linktype != 228:
        raise Problem("link type %d, not raw IPv4" % linktype)
    at = 24
    while at + 16 <= len(data):
        sec, usec, incl, orig = struct.unpack_from("<IIII", data, at)
        at += 16
        yield data[at:at + incl]
        at += incl


def udp(ip):
    if ip[0] != 0x45 or ip[9] != 17:
        raise Problem("not an IPv4 UDP record")
    total, = struct.unpack_from(">H", ip, 2)
    src, dst = socket.inet_ntoa(ip[12:16]), socket.inet_ntoa(ip[16:20])
    sport, dport, ulen = struct.unpack_from(">HHH", ip, 20)
    if total != len(ip) or ulen != len(ip) - 20:
        raise Problem("IPv4 or UDP length does not match the record")
    return (src, sport), (dst, dport), ip[28:]


def packets(datagram):
    at = 0
    while at < len(datagram):
        if len(datagram) - at < 8:
            raise Problem("%d bytes left after the last packet" % (len(datagram) - at))
        pid, seq, kl = struct.unpack_from(">IHH", datagram, at)
        kind, length = kl >> 13, kl & 0x1FFF
        if length < 8 or at + length > len(datagram):
            raise Problem("packet length %d at %d of a %d-byte datagram" % (length, at, len(datagram)))
        yield pid, seq, kind, datagram[at:at + length]
        at += length


def check_packet(pid, seq, kind, p, counts):
    if kind == 0:
        if pid not in (ID_PING, ID_PONG) or len(p) != 12 or seq != 0:
            raise Problem("control packet %08x of %d bytes" % (pid, len(p)))
        counts["ping" if pid == ID_PING else "pong"] += 1
    elif kind == 1:
        if pid != ID_ACK or (len(p) - 8) % 2 or len(p) < 10 or seq != 0:
            raise Problem("ack list of %d bytes" % len(p))
        counts["acks"] += (len(p) - 8) // 2
    elif kind == 2 and pid == ID_HANDSHAKE:
        if len(p) != 16 or p[:8] != HANDSHAKE_HEAD or p[8] not in (0, 1) or p[9] != 0 or p[14:16] != b"\0\0":
            raise Problem("handshake " + p.hex())
        counts["handshake"] += 1
    elif kind == 2:
        if seq != 0:
            raise Problem("unreliable packet with a sequence number")
        counts["unreliable"] += 1
    elif kind == 3:
        counts["reliable"] += 1
    elif kind == 4:
        if p[:8] != SESSION_HEAD or len(p) != 12 or p[8] not in (0, 1) or p[9:12] != b"\0\0\0":
            raise Problem("session packet " + p.hex())
        counts["session"] += 1
    else:
        raise Problem("packet of kind %d" % kind)


def check_id(raw, addresses):
    """A 40-byte peer id: type 4, zero padding, the text of one of the addresses."""
    if raw[0] != 4 or raw[1:4] != b"\0\0\0":
        raise Problem("peer id " + raw.hex())
    text = raw[4:].split(b"\0")[0].decode()
    if text not in addresses or raw[4 + len(text):] != bytes(36 - len(text)):
        raise Problem("peer id text %r" % text)


def check_lan_message(pid, seq, p, addresses, counts):
    head = p[:4] + p[6:8]
    if pid == ID_HELLO:
        if head != bytes.fromhex("BC494DAE6008") or len(p) != 8:
            raise Problem("hello " + p.hex())
        counts["hello"] += 1
    elif pid == ID_MESH_LINK:
        if head != bytes.fromhex("A4B53E806034") or len(p) != 52 or p[48] not in (0, 1) or p[49:52] != b"\0\0\0":
            raise Problem("mesh link " + p.hex())
        check_id(p[8:48], addresses)
        counts["mesh_link"] += 1
    elif pid == ID_MESH_USERS:
        if head != bytes.fromhex("E2BC064860AC") or len(p) != 172:
            raise Problem("local-users report of %d bytes" % len(p))
        count, = struct.unpack_from("<i", p, 8)
        if not 0 <= count <= 4:
            raise Problem("local-users count %d" % count)
        for i in range(4):
            raw = p[12 + 40 * i:52 + 40 * i]
            if i < count:
                check_id(raw, addresses)
            elif raw != bytes(40):
                raise Problem("an unused local-users entry is not empty")
        counts["mesh_users"] += 1


def main():
    path, addresses = sys.argv[1], sys.argv[2].split(",")
    lan = "--lan" in sys.argv[3:]
    mesh = "--mesh" in sys.argv[3:]
    counts = {k: 0 for k in ("datagrams", "ping", "pong", "acks", "handshake", "unreliable", "reliable",
                             "session", "split1101", "hello", "mesh_link", "mesh_users")}
    reliable = {}  # (source, sequence) -> (id, payload size)
    senders = set()
    try:
        for ip in records(path):
            src, dst, payload = udp(ip)
            if src[0] not in addresses or dst[0] not in addresses or src[0] == dst[0]:
                raise Problem("datagram between %s and %s" % (src[0], dst[0]))
            senders.add(src[0])
            if not lan:
                if len(payload) < 24 or payload[:4] != b"VSP1":
                    raise Problem("datagram without the store header")
                payload = payload[24:]
            if len(payload) > 1100:
                raise Problem("a %d-byte datagram" % len(payload))
            counts["datagrams"] += 1
            for pid, seq, kind, p in packets(payload):
                check_packet(pid, seq, kind, p, counts)
                if kind == 3:
                    reliable[(src, seq)] = (pid, len(p) - 8)
                    if lan:
                        check_lan_message(pid, seq, p, addresses, counts)
        # A 1,101-byte message: a fragment of 1,092 payload bytes, then its last byte.
        for (src, seq), (pid, size) in reliable.items():
            nxt = reliable.get((src, (seq + 1) & 0xFFFF))
            if pid == ID_FRAGMENT and size == 1092 and nxt and nxt[0] != ID_FRAGMENT and nxt[1] == 1:
                counts["split1101"] += 1
        if lan:
            needed = ("handshake", "ping", "pong", "acks", "hello") + (("mesh_link", "mesh_users") if mesh else ())
        else:
            needed = ("handshake", "ping", "pong", "acks", "reliable", "split1101", "session")
        for need in needed:
            if counts[need] == 0:
                raise Problem("no %s seen" % need)
        for address in addresses:
            if address not in senders:
                raise Problem("nothing sent from " + address)
    except Problem as problem:
        print("problem:", problem)
        return 1
    print(" ".join("%s=%d" % kv for kv in counts.items()))
    return 0


if __name__ == "__main__":
    sys.exit(main())
