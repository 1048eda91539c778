#!/usr/bin/env python3
"""The next mip level of a raw 8-bit image: each texel the mean of the 2x2
texels above it, rounded half up. Usage: box_filter.py IN OUT WIDTH HEIGHT CHANNELS"""
import sys

src, dst = sys.argv[1], sys.argv[2]
w, h, c = int(sys.argv[3]), int(sys.argv[4]), int(sys.argv[5])
data = open(src, "rb").read()
assert len(data) == w * h * c
out = bytearray()
for y in range(h // 2):
    row0 = (2 * y) * w * c
    row1 = (2 * y + 1) * w * c
    for x in range(w // 2):
        for k in range(c):
            i = 2 * x * c + k
            total = data[row0 + i] + data[row0 + i + c] + data[row1 + i] + data[row1 + i + c]
            out.append(int(total / 4 + 0.5))
open(dst, "wb").write(out)
