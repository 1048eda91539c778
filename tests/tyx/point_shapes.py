#!/usr/bin/env python3
"""The texels of the square and round point shapes, 32x32 with 4 levels, every
level filled: the square 255 inside and 35 on its one-texel border, the disc
clamp(r - d, 0, 1) * 255 truncated, r = (size - 1) / 2 and d the texel's
distance from the centre. Writes square then disc, level 0 first.
Usage: point_shapes.py OUT"""
import math
import sys

out = bytearray()
for shape in ("square", "disc"):
    for level in range(4):
        size = 32 >> level
        r = (size - 1) / 2
        for y in range(size):
            for x in range(size):
                if shape == "square":
                    edge = x in (0, size - 1) or y in (0, size - 1)
                    out.append(35 if edge else 255)
                else:
                    d = math.hypot(x - r, y - r)
                    out.append(int(min(max(r - d, 0.0), 1.0) * 255))
open(sys.argv[1], "wb").write(out)
