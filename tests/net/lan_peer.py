#!/usr/bin/env python3
"""A LAN peer in Python, from the protocol tables and the port rule.

  lan_peer.py port TEXT
      Prints the UDP port of the type-4 id TEXT: 50,000 plus a draw below
      1,000 from the engine's two multiply-with-carry streams seeded with the
      FNV-1 of the id's 40 bytes.
  lan_peer.py send-bad SELF TARGET ID [ROUNDS]
      From SELF's address and port to TARGET's: a datagram whose first packet
      declares a length of 4 (then an unreliable message of 16 bytes), and one
      holding an unreliable 12-byte message of id ID (hex) followed by a packet
      cut short. Prints "sent".
"""
import random
import socket
import struct
import time
import sys

# Loopback blocks of a test's own: see claim_block.
CLAIM_PORT = 32001


def fnv1(data, h=0x811C9DC5):
    for b in data:
        h = (h * 16777619) & 0xFFFFFFFF
        h ^= b
    return h


def port_for(text):
    raw = text.encode()[:32]
    ident = bytes([4, 0, 0, 0]) + raw + bytes(36 - len(raw))
    x = fnv1(ident)
    y = 0
    if y == 0 and x < 0x80000000:
        y = ~x & 0xFFFFFFFF
    x = (19599 * (x & 0xFFFF) + (x >> 16)) & 0xFFFFFFFF
    y = (31059 * (y & 0xFFFF) + (y >> 16)) & 0xFFFFFFFF
    value = ((x << 16) + (y & 0xFFFF)) & 0xFFFFFFFF
    return 50000 + value % 1000


def endpoint(text):
    address, _, port = text.partition(":")
    return address, int(port) if port else port_for(text)


def claim_block(hosts=8):
    """Loopback addresses 127.X.Y.1 to .HOSTS that no other test process of
    this machine uses while the returned socket is open, claimed as the C++
    tests claim theirs (nettest::LoopbackBlock in net_test_util.h): by binding
    127.X.Y.0 at CLAIM_PORT, which nothing but such a claim binds. Players on
    the block bind CLAIM_PORT too ("127.X.Y.n:CLAIM_PORT"): below the system's
    ephemeral ports and outside the port rule's 50000-50999, so no socket bound
    to every address can hold it. Returns ("127.X.Y.", the claim's socket),
    which the caller keeps open while it uses the block."""
    draw = random.SystemRandom()

    def bound(address):
        sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        try:
            sock.bind((address, CLAIM_PORT))
            return sock
        except OSError:
            sock.close()
            return None

    for _ in range(500):
        # 127.0-31.*.* is left to the tests' fixed addresses.
        prefix = "127.%d.%d." % (32 + draw.randrange(223), draw.randrange(256))
        claim = bound(prefix + "0")
        if claim is None:
            continue
        probes = [bound(prefix + str(n)) for n in range(1, hosts + 1)]
        for probe in probes:
            if probe is not None:
                probe.close()
        if all(probes):
            return prefix, claim
        claim.close()
    sys.exit("no loopback block is free")


def packet(pid, kind, length, payload):
    return struct.pack(">IHH", pid, 0, (kind << 13) | length) + payload


def send_bad(own, target, pid, rounds):
    sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    sock.bind(endpoint(own))
    to = endpoint(target)
    bad_first = struct.pack(">IHH", pid, 0, (2 << 13) | 4) + packet(pid, 2, 16, bytes(8))
    cut_short = packet(pid, 2, 12, b"okay") + struct.pack(">IHH", pid, 0, (2 << 13) | 100) + bytes(10)
    for i in range(rounds):
        if i:
            time.sleep(0.1)
        sock.sendto(bad_first, to)
        sock.sendto(cut_short, to)
    print("sent", flush=True)


def main():
    if sys.argv[1] == "port":
        print(port_for(sys.argv[2]))
    elif sys.argv[1] == "send-bad":
        send_bad(sys.argv[2], sys.argv[3], int(sys.argv[4], 16), int(sys.argv[5]) if len(sys.argv) > 5 else 1)
    else:
        sys.exit("unknown mode " + sys.argv[1])


if __name__ == "__main__":
    main()
