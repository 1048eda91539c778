#!/usr/bin/env python3
"""The expected image of a line of text in a BMFont (binary v3) font, composed
independently of the engine: every glyph's page rectangle placed at its offset
(offsets and advances in quarter pixels), its shadow first (2 pixels right and
down, colour 0x8F1F1F1F), blended as the font's material says (colour: ONE,
ONE_MINUS_SRC_COLOR) over black. Writes RGB as a binary PPM.

Usage: compose_text.py FONT.fnt PAGE.dds WIDTH HEIGHT X Y TEXT OUT.ppm
(TEXT may hold "\\n" for a new line.)"""
import struct
import sys

fnt, dds, width, height, x0, y0, text, out = sys.argv[1:9]
width, height, x0, y0 = int(width), int(height), float(x0), float(y0)
text = text.replace("\\n", "\n")

data = open(fnt, "rb").read()
assert data[:4] == b"BMF\x03"
chars, line_height, pos = {}, 0, 4
while pos + 5 <= len(data):
    kind, size = struct.unpack_from("<BI", data, pos)
    body = data[pos + 5:pos + 5 + size]
    if kind == 2:
        line_height = struct.unpack_from("<H", body, 0)[0]
    elif kind == 4:
        for i in range(size // 20):
            rec = struct.unpack_from("<IHHHHhhhBB", body, i * 20)
            chars[rec[0]] = rec[1:8]
    pos += 5 + size

page = open(dds, "rb").read()
ph, pw = struct.unpack_from("<II", page, 12)
texels = page[128:]


def coverage(px, py):
    # Bytes blue, green, red, alpha: the coverage is in every channel.
    return texels[(py * pw + px) * 4] / 255.0


image = {}  # the pixels text touches: [r, g, b] in 0..1


def quad(left, top, cx, cy, w, h, colour):
    r, g, b = colour
    for j in range(h):
        for i in range(w):
            X, Y = int(left) + i, int(top) + j
            if not (0 <= X < width and 0 <= Y < height):
                continue
            c = coverage(cx + i, cy + j)
            px = image.setdefault(Y * width + X, [0.0, 0.0, 0.0])
            for k, v in enumerate((r * c, g * c, b * c)):
                px[k] = v + px[k] * (1.0 - v)


y = y0
for line in text.split("\n"):
    x = x0
    for ch in line:
        cx, cy, w, h, xo, yo, adv = chars.get(ord(ch), chars[0xFFFD])
        left, top = x + xo / 4.0, y + yo / 4.0
        quad(left + 2, top + 2, cx, cy, w, h, (31 / 255.0,) * 3)
        quad(left, top, cx, cy, w, h, (1.0, 1.0, 1.0))
        x += adv / 4.0
    y += line_height

rgb = bytearray(width * height * 3)
for at, px in image.items():
    rgb[at * 3:at * 3 + 3] = bytes(min(255, int(v * 255 + 0.5)) for v in px)
with open(out, "wb") as f:
    f.write(b"P6 %d %d 255\n" % (width, height))
    f.write(rgb)
