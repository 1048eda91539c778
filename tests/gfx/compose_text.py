#!/usr/bin/env python3
"""The expected image of text in a BMFont (binary v3) font, composed
independently of the engine: every glyph's page rectangle placed at its offset
(offsets and advances in quarter pixels), its shadow first (2 pixels right and
down, colour 0x8F1F1F1F), blended as the font's material says (colour: ONE,
ONE_MINUS_SRC_COLOR) over black or over a picture. The text is placed in the
1920x1080 drawing space, which is stretched over the image: each pixel whose
centre lies in a glyph's quad samples the page bilinearly (the material filters
linearly, wrapping) at the matching point, so a frame of 1920x1088 rows shows
the glyphs as the device stretches them. Writes RGB as a binary PPM.

Usage: compose_text.py FONT.fnt PAGE.dds WIDTH HEIGHT X Y TEXT OUT.ppm [BACKGROUND]
(TEXT may hold "\\n" for a new line; BACKGROUND is any picture ImageMagick
reads, WIDTH x HEIGHT.) Other scripts import `Font` and `draw_text`."""
import math
import os
import struct
import subprocess
import sys

SPACE_W, SPACE_H = 1920.0, 1080.0  # the drawing space the text is placed in
SHADOW_OFFSET = 2
SHADOW_GREY = 0x1F / 255.0


class Font:
    """Glyph records by character code, line height and the page's coverage."""

    def __init__(self, fnt, dds=None):
        """`dds` defaults to the page the font's pages block names, beside it."""
        data = open(fnt, "rb").read()
        if data[:4] != b"BMF\x03":
            raise ValueError("%s is not a BMFont binary version 3 file" % fnt)
        self.chars, self.line_height, pos = {}, 0, 4
        while pos + 5 <= len(data):
            kind, size = struct.unpack_from("<BI", data, pos)
            body = data[pos + 5:pos + 5 + size]
            if kind == 2:
                self.line_height = struct.unpack_from("<H", body, 0)[0]
            elif kind == 3 and dds is None:
                dds = os.path.join(os.path.dirname(fnt), body.split(b"\0")[0].decode())
            elif kind == 4:
                for i in range(size // 20):
                    rec = struct.unpack_from("<IHHHHhhhBB", body, i * 20)
                    self.chars[rec[0]] = rec[1:8]  # x, y, w, h, x offset, y offset, advance
            elif kind == 5 and size:
                raise ValueError("%s has kerning pairs, which this composer does not place" % fnt)
            pos += 5 + size
        page = open(dds, "rb").read()
        self.page_h, self.page_w = struct.unpack_from("<II", page, 12)
        # Bytes blue, green, red, alpha: the coverage is in every channel.
        self.coverage = page[128:128 + self.page_w * self.page_h * 4:4]

    def glyph(self, code):
        return self.chars.get(code, self.chars[0xFFFD])

    def texel(self, tx, ty):
        return self.coverage[(ty % self.page_h) * self.page_w + tx % self.page_w] / 255.0

    def sample(self, u, v):
        """Bilinear coverage at (u, v) in texels of the page."""
        fx, fy = u - 0.5, v - 0.5
        x0, y0 = math.floor(fx), math.floor(fy)
        ax, ay = fx - x0, fy - y0
        top = self.texel(x0, y0) * (1 - ax) + self.texel(x0 + 1, y0) * ax
        bottom = self.texel(x0, y0 + 1) * (1 - ax) + self.texel(x0 + 1, y0 + 1) * ax
        return top * (1 - ay) + bottom * ay


def covered(lo, size, scale):
    """Pixel indices whose centres, in drawing-space units, lie in [lo, lo + size)."""
    first = math.ceil(lo * scale - 0.5)
    last = math.ceil((lo + size) * scale - 0.5) - 1
    return range(first, last + 1)


def draw_text(rgb, width, height, font, x0, y0, text):
    """Draws `text` with its top left at (x0, y0) of the drawing space into
    `rgb` (a bytearray of width x height RGB pixels, changed in place)."""
    sx, sy = width / SPACE_W, height / SPACE_H
    touched = {}  # pixel offset: [r, g, b] in 0..1

    def quad(left, top, cx, cy, w, h, grey):
        for Y in covered(top, h, sy):
            if not 0 <= Y < height:
                continue
            v = cy + (Y + 0.5) / sy - top
            for X in covered(left, w, sx):
                if not 0 <= X < width:
                    continue
                c = grey * font.sample(cx + (X + 0.5) / sx - left, v)
                at = (Y * width + X) * 3
                px = touched.setdefault(at, [b / 255.0 for b in rgb[at:at + 3]])
                for k in range(3):
                    px[k] = c + px[k] * (1.0 - c)

    y = y0
    for line in text.split("\n"):
        x = x0
        for ch in line:
            cx, cy, w, h, xo, yo, adv = font.glyph(ord(ch))
            left, top = x + xo / 4.0, y + yo / 4.0
            quad(left + SHADOW_OFFSET, top + SHADOW_OFFSET, cx, cy, w, h, SHADOW_GREY)
            quad(left, top, cx, cy, w, h, 1.0)
            x += adv / 4.0
        y += font.line_height
    for at, px in touched.items():
        rgb[at:at + 3] = bytes(min(255, int(v * 255 + 0.5)) for v in px)


def read_rgb(path, width, height):
    out = subprocess.run(["convert", path, "-depth", "8", "rgb:-"], check=True, capture_output=True).stdout
    if len(out) != width * height * 3:
        raise ValueError("%s is not %d x %d" % (path, width, height))
    return bytearray(out)


def main():
    fnt, dds, width, height, x0, y0, text, out = sys.argv[1:9]
    width, height, x0, y0 = int(width), int(height), float(x0), float(y0)
    rgb = read_rgb(sys.argv[9], width, height) if len(sys.argv) > 9 else bytearray(width * height * 3)
    draw_text(rgb, width, height, Font(fnt, dds), x0, y0, text.replace("\\n", "\n"))
    with open(out, "wb") as f:
        f.write(b"P6 %d %d 255\n" % (width, height))
        f.write(rgb)


if __name__ == "__main__":
    main()
