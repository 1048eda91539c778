#!/usr/bin/env python3
"""A hostile peer for netpeer, in Python with the standard library only, and a
run that checks the victim holds out.

  hostile_peer.py run NETPEER FOLDER ATTACK SECONDS [RATE]
      Starts two netpeer processes in FOLDER: the victim and a well-behaved
      peer that pings it (one round trip at a time) while ATTACK runs against
      the victim for SECONDS and for four seconds after. Samples the victim's
      resident memory. Prints "attack ATTACK sent N", "rss max=MB",
      "pings N max=MS" and, when the victim stayed within 256 MB, answered
      every ping in time, exited 0 and neither process printed a sanitizer
      report, "ok"; otherwise "fail REASON" (exit status 1). With RATE, the
      attack sends at most RATE datagrams a second (short runs on a busy
      machine); without it, as fast as it can.

Attacks (every datagram goes to 127.0.0.0/8 only, for at most SECONDS and at
most MAX_DATAGRAMS datagrams):
  acks     LAN peer: completes the handshake, then floods datagrams of 137
           header-only reliable packets with old sequence numbers, each of
           which asks for an acknowledgement.
  bigdata  LAN peer: completes the handshake, then sends big-data chunks over
           its reliable sequence (resending what is not acknowledged): each
           opening a new transfer of the largest sizes, transfers claiming
           more than a transfer may hold, transfers left half done, and
           transfers of zeros that inflate to the largest size, over and over.
  forged   store peer: datagrams to the victim's store socket from random
           sender ids and tokens, and from the well-behaved peer's id with a
           wrong token.
  reorder  LAN peer: completes the handshake, then sends 240 datagrams of 136
           header-only reliable packets, newest first, with a ping after the
           60th, and sends again whatever is not acknowledged, oldest first,
           until everything is (60 s at most). Prints "reorder acked N of M
           pong=MS" (the ping's round trip, -1 when never answered); nothing
           may be lost and the ping must be answered.
"""
import os
import random
import socket
import struct
import subprocess
import sys
import threading
import time
import zlib

sys.dont_write_bytecode = True  # no cache files beside the tests
from lan_peer import CLAIM_PORT, claim_block, endpoint, fnv1  # noqa: E402
from store_records import read_record  # noqa: E402

MAX_DATAGRAMS = 50_000_000
RSS_LIMIT_MB = 256
RATE = 0  # datagrams a second, 0 for no limit


def pace(start, sent):
    """Sleeps as long as the attack is ahead of RATE."""
    if RATE:
        ahead = sent / RATE - (time.time() - start)
        if ahead > 0:
            time.sleep(ahead)

ID_ACK = 0x3F311A86
ID_HANDSHAKE = 0xA1C48B37
ID_PING = 0xDF7F7ED9
ID_PONG = 0xFF7B3397
KIND_CONTROL, KIND_ACKS, KIND_UNRELIABLE, KIND_RELIABLE = 0, 1, 2, 3
BIG_ID = 0x0BADB16D  # no handler: delivered transfers are dropped
BIG_MAX = 16 << 20   # the largest transfer a peer takes


def chunk_id(platform):
    return fnv1(b"ChunkPacket_s", fnv1(platform))


def packet(pid, kind, payload=b"", sequence=0):
    return struct.pack(">IHH", pid, sequence, (kind << 13) | (8 + len(payload))) + payload


def loopback(address):
    if not address.startswith("127."):
        sys.exit("refusing to send to %s: loopback only" % address)


class RudpPeer:
    """The sending half of a reliable connection, enough to feed a peer."""

    def __init__(self, own, target):
        self.sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        self.sock.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        self.sock.bind(endpoint(own))
        self.sock.setblocking(False)
        self.to = endpoint(target)
        loopback(self.to[0])
        self.own = random.randint(1, 65535)
        self.peer = 0
        self.next = self.own
        self.unacked = {}  # sequence -> [packet bytes, last send]
        self.sent = 0
        self.last_ping = 0.0

    def send(self, datagram):
        try:
            self.sock.sendto(datagram, self.to)
            self.sent += 1
            return True
        except BlockingIOError:
            return False

    def receive(self, on_pong=None):
        """Reads what arrived: answers pings, notes the peer's handshake and
        acknowledgements (returned), and hands pongs to ON_PONG."""
        acked = []
        while True:
            try:
                data = self.sock.recv(2048)
            except BlockingIOError:
                return acked
            at = 0
            while len(data) - at >= 8:
                pid, _, kl = struct.unpack_from(">IHH", data, at)
                kind, length = kl >> 13, kl & 0x1FFF
                if length < 8 or at + length > len(data):
                    break
                body = data[at + 8:at + length]
                if kind == KIND_UNRELIABLE and pid == ID_HANDSHAKE and length == 16:
                    self.peer = struct.unpack_from("<H", body, 2)[0]
                elif kind == KIND_ACKS:
                    for (s,) in struct.iter_unpack("<H", body[:len(body) // 2 * 2]):
                        acked.append(s)
                        self.unacked.pop(s, None)
                elif kind == KIND_CONTROL and pid == ID_PING and length == 12:
                    self.send(packet(ID_PONG, KIND_CONTROL, body))
                elif kind == KIND_CONTROL and pid == ID_PONG and length == 12 and on_pong:
                    on_pong(body)
                at += length

    def tick(self):
        """Keeps the link alive and resends what was not acknowledged."""
        now = time.time()
        if now - self.last_ping >= 0.5:
            self.last_ping = now
            self.send(packet(ID_PING, KIND_CONTROL, struct.pack("<I", int(now * 1000) & 0xFFFFFFFF)))
        self.receive()
        for entry in list(self.unacked.values())[:200]:
            if now - entry[1] > 0.3:
                entry[1] = now
                self.send(entry[0])

    def handshake(self, limit=15.0):
        """Exchanges initial sequences; done once a first reliable packet is acknowledged."""
        end = time.time() + limit
        while not self.peer:
            if time.time() > end:
                sys.exit("no handshake from the victim")
            self.receive()
            time.sleep(0.01)
        probe = self.reliable(0x7E57AB1E, b"", track=False)
        while time.time() < end:
            hs = struct.pack("<BBHHH", 0, 0, self.own, self.peer, 0)
            self.send(packet(ID_HANDSHAKE, KIND_UNRELIABLE, hs))
            self.send(probe[1])
            time.sleep(0.2)
            if probe[0] in self.receive():
                return
        sys.exit("the victim never acknowledged")

    def reliable(self, pid, payload, track=True):
        self.next = (self.next + 1) & 0xFFFF
        p = packet(pid, KIND_RELIABLE, payload, self.next)
        if track:
            self.unacked[self.next] = [p, time.time()]
            self.send(p)
        return self.next, p


def attack_acks(own, target, seconds):
    peer = RudpPeer(own, target)
    peer.handshake()
    base = peer.next  # everything up to here was delivered: older numbers are old
    pool = [b"".join(packet(0x0A0A0A0A, KIND_RELIABLE, b"", (base - random.randint(0, 32000)) & 0xFFFF)
                     for _ in range(137)) for _ in range(512)]
    start = time.time()
    end = start + seconds
    while time.time() < end and peer.sent < MAX_DATAGRAMS:
        for datagram in pool:
            peer.send(datagram)
        peer.tick()
        pace(start, peer.sent)
    return peer.sent


REORDER_PROBLEM = None


def attack_reorder(own, target, seconds):
    global REORDER_PROBLEM
    peer = RudpPeer(own, target)
    peer.handshake()
    per, count = 136, 240
    first = peer.next + 1
    packets = {}
    for i in range(per * count):
        sequence, p = peer.reliable(0x0B0B0B0B, b"", track=False)
        packets[sequence] = p
    order = [(first + i) & 0xFFFF for i in range(per * count)]
    outstanding = set(order)
    datagrams = [b"".join(packets[q] for q in reversed(order[d * per:(d + 1) * per])) for d in range(count)]
    pong = [-1.0]
    ping_at = [0.0]
    stamp = 0x5EED5EED

    def on_pong(body):
        if body == struct.pack("<I", stamp) and pong[0] < 0:
            pong[0] = (time.time() - ping_at[0]) * 1000.0

    # Newest first, the ping after the 60th datagram.
    for d in range(count):
        peer.send(datagrams[count - 1 - d])
        if d == 59:
            ping_at[0] = time.time()
            peer.send(packet(ID_PING, KIND_CONTROL, struct.pack("<I", stamp)))
    end = time.time() + 60
    last_resend = 0.0
    while outstanding and time.time() < end:
        for q in peer.receive(on_pong):
            outstanding.discard(q)
        now = time.time()
        if now - last_resend > 0.25:
            last_resend = now
            if now - peer.last_ping >= 0.5:
                peer.last_ping = now
                peer.send(packet(ID_PING, KIND_CONTROL, struct.pack("<I", int(now * 1000) & 0xFFFFFFFF)))
            waiting = [q for q in order if q in outstanding][:per * 60]
            for at in range(0, len(waiting), per):
                peer.send(b"".join(packets[q] for q in waiting[at:at + per]))
        time.sleep(0.005)
    while pong[0] < 0 and time.time() < end:
        peer.receive(on_pong)
        time.sleep(0.005)
    total = per * count
    print("reorder acked %d of %d pong=%.0f" % (total - len(outstanding), total, pong[0]), flush=True)
    if outstanding:
        REORDER_PROBLEM = "%d reordered packets were never acknowledged" % len(outstanding)
    elif pong[0] < 0:
        REORDER_PROBLEM = "the ping behind the reordered datagrams was never answered"
    return peer.sent


def attack_bigdata(own, target, seconds):
    peer = RudpPeer(own, target)
    peer.handshake()
    cid = chunk_id(b"ormp2p")
    zeros = zlib.compress(bytes(BIG_MAX), 9)

    def chunk(value, total, inflated, data):
        return peer.reliable(cid, struct.pack("<IIII", BIG_ID, value, total, inflated) + data)

    value = 0
    start = time.time()
    end = start + seconds
    while time.time() < end and peer.sent < MAX_DATAGRAMS:
        # Eight chunks each opening a new transfer of the largest sizes, and
        # eight claiming more than a transfer may hold.
        for _ in range(8):
            value += 1
            chunk(value, BIG_MAX, BIG_MAX, os.urandom(1076))
            value += 1
            chunk(value, 64 << 20, 64 << 20, os.urandom(1076))
        # A transfer left half done.
        value += 1
        for i in range(0, 20000, 1076):
            chunk(value, 40000, 0, bytes(1076))
        # Zeros that inflate to the largest size, whole.
        value += 1
        for i in range(0, len(zeros), 1076):
            chunk(value, len(zeros), BIG_MAX, zeros[i:i + 1076])
        # Keep the unacknowledged window small, as a sender paced by its peer.
        pause = time.time() + 1.0
        while len(peer.unacked) > 500 and time.time() < pause:
            peer.tick()
            time.sleep(0.002)
        peer.tick()
        pace(start, peer.sent)
    return peer.sent


def attack_forged(folder, victim, friend, seconds):
    users = os.path.join(folder, "users")
    v = read_record(os.path.join(users, victim + ".p2p"))
    f = read_record(os.path.join(users, friend + ".p2p"))
    to = (v["addr"], int(v["port"]))
    loopback(to[0])
    sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    sock.bind(("127.0.0.1", 0))
    friend_id = int(f["id"], 0)
    ping = struct.pack(">IHH", ID_PING, 0, 12) + struct.pack("<I", 1)
    sent = 0
    start = time.time()
    end = start + seconds
    while time.time() < end and sent < MAX_DATAGRAMS:
        pace(start, sent)
        for i in range(256):
            sender = friend_id if i % 16 == 0 else random.getrandbits(64)
            datagram = b"VSP1" + struct.pack("<IQQ", 0, sender, random.getrandbits(64)) + ping
            try:
                sock.sendto(datagram, to)
                sent += 1
            except BlockingIOError:
                pass
    return sent


def rss_mb(pid):
    try:
        with open("/proc/%d/status" % pid) as f:
            for line in f:
                if line.startswith("VmRSS:"):
                    return int(line.split()[1]) / 1024.0
    except OSError:
        pass
    return 0.0


def wait_for(path, text, process, limit):
    end = time.time() + limit
    while time.time() < end:
        with open(path, errors="replace") as f:
            if text in f.read():
                return True
        if process.poll() is not None:
            return False
        time.sleep(0.02)
    return False


def run(netpeer, folder, attack, seconds, rate="0"):
    global RATE
    RATE = float(rate)
    seconds = float(seconds)
    os.makedirs(folder, exist_ok=True)
    env = dict(os.environ)
    # Under AddressSanitizer, freed blocks wait in its quarantine (256 MB by
    # default) before they are reused; that is not the victim's own memory.
    if "quarantine_size_mb" not in env.get("ASAN_OPTIONS", ""):
        env["ASAN_OPTIONS"] = ":".join(filter(None, [env.get("ASAN_OPTIONS", ""), "quarantine_size_mb=16"]))
    talk = int(seconds) + 4  # the well-behaved peer pings during the attack and after it
    lan = attack in ("acks", "bigdata", "reorder")
    if lan:
        # Addresses of this run's own, held until it ends.
        net, claim = claim_block()

        def player(i):
            return "%s%d:%d" % (net, i, CLAIM_PORT)

        with open(os.path.join(folder, "Config.xml"), "w") as c:
            c.write('<?xml version="1.0" encoding="UTF-8"?>\n<namespace Name="OrmNetService">\n')
            for i in (1, 2, 3):
                c.write('  <string Player%d="%s"/>\n' % (i, player(i)))
            c.write("</namespace>\n")
        env["VARROW_STORE_DIR"] = ""
        victim_args = ["ormPlayerNumber=Player1", "signin", "link:Player3", "link:Player2", "echo:%d" % (talk + 6)]
        friend_args = ["ormPlayerNumber=Player2", "signin", "link:Player1", "pings:%d" % talk]
        victim_env = friend_env = env
    else:
        store = os.path.join(folder, "store")
        env["VARROW_STORE_DIR"] = store
        victim_env = dict(env, VARROW_STORE_USER="vic")
        friend_env = dict(env, VARROW_STORE_USER="pal")
        victim_args = ["signin", "wait-user:pal", "connect:pal,20000", "echo:%d" % (talk + 6), "stats"]
        friend_args = ["signin", "wait-user:vic", "connect:vic,20000", "pings:%d" % talk]
    out = {name: os.path.join(folder, name) for name in ("victim", "friend")}
    procs = {}
    for name, args, e in (("victim", victim_args, victim_env), ("friend", friend_args, friend_env)):
        procs[name] = subprocess.Popen([netpeer] + args, cwd=folder, env=e, stdout=open(out[name], "w"),
                                       stderr=open(out[name] + ".err", "w"))
    try:
        ready = "linked Player1" if lan else "connected vic"
        if not wait_for(out["friend"], ready, procs["friend"], 30):
            return fail("the well-behaved peer did not connect", out)
        peak = [0.0]
        stop = threading.Event()

        def sample():
            while not stop.is_set():
                peak[0] = max(peak[0], rss_mb(procs["victim"].pid))
                time.sleep(0.1)

        sampler = threading.Thread(target=sample)
        sampler.start()
        if attack == "acks":
            sent = attack_acks(player(3), player(1), seconds)
        elif attack == "bigdata":
            sent = attack_bigdata(player(3), player(1), seconds)
        elif attack == "reorder":
            sent = attack_reorder(player(3), player(1), seconds)
        else:
            sent = attack_forged(store, "vic", "pal", seconds)
        print("attack %s sent %d" % (attack, sent), flush=True)
        friend = procs["friend"].wait(timeout=talk + 60)
        victim = procs["victim"].wait(timeout=60)
        stop.set()
        sampler.join()
    finally:
        for p in procs.values():
            if p.poll() is None:
                p.kill()
                p.wait()
    texts = {}
    for name in out:
        with open(out[name], errors="replace") as f, open(out[name] + ".err", errors="replace") as e:
            texts[name] = f.read() + e.read()
    print("rss max=%.1f" % peak[0], flush=True)
    pings = [line for line in texts["friend"].splitlines() if line.startswith("pings ")]
    print(pings[0] if pings else "pings none", flush=True)
    for name, text in texts.items():
        if "Sanitizer" in text or "runtime error:" in text:
            return fail("a sanitizer report from the " + name, out)
    if friend != 0 or not pings:
        return fail("the well-behaved peer's pings failed", out)
    if victim != 0:
        return fail("the victim exited with %d" % victim, out)
    if peak[0] >= RSS_LIMIT_MB:
        return fail("the victim grew to %.1f MB" % peak[0], out)
    if REORDER_PROBLEM:
        return fail(REORDER_PROBLEM, out)
    print("ok", flush=True)
    return 0


def fail(reason, out):
    print("fail " + reason, flush=True)
    for name, path in out.items():
        for suffix in ("", ".err"):
            try:
                with open(path + suffix, errors="replace") as f:
                    tail = f.read()[-2000:]
            except OSError:
                tail = ""
            print("--- %s%s\n%s" % (name, suffix, tail), flush=True)
    return 1


def main():
    if len(sys.argv) in (6, 7) and sys.argv[1] == "run":
        sys.exit(run(*sys.argv[2:]))
    sys.exit(__doc__)


if __name__ == "__main__":
    main()
