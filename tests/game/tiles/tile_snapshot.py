#!/usr/bin/env python3
"""Tile world snapshots made and read with struct alone, for the snapshot tests.

    tile_snapshot.py make FILE   writes the snapshot the loading test expects
    tile_snapshot.py list FILE   prints a snapshot's header and records, sorted
"""
import struct
import sys

# A 6 x 4 world: the physical grid is 2 x (6 + 2) = 16 tiles wide.
W, H, SEED, GROUND = 6, 4, 12345, 96.5
PW = 2 * (W + 2)


def flags(kind, attributes=0, variant=0):
    return kind | (attributes << 4) | (variant << 28)


def make(path):
    objects = [
        (flags(3, 0x400000, 5), 2 * PW + 2),   # soil, variant 5, plus the floppy bit
        (flags(6, 0, 2), 2 * PW + 4),          # stone beside it, variant 2
        (flags(7), 4 * PW + 6),                # a crystal: listed, not placed
        (flags(5, 0, 1), 3 * PW + 3),          # dense soil on a tile the soil covers: skipped
        (flags(1), 6 * PW + 6),                # a building: not a snapshot kind, skipped
        (flags(12, 0x400000, 0), 6 * PW + 10), # a diamond
        (flags(8, 0, 0), 8 * PW + 0),          # a spawner on the margin wall: skipped
    ]
    waters = [(9 << 28) | (6 * PW + 8), (15 << 28) | (6 * PW + 9)]
    gases = [(200 << 24) | (8 * PW + 10), (7 << 24) | (9 * PW + 11)]
    body = b"".join(struct.pack(">II", f, i) for f, i in objects)
    body += b"".join(struct.pack(">I", r) for r in waters + gases)
    total = 28 + len(body)
    with open(path, "wb") as f:
        f.write(struct.pack(">hhifiiii", W, H, SEED, GROUND, total, len(objects), len(waters), len(gases)) + body)


def listing(path):
    data = open(path, "rb").read()
    w, h, seed, ground, total, n, m, g = struct.unpack_from(">hhifiiii", data, 0)
    pw = 2 * (w + 2)
    lines = []
    at = 28
    for _ in range(n):
        f, i = struct.unpack_from(">II", data, at)
        at += 8
        lines.append("object kind %d attributes %06x variant %d at %d %d" % (f & 15, (f >> 4) & 0xFFFFFF, f >> 28,
                                                                              i % pw, i // pw))
    for _ in range(m):
        (r,) = struct.unpack_from(">I", data, at)
        at += 4
        i = r & 0x0FFFFFFF
        lines.append("water %d at %d %d" % (r >> 28, i % pw, i // pw))
    for _ in range(g):
        (r,) = struct.unpack_from(">I", data, at)
        at += 4
        i = r & 0xFFFFFF
        lines.append("gas %d at %d %d" % (r >> 24, i % pw, i // pw))
    print("world %d x %d seed %d ground %g size %d of %d" % (w, h, seed, ground, total, len(data)))
    for line in sorted(lines):
        print(line)


if __name__ == "__main__":
    if sys.argv[1] == "make":
        make(sys.argv[2])
    else:
        listing(sys.argv[2])
