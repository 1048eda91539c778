#!/usr/bin/env python3
"""The stick response curve in single precision, written apart from the engine.

For each x given on the command line prints x and the result's float32 bits in
hex. Every operation is rounded to float32 (a product or sum of two float32
values is exact in double precision, so rounding it once is float32 arithmetic).
"""
import struct
import sys


def f32(x):
    return struct.unpack('<f', struct.pack('<f', x))[0]


def mul(a, b):
    return f32(a * b)


def add(a, b):
    return f32(a + b)


def sub(a, b):
    return f32(a - b)


def div(a, b):
    return f32(a / b)


def hermite(p0, p1, m0, m1, u):
    u2 = mul(u, u)
    u3 = mul(u2, u)
    h00 = add(sub(mul(2.0, u3), mul(3.0, u2)), 1.0)
    h01 = add(mul(-2.0, u3), mul(3.0, u2))
    h10 = add(sub(u3, mul(2.0, u2)), u)
    h11 = sub(u3, u2)
    return add(add(add(mul(h00, p0), mul(h01, p1)), mul(h10, m0)), mul(h11, m1))


def response(x):
    x = f32(x)
    s = -1.0 if x < 0 else 1.0
    a = abs(x)
    if a < f32(0.6):
        r = hermite(0.0, f32(0.3), f32(1.3), f32(0.2), div(a, f32(0.6)))
    elif a < 1.0:
        r = hermite(f32(0.3), 1.0, f32(0.2), f32(1.8), div(sub(a, f32(0.6)), sub(1.0, f32(0.6))))
    else:
        r = 1.0
    return f32(r * s)


for arg in sys.argv[1:]:
    print('%s %08x' % (arg, struct.unpack('<I', struct.pack('<f', response(float(arg))))[0]))
