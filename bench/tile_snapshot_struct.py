#!/usr/bin/env python3
"""Python's struct on the records of bench/tile_snapshot.cpp's 500 x 300 world:
MB/s of packing the snapshot record by record, and of unpacking it into lists
of objects, water and gas, for comparison with bench_tile_snapshot."""
import struct
import time

W, H, GROUND, FLUID = 500, 300, 200, 40
PW = 2 * (W + 2)
KINDS = [3, 4, 5, 6, 12]


def records():
    objects, waters, gases = [], [], []
    n = 0
    for y in range(1, GROUND + 1):
        for x in range(1, W + 1):
            kind = 7 if n % 37 == 0 else KINDS[n % 5]
            objects.append((kind | (0x4F << 4), (2 * y) * PW + 2 * x))
            n += 1
    for y in range(2 * (GROUND + 1), 2 * (GROUND + 1 + FLUID)):
        for x in range(2, 2 * (W + 1)):
            waters.append((15, y * PW + x))
    for y in range(2 * (GROUND + 1 + FLUID), 2 * (GROUND + 1 + 2 * FLUID)):
        for x in range(2, 2 * (W + 1)):
            gases.append((1 + (x + y) % 200, y * PW + x))
    return objects, waters, gases


def pack(objects, waters, gases):
    parts = [struct.pack(">hhifiiii", W, H, 1, 0.0, 0, len(objects), len(waters), len(gases))]
    for flags, index in objects:
        parts.append(struct.pack(">Q", (flags << 32) | index))
    for amount, index in waters:
        parts.append(struct.pack(">I", (amount << 28) | (index & 0x0FFFFFFF)))
    for level, index in gases:
        parts.append(struct.pack(">I", (level << 24) | (index & 0xFFFFFF)))
    return b"".join(parts)


def unpack(data):
    w, h, seed, ground, total, n, m, g = struct.unpack_from(">hhifiiii", data, 0)
    pw = 2 * (w + 2)
    at = 28
    objects, waters, gases = [], [], []
    for _ in range(n):
        (r,) = struct.unpack_from(">Q", data, at)
        at += 8
        index = r & 0xFFFFFFFF
        objects.append((r >> 32, index % pw, index // pw))
    for _ in range(m):
        (r,) = struct.unpack_from(">I", data, at)
        at += 4
        index = r & 0x0FFFFFFF
        waters.append((r >> 28, index % pw, index // pw))
    for _ in range(g):
        (r,) = struct.unpack_from(">I", data, at)
        at += 4
        index = r & 0xFFFFFF
        gases.append((r >> 24, index % pw, index // pw))
    return objects, waters, gases


def best(fn, *args):
    times = []
    for _ in range(5):
        t = time.perf_counter()
        result = fn(*args)
        times.append(time.perf_counter() - t)
    return min(times), result


lists = records()
t_pack, data = best(pack, *lists)
t_unpack, _ = best(unpack, data)
mb = len(data) / 1e6
print("snapshot %d bytes" % len(data))
print("pack   %.1f ms  %.1f MB/s" % (t_pack * 1e3, mb / t_pack))
print("unpack %.1f ms  %.1f MB/s" % (t_unpack * 1e3, mb / t_unpack))
