#!/usr/bin/python3
"""Reads the leaderboard records of a stand-in store folder on its own and
prints each board's entries best first: the user's name (from users/), the
score, the number of detail values, the details, and the name unpacked from
the values after them (the length, then four characters a value, first
character in the lowest byte). Also prints each user's files and statistics.

Usage: store_boards.py STORE_FOLDER"""
import os
import sys


def read_record(path):
    record = {}
    with open(path, encoding="utf-8") as f:
        for line in f:
            key, sep, value = line.rstrip("\n").partition("=")
            if sep:
                record[key] = value
    return record


def main():
    store = sys.argv[1]
    users = {}
    for name in os.listdir(os.path.join(store, "users")):
        if name.endswith(".user"):
            r = read_record(os.path.join(store, "users", name))
            users[int(r["id"], 16)] = r["name"]
    boards = os.path.join(store, "leaderboards")
    for board in sorted(os.listdir(boards)):
        r = read_record(os.path.join(boards, board))
        if r.get("app") != "1":
            continue
        print("board", r["name"])
        entries = []
        for key, value in r.items():
            if key.startswith("user."):
                user = int(key[5:], 16)
                score, sequence, ugc = value.split()
                details = [int(v) for v in r["details." + key[5:]].split()]
                entries.append((-int(score), int(sequence), user, details, ugc))
        for negative, _, user, details, ugc in sorted(entries):
            packed = details[3:]
            length = packed[0]
            text = b"".join((v & 0xFFFFFFFF).to_bytes(4, "little") for v in packed[1:])[:length]
            print("  %s %d values=%d details=%s name=%r padding=%s attached=%s" % (
                users[user], -negative, len(details), details[:3], text.decode("latin-1"),
                all(v == 0 for v in packed[1 + (length + 3) // 4:]), ugc != "-"))
    files = os.path.join(store, "files", "1")
    for user in sorted(os.listdir(files)) if os.path.isdir(files) else []:
        if user.endswith(".tmp"):
            continue
        for name in sorted(os.listdir(os.path.join(files, user))):
            with open(os.path.join(files, user, name), "rb") as f:
                print("file", users[int(user, 16)], name, f.read())
    stats = os.path.join(store, "stats", "1")
    for name in sorted(os.listdir(stats)) if os.path.isdir(stats) else []:
        r = read_record(os.path.join(stats, name))
        print("stats", users[int(name[:-len(".stats")], 16)], sorted(r.items()))


main()
