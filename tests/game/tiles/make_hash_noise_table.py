#!/usr/bin/env python3
"""Writes hash_noise_table.inc: draws of the tile world's integer-hash random
source, computed here from its formula in numpy float32 arithmetic,
independently of the game, for the tile tests. Run from this folder with a
python3 that has numpy (Debian: python3-numpy)."""
import numpy as np

MASK = 0xFFFFFFFF


def wrap32(v):
    v &= MASK
    return v - (1 << 32) if v & 0x80000000 else v


def hash_value(seed):
    n = seed & MASK
    m = (n ^ (n << 13)) & MASK
    return ((m * ((m * m * 15731 + 789221) & MASK) - 771171059) & MASK) & 0x7FFFFFFF


def to_float(v):
    f = np.float32(1.0) - np.float32(v) / np.float32(1073741824.0)
    return (f + np.float32(1.0)) * np.float32(0.5)


def next_float(seed):
    seed = wrap32(seed + 1)
    return seed, to_float(hash_value(seed))


def next_int(seed, lo, hi):
    seed, r = next_float(seed)
    v = np.floor(r * np.float32(hi + 1 - lo) + np.float32(lo))
    return seed, int(min(max(int(v), lo), hi))


def bits(f):
    return int(np.array([f], dtype=np.float32).view(np.uint32)[0])


SEEDS = [0, 1, 7, 12345, -1, -12345, 2147483647, -2147483648, 0x1234567, 99991]
RANGES = [(0, 31), (1, 5), (0, 5), (0, 25295), (0, 606399), (-10, 10)]

with open("hash_noise_table.inc", "w") as out:
    out.write("// Made by make_hash_noise_table.py: {seed, four Next() float bits, then\n")
    out.write("// NextInt over each range of kHashNoiseRanges in turn, continuing the seed}.\n")
    out.write("static const int kHashNoiseRanges[][2] = {%s};\n" % ", ".join("{%d, %d}" % r for r in RANGES))
    out.write("struct HashNoiseRow { int seed; unsigned nextBits[4]; int ints[%d]; int finalSeed; };\n" % len(RANGES))
    out.write("static const HashNoiseRow kHashNoiseRows[] = {\n")
    for s0 in SEEDS:
        s = s0
        floats = []
        for _ in range(4):
            s, f = next_float(s)
            floats.append(bits(f))
        ints = []
        for lo, hi in RANGES:
            s, v = next_int(s, lo, hi)
            ints.append(v)
        out.write("    {%d, {%s}, {%s}, %d},\n" % (s0, ", ".join("0x%08Xu" % b for b in floats),
                                                ", ".join(str(v) for v in ints), s))
    out.write("};\n")
