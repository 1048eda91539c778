#!/usr/bin/env python3
"""The cells a segment passes through, found with exact fractions.

Arguments: the grid's width, height and tile size, then any number of rays as
four hex floats each (x0 y0 x1 y1 in world units, float32 values). For each
ray prints one line: the cells "x,y" inside the grid whose interior the
segment crosses, in order along it (an empty line when there are none).
"""
import math
import sys
from fractions import Fraction


def cells(width, height, size, x0, y0, x1, y1):
    s = (Fraction(x0) / size, Fraction(y0) / size)
    e = (Fraction(x1) / size, Fraction(y1) / size)
    d = (e[0] - s[0], e[1] - s[1])
    # Every parameter where the segment meets a grid line, then the cells of
    # the pieces between them (pieces of length 0 lie on a corner: skipped).
    ts = {Fraction(0), Fraction(1)}
    for k in range(2):
        if d[k] == 0:
            continue
        lo, hi = sorted((s[k], e[k]))
        for line in range(math.ceil(lo), math.floor(hi) + 1):
            ts.add((line - s[k]) / d[k])
    ts = sorted(t for t in ts if 0 <= t <= 1)
    out = []
    for a, b in zip(ts, ts[1:]):
        if a == b:
            continue
        m = (a + b) / 2
        cx = math.floor(s[0] + d[0] * m)
        cy = math.floor(s[1] + d[1] * m)
        if 0 <= cx < width and 0 <= cy < height and (not out or out[-1] != (cx, cy)):
            out.append((cx, cy))
    return out


def main():
    width, height, size = int(sys.argv[1]), int(sys.argv[2]), Fraction(float.fromhex(sys.argv[3]))
    values = [float.fromhex(v) for v in sys.argv[4:]]
    for i in range(0, len(values), 4):
        print(' '.join('%d,%d' % c for c in cells(width, height, size, *values[i:i + 4])))


main()
