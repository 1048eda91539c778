#!/usr/bin/python3
"""The draws of tests/game/mp_safe_random.gm, computed independently: the
run-time generator (state = state * 214013 + 2531011 mod 2^32, each draw
(state >> 16) & 0x7FFF) seeded 0, MPSafe_RandInt(a, b) = lo + r mod (hi - lo)
and MPSafe_RandFloat(a, b) = lo + (r / 32767.0) * (hi - lo) rounded to a
float, printed as the script machine prints them (six significant digits)."""
import struct

state = 0


def rand():
    global state
    state = (state * 214013 + 2531011) & 0xFFFFFFFF
    return (state >> 16) & 0x7FFF


def f32(x):
    return struct.unpack('<f', struct.pack('<f', x))[0]


def rand_int(a, b):
    lo, hi = min(a, b), max(a, b)
    return lo if lo == hi else lo + rand() % (hi - lo)


def rand_float(a, b):
    lo, hi = min(f32(a), f32(b)), max(f32(a), f32(b))
    return f32(lo + (rand() / 32767.0) * (hi - lo))


for _ in range(500):
    print(rand_int(2000, -1000))
    print('%g' % rand_float(-1.5, 2.5))  # as the script machine prints a float
