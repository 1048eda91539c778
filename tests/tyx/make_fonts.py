#!/usr/bin/env python3
"""Writes the font files of the font tests with struct, independently of the
engine's reader. Usage: make_fonts.py OUT_DIR

  bmfont.fnt     BMFont binary v3: info, common, an unknown block (type 9),
                 pages, chars and kerning pairs (one naming an unknown code)
  nofallback.fnt BMFont v3 whose chars have '#' but no U+FFFD
  table.fnt      the second form: 2 glyphs, a bad character-index entry
  far.fnt        BMFont v3 with codes far apart: 'A', U+FFFD, U+1F600, U+10FFFF
  far_cut.fnt    far.fnt, then a chars block claiming 2000 records of which
                 the file holds 12 bytes
"""
import os
import struct
import sys


def block(kind, payload):
    return struct.pack("<BI", kind, len(payload)) + payload


def char(code, x, y, w, h, xo, yo, adv):
    return struct.pack("<IHHHHhhhBB", code, x, y, w, h, xo, yo, adv, 0, 15)


def bmfont(chars, kerning=b"", extra=b""):
    info = struct.pack("<hBBHBBBBBBBB", 12, 0, 0, 100, 1, 0, 0, 0, 0, 1, 1, 0) + b"Test\0"
    common = struct.pack("<HHHHHBBBBB", 0, 11, 128, 64, 1, 0, 0, 0, 0, 0)
    data = b"BMF\x03" + block(1, info) + block(2, common) + extra + block(3, b"page.dds\0")
    data += block(4, b"".join(chars))
    if kerning:
        data += block(5, kerning)
    return data


out = sys.argv[1]
os.makedirs(out, exist_ok=True)

# Glyph indices follow the record order: 'A' 0, 'B' 1, 'x' 2, '#' 3, U+FFFD 4.
chars = [char(65, 0, 0, 8, 12, 4, 8, 40), char(66, 8, 0, 8, 12, 0, 0, 36),
         char(120, 16, 0, 6, 8, 0, 16, 32), char(35, 32, 0, 8, 12, 0, 0, 40),
         char(0xFFFD, 64, 32, 10, 10, -4, 2, 44)]
kerning = (struct.pack("<IIh", 66, 65, -8) + struct.pack("<IIh", 65, 66, 6) +
           struct.pack("<IIh", 65, 120, -2) + struct.pack("<IIh", 65, 0x4E00, 5))
unknown = block(9, b"\xff" * 7)
with open(os.path.join(out, "bmfont.fnt"), "wb") as f:
    f.write(bmfont(chars, kerning, unknown))
with open(os.path.join(out, "nofallback.fnt"), "wb") as f:
    f.write(bmfont(chars[:4]))

# Glyphs 0 'A', 1 U+FFFD, 2 U+1F600, 3 U+10FFFF. In far_cut.fnt a second
# chars block replaces them by one glyph ('B', its offsets and advance cut off).
far = [char(65, 0, 0, 8, 12, 4, 8, 40), char(0xFFFD, 8, 0, 8, 12, 0, 0, 36),
       char(0x1F600, 16, 0, 8, 12, 0, 0, 44), char(0x10FFFF, 24, 0, 8, 12, 0, 0, 48)]
with open(os.path.join(out, "far.fnt"), "wb") as f:
    f.write(bmfont(far))
with open(os.path.join(out, "far_cut.fnt"), "wb") as f:
    f.write(bmfont(far) + struct.pack("<BI", 4, 20 * 2000) + char(66, 1, 2, 3, 4, 5, 6, 7)[:12])

# Second form: 12 header bytes, two floats (line height 20.75), 12 bytes,
# n = 3 (four index entries), g = 2, then seven floats a glyph.
index = struct.pack("<4H", 1, 0, 7, 1)
glyphs = struct.pack("<7f", 0.0, 0.0, 0.5, 0.5, 1.5, 9.0, 6.2) + struct.pack("<7f", 0.5, 0.0, 0.5, 0.5, 0.0, 8.0, 7.0)
table = struct.pack("<3I", 1, 2, 3) + struct.pack("<2f", 16.0, 20.75) + struct.pack("<3I", 0, 0, 0)
table += struct.pack("<2I", 3, 2) + index + glyphs
with open(os.path.join(out, "table.fnt"), "wb") as f:
    f.write(table)
