#!/usr/bin/env python3
"""Datagrams with a forged sender, as anyone on a path without source filtering
can send them, for the reliable-datagram transport between two peers on
127.0.0.0/8. Standard library only; needs a raw socket (root or CAP_NET_RAW).

  spoofer.py check
      exit status 0 when raw sockets can be opened, 1 otherwise
  spoofer.py handshake FROM TO [COUNT [INTERVAL]]
      COUNT (default 1) 16-byte handshakes with random initial sequences, as if
      from the peer bound on address FROM to the one bound on address TO,
      INTERVAL seconds (default 2) apart
  spoofer.py burst A B COUNT [SEED]
      COUNT datagrams each way, forged as A to B and as B to A: each a run of
      one to eight packets of random kinds (link control, acknowledgement
      lists, handshakes, unreliable and reliable packets, ids of the protocol
      and random ones), random sequence numbers and random payloads

Every peer is found by its address alone: the UDP socket bound on it (from
/proc/net/udp). Prints "sent N" at the end.
"""
import random
import socket
import struct
import sys
import time

sys.dont_write_bytecode = True

IDS = [0x3F311A86, 0xA1C48B37, 0x4CF2C6B7, 0xDF7F7ED9, 0xFF7B3397, 0x87487584, 0x14C2DCA2, 0xA3D0405E,
       0x5C81D92E, 0x71BF860D, 0x1CA616A0, 0x00EF7246, 0x09F57840, 0xA4B53E80, 0xE2BC0648]


def loopback(address):
    if not address.startswith("127."):
        sys.exit("refusing to send to %s: loopback only" % address)


def bound_port(address):
    """The port of the UDP socket bound on ADDRESS."""
    want = socket.inet_aton(address)
    end = time.time() + 30
    while time.time() < end:
        with open("/proc/net/udp") as f:
            next(f)
            for line in f:
                local = line.split()[1]
                hex_address, hex_port = local.split(":")
                if struct.pack("<I", int(hex_address, 16)) == want:
                    return int(hex_port, 16)
        time.sleep(0.1)
    sys.exit("no UDP socket on %s" % address)


def checksum(data):
    if len(data) % 2:
        data += b"\0"
    s = sum(struct.unpack("!%dH" % (len(data) // 2), data))
    s = (s >> 16) + (s & 0xFFFF)
    s += s >> 16
    return ~s & 0xFFFF


class Raw:
    def __init__(self):
        self.sock = socket.socket(socket.AF_INET, socket.SOCK_RAW, socket.IPPROTO_RAW)
        self.sock.setsockopt(socket.IPPROTO_IP, socket.IP_HDRINCL, 1)
        self.sent = 0

    def send(self, src, dst, payload):
        loopback(dst[0])
        udp = struct.pack("!HHHH", src[1], dst[1], 8 + len(payload), 0) + payload
        ip = struct.pack("!BBHHHBBH4s4s", 0x45, 0, 20 + len(udp), random.getrandbits(16), 0, 64, socket.IPPROTO_UDP, 0,
                         socket.inet_aton(src[0]), socket.inet_aton(dst[0]))
        ip = ip[:10] + struct.pack("!H", checksum(ip)) + ip[12:]
        while True:
            try:
                self.sock.sendto(ip + udp, (dst[0], 0))
                self.sent += 1
                return
            except (BlockingIOError, OSError):
                time.sleep(0.001)


def packet(pid, kind, payload=b"", sequence=0):
    return struct.pack(">IHH", pid, sequence, (kind << 13) | (8 + len(payload))) + payload


def random_packet(rng, room):
    kind = rng.choice((0, 1, 2, 2, 3, 3, 3, rng.randrange(8)))
    pid = rng.choice(IDS) if rng.random() < 0.7 else rng.getrandbits(32)
    if kind == 2 and rng.random() < 0.3:
        pid = 0xA1C48B37
    if pid == 0xA1C48B37:
        size = 8
    elif kind == 0:
        size = 4
    else:
        size = rng.randrange(0, min(room - 8, 200) + 1)
    size = min(size, room - 8)
    return packet(pid, kind, rng.randbytes(size), rng.getrandbits(16))


def random_datagram(rng):
    out = b""
    for _ in range(rng.randrange(1, 9)):
        room = 1100 - len(out)
        if room < 16:
            break
        out += random_packet(rng, room)
    return out


def main():
    args = sys.argv[1:]
    if args == ["check"]:
        try:
            Raw()
        except OSError:
            sys.exit(1)
        return
    if len(args) >= 3 and args[0] == "handshake":
        src, dst = args[1], args[2]
        count = int(args[3]) if len(args) > 3 else 1
        interval = float(args[4]) if len(args) > 4 else 2.0
        a, b = (src, bound_port(src)), (dst, bound_port(dst))
        raw = Raw()
        for i in range(count):
            hs = struct.pack("<BBHHH", 0, 0, random.randint(1, 65535), random.randint(1, 65535), 0)
            raw.send(a, b, packet(0xA1C48B37, 2, hs))
            if i + 1 < count:
                time.sleep(interval)
        print("sent %d" % raw.sent, flush=True)
        return
    if len(args) in (4, 5) and args[0] == "burst":
        a, b = (args[1], bound_port(args[1])), (args[2], bound_port(args[2]))
        rng = random.Random(int(args[4]) if len(args) > 4 else None)
        raw = Raw()
        for _ in range(int(args[3])):
            raw.send(a, b, random_datagram(rng))
            raw.send(b, a, random_datagram(rng))
        print("sent %d" % raw.sent, flush=True)
        return
    sys.exit(__doc__)


if __name__ == "__main__":
    main()
