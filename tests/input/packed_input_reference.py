#!/usr/bin/env python3
"""Reference packing of action states, written apart from the engine.

Prints, for the two layouts the tests use, the packed words as hex: the
lockstep table (51 digital actions, actions 37 and 38 over 0..1 in 4 bits, the
mouse bit: 162 bits) and the eight-direction list (the same 51 actions,
actions 35-42 over 0..1 in 4 bits, the mouse bit: 186 bits). The states are
the ones the C++ test sets: digital action number i (in table order) gets
pattern i % 5 of (pressed, down, released); analog action a gets value
(a % 7) / 6 in single precision; the mouse bit is 1.
"""
import struct

DIGITAL = [16, 17, 18, 19, 20, 22, 23, 24, 21, 25, 26, 27, 28, 29, 30, 31, 32, 34, 43, 44, 45, 46, 47,
           48, 49, 50, 51, 52, 54, 55, 56, 57, 58, 59, 60, 61, 62, 63, 64, 69, 73, 74, 75, 76, 77, 78,
           79, 80, 81, 82, 84]
PATTERNS = [(0, 0, 0), (1, 1, 0), (0, 1, 0), (0, 0, 1), (1, 1, 1)]


def f32(x):
    return struct.unpack('<f', struct.pack('<f', x))[0]


def analog_value(action):
    return f32(f32(action % 7) / f32(6.0))


def quantise(value, lo, hi, bits):
    m = (1 << bits) - 1
    ratio = f32(f32(value - lo) / f32(hi - lo))
    q = int(f32(ratio * f32(m)))  # truncation toward zero
    q = max(-m, min(m, q))
    return q & m


def pack(analog_actions):
    bits = []
    for i, _ in enumerate(DIGITAL):
        pressed, down, released = PATTERNS[i % 5]
        bits += [pressed, down, released]
    for a in analog_actions:
        q = quantise(analog_value(a), 0.0, 1.0, 4)
        bits += [(q >> b) & 1 for b in range(4)]
    count = len(bits)
    bits.append(1)
    words = [0] * ((len(bits) + 31) // 32)
    for n, b in enumerate(bits):
        words[n // 32] |= b << (n % 32)
    raw = struct.pack('<%dI' % len(words), *words)
    return count, struct.unpack('<%dI' % len(words), raw)


for name, analog in (('lockstep', [37, 38]), ('directions', list(range(35, 43)))):
    count, words = pack(analog)
    print(name, count, ' '.join('%08x' % w for w in words))
