#!/usr/bin/env python3
"""The bicubic B-spline lookup table (h0, h1, g0, g1 per texel, 128 texels)
computed in single precision (every step rounded to a 32-bit float, which
for one operation on two such floats equals the single-precision result), each value converted to a 16-bit
float by truncation (exponent below the smallest normal, or a negative
number, gives 0). Writes four hexadecimal halves a line."""
import struct


def f(v):
    return struct.unpack("<f", struct.pack("<f", v))[0]

n = 128
step = f(f(1) / f(n - 1))
sixth = f(0.16666667)


def half(v):
    bits = struct.unpack("<I", struct.pack("<f", v))[0]
    if bits == 0:
        return 0
    e = ((bits >> 23) & 0xFF) - 112
    if e < 0:
        return 0
    e = min(e, 31)
    return ((bits >> 16) & 0x8000) | (e << 10) | ((bits >> 13) & 0x3FF)


x = f(0)
lines = []
for i in range(n):
    x2 = f(x * x)
    x3 = f(x2 * x)
    w0 = f(f(f(f(f(1) - f(f(3) * x)) + f(f(3) * x2)) - x3) * sixth)
    w1 = f(f(f(f(f(3) * x3) - f(f(6) * x2)) + f(4)) * sixth)
    w2 = f(f(f(f(f(f(-3) * x3) + f(f(3) * x2)) + f(f(3) * x)) + f(1)) * sixth)
    w3 = f(x3 * sixth)
    g0 = f(w0 + w1)
    g1 = f(w2 + w3)
    h0 = f(1.0 + float(x) - float(w1) / float(g0))
    h1 = f(1.0 - float(x) + float(w3) / float(g1))
    lines.append(" ".join("%04x" % half(v) for v in (h0, h1, g0, g1)))
    x = f(x + step)
print("\n".join(lines))
