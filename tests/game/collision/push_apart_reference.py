#!/usr/bin/env python3
"""The push-apart of two bodies in single precision, written apart from the engine.

Arguments: cases of 13 values each: the noise seed, then for bodies P and Q
their position, velocity and force (x y each, hex floats). Prints, per case,
P's and Q's force and velocity after one push-apart as hex float32 bit
patterns: "fx fy vx vy" per body.
"""
import math
import struct
import sys


def f32(x):
    return struct.unpack('<f', struct.pack('<f', x))[0]


def bits(x):
    return '%08x' % struct.unpack('<I', struct.pack('<f', x))[0]


seed = 0


def noise():
    # The process-wide integer noise: the seed advances by one per draw.
    global seed
    seed = (seed + 1) & 0xFFFFFFFF
    a = seed
    a = (a ^ (a << 13)) & 0xFFFFFFFF
    v = (a * ((a * a * 15731 + 789221) & 0xFFFFFFFF) - 771171059) & 0x7FFFFFFF
    return f32(1.0 - f32(v) / 1073741824.0)


def jitter():
    while True:
        x = noise()
        y = noise()
        ll = f32(f32(x * x) + f32(y * y))
        if 1e-6 <= ll <= 1.0:
            length = f32(math.sqrt(ll))
            return f32(f32(x / length) * f32(0.005)), f32(f32(y / length) * f32(0.005))


def push_apart(v):
    p = {'pos': v[0:2], 'vel': v[2:4], 'force': v[4:6]}
    q = {'pos': v[6:8], 'vel': v[8:10], 'force': v[10:12]}
    dx = f32(p['pos'][0] - q['pos'][0])
    dy = f32(p['pos'][1] - q['pos'][1])
    ll = f32(f32(dx * dx) + f32(dy * dy))
    if ll > f32(1e-6):
        length = f32(math.sqrt(ll))
        dx, dy = f32(dx / length), f32(dy / length)
    push = f32(0.035)
    p['force'] = [f32(p['force'][0] + f32(dx * push)), f32(p['force'][1] + f32(dy * push))]
    q['force'] = [f32(q['force'][0] + f32(dx * -push)), f32(q['force'][1] + f32(dy * -push))]
    for b in (p, q):
        b['vel'] = [f32(c + f32(c * f32(-0.015))) for c in b['vel']]
    for b in (p, q):
        jx, jy = jitter()
        b['force'] = [f32(b['force'][0] + jx), f32(b['force'][1] + jy)]
    for b in (p, q):
        print(' '.join(bits(c) for c in b['force'] + b['vel']))


def main():
    global seed
    args = sys.argv[1:]
    for i in range(0, len(args), 13):
        seed = int(args[i]) & 0xFFFFFFFF
        push_apart([f32(float.fromhex(a)) for a in args[i + 1:i + 13]])


main()
