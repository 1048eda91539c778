#!/usr/bin/env python3
"""A peer of the store stand-in, written in Python against its documented
folder layout and datagram header.

  store_peer.py FOLDER silent NAME SECONDS
      Signs NAME in (a user record and an address record with a fresh
      heartbeat), prints "ready", then reads and ignores every datagram.
  store_peer.py FOLDER forge VICTIM TARGET SECONDS
      Sends datagrams to TARGET claiming to come from VICTIM: with a wrong
      token, with VICTIM's token from another port, and a handshake with other
      initial sequences; prints "sent N" at the end.
"""
import fcntl
import os
import random
import socket
import struct
import sys

sys.dont_write_bytecode = True  # no cache files beside the tests
from store_records import read_record  # noqa: E402
import time

BASE = 0x0110000100000000


class StoreLock:
    """The folder's lock as the engine takes it: an exclusive flock on
    store.lock (opened read-write, made 0600 when missing), held while records
    are read and written."""

    def __init__(self, folder):
        self.path = os.path.join(folder, "store.lock")

    def __enter__(self):
        self.fd = os.open(self.path, os.O_RDWR | os.O_CREAT | os.O_CLOEXEC, 0o600)
        fcntl.flock(self.fd, fcntl.LOCK_EX)
        return self

    def __exit__(self, *exc):
        fcntl.flock(self.fd, fcntl.LOCK_UN)
        os.close(self.fd)


def write_locked(path, record):
    """Writes a record beside its old one and renames it over; the caller
    holds the folder's lock."""
    temp = path + ".tmp-py%d" % os.getpid()
    with open(temp, "w", encoding="utf-8") as f:
        for key in sorted(record):
            f.write("%s=%s\n" % (key, record[key]))
    os.rename(temp, path)


def write_record(folder, path, record):
    with StoreLock(folder):
        write_locked(path, record)


def parse_user_id(text):
    """A store user's id (universe, type and instance of an individual
    account, a non-zero account number), or None."""
    try:
        uid = int(text, 0)
    except (TypeError, ValueError):
        return None
    return uid if uid >> 32 == BASE >> 32 and uid & 0xFFFFFFFF else None


def user_id(folder, name):
    """The user's id as the engine gives it at sign-in: the one on record,
    else one past the highest account number given so far, all under the
    folder's lock so that two users signing in at once never share one."""
    users = os.path.join(folder, "users")
    own = os.path.join(users, name + ".user")
    with StoreLock(folder):
        try:
            record = read_record(own)
        except FileNotFoundError:
            record = {}
        uid = parse_user_id(record.get("id"))
        if record.get("name") == name and uid:
            return uid
        highest = 0
        for entry in os.listdir(users):
            if entry.startswith(".") or not entry.endswith(".user"):
                continue
            try:
                other = parse_user_id(read_record(os.path.join(users, entry)).get("id"))
            except (OSError, UnicodeDecodeError):
                continue
            if other:
                highest = max(highest, other & 0xFFFFFFFF)
        if highest == 0xFFFFFFFF:
            sys.exit("no user id is left")
        uid = BASE + highest + 1
        write_locked(own, {"name": name, "id": "0x%016x" % uid})
        return uid


def header(sender, token):
    return b"VSP1" + struct.pack("<IQQ", 0, sender, token)


def silent(folder, name, seconds):
    os.makedirs(os.path.join(folder, "users"), mode=0o700, exist_ok=True)
    uid = user_id(folder, name)
    sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    sock.bind(("127.0.0.1", 0))
    sock.settimeout(0.2)
    entry = os.path.join(folder, "users", name + ".p2p")
    token = random.getrandbits(64)
    end = time.time() + seconds

    def file_address():
        write_record(folder, entry, {"addr": "127.0.0.1", "port": str(sock.getsockname()[1]),
                                     "token": "0x%016x" % token, "heartbeat": str(int(time.time() * 1000)),
                                     "id": "0x%016x" % uid, "pid": str(os.getpid())})

    # Ready once the address is filed: a peer that sends before it would fail
    # at once.
    file_address()
    print("ready", flush=True)
    while time.time() < end:
        file_address()
        try:
            sock.recv(2048)
        except socket.timeout:
            pass
    os.unlink(entry)


def forge(folder, victim, target, seconds):
    users = os.path.join(folder, "users")
    v = read_record(os.path.join(users, victim + ".p2p"))
    t = read_record(os.path.join(users, target + ".p2p"))
    sender, token = int(v["id"], 0), int(v["token"], 0)
    to = (t["addr"], int(t["port"]))
    sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    sock.bind((v["addr"], 0))  # the victim's address, another port
    ping = struct.pack(">IHH", 0xDF7F7ED9, 0, 12) + struct.pack("<I", 1)
    # A handshake with initial sequences the connection never had: taken, it
    # would fail the link.
    handshake = struct.pack(">IHH", 0xA1C48B37, 0, 0x4010) + struct.pack("<BBHHH", 0, 0, 999, 999, 0)
    sent = 0
    end = time.time() + seconds
    while time.time() < end:
        for datagram in (header(sender, token ^ 0x5555) + ping,   # wrong token
                         header(sender, token) + ping,            # right token, other port
                         header(sender, token) + handshake):      # other sequences
            sock.sendto(datagram, to)
            sent += 1
        time.sleep(0.1)
    print("sent", sent, flush=True)


def messages(folder, name, target):
    os.makedirs(os.path.join(folder, "users"), mode=0o700, exist_ok=True)
    uid = user_id(folder, name)
    t = read_record(os.path.join(folder, "users", target + ".p2p"))
    sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    sock.bind(("127.0.0.1", 0))
    token = random.getrandbits(64)
    write_record(folder, os.path.join(folder, "users", name + ".p2p"),
                 {"addr": "127.0.0.1", "port": str(sock.getsockname()[1]), "token": "0x%016x" % token,
                  "heartbeat": str(int(time.time() * 1000)), "id": "0x%016x" % uid, "pid": str(os.getpid())})
    ticket = bytes(i % 251 + 1 for i in range(1024))
    name64 = bytes(ord("a") + i % 26 for i in range(64))
    packets = [struct.pack("<HH", 0, 4),
               struct.pack("<HH", 0, 5),
               struct.pack("<HH", 4, 4),
               struct.pack("<HH", 0, 3)[:3],
               struct.pack("<HH", 1, 1032) + ticket + struct.pack("<HH", 65535, 0),
               struct.pack("<HH", 2, 72) + name64 + bytes([1, 0, 0, 0])]
    for packet in packets:
        sock.sendto(header(uid, token) + packet, (t["addr"], int(t["port"])))
    print("sent %d from 0x%016x" % (len(packets), uid), flush=True)


def main():
    folder, mode = sys.argv[1], sys.argv[2]
    if mode == "silent":
        silent(folder, sys.argv[3], float(sys.argv[4]))
    elif mode == "forge":
        forge(folder, sys.argv[3], sys.argv[4], float(sys.argv[5]))
    elif mode == "messages":
        messages(folder, sys.argv[3], sys.argv[4])
    else:
        sys.exit("unknown mode " + mode)


if __name__ == "__main__":
    main()
