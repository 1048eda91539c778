#!/usr/bin/env python3
"""The font of the text tests and the numbers expected of it, worked out here
independently of the engine.

  text_font.py make DIR       writes DIR/data-win32/Fonts/Test.fnt (BMFont
                              binary v3, font size 32, written with struct) and
                              its page Test.dds, 64x64 white (ImageMagick)
  text_font.py expected       the output expected of text_layout.gm
  text_font.py draw SCENE     ImageMagick -draw arguments of a scene of the
                              rendering test over a 320x180 picture (y up)

Offsets, advances, kerning, line height and base are quarter units; widths and
heights whole units. A font info named Test_N has scale N x 8 / 32.
"""
import math
import os
import struct
import subprocess
import sys

FONT_SIZE = 32
LINE_HEIGHT = 48  # quarter units: 12 at scale 1
BASE = 40         # 10 at scale 1
# code: (x, y, width, height, x offset, y offset, x advance)
GLYPHS = {
    ord("#"): (0, 0, 6, 10, 0, 8, 32),
    ord(" "): (8, 0, 0, 0, 0, 0, 16),
    ord("-"): (10, 0, 4, 2, 4, 24, 24),
    ord("A"): (16, 0, 6, 10, 4, 8, 32),
    ord("B"): (24, 0, 5, 10, 0, 8, 28),
    ord("W"): (32, 0, 10, 10, 0, 8, 48),
    ord("i"): (44, 0, 2, 8, 4, 16, 16),
}
FALLBACK = ord("#")
KERNING = {(ord("W"), ord("A")): -8}


def block(kind, payload):
    return struct.pack("<BI", kind, len(payload)) + payload


def make(folder):
    fonts = os.path.join(folder, "data-win32", "Fonts")
    os.makedirs(fonts, exist_ok=True)
    info = struct.pack("<hBBHBBBBBBBB", FONT_SIZE, 0, 0, 100, 1, 0, 0, 0, 0, 1, 1, 0) + b"Test\0"
    common = struct.pack("<HHHHHBBBBB", LINE_HEIGHT, BASE, 64, 64, 1, 0, 0, 0, 0, 0)
    chars = b"".join(struct.pack("<IHHHHhhhBB", code, *g, 0, 15) for code, g in sorted(GLYPHS.items()))
    kerning = b"".join(struct.pack("<IIh", a, b, k) for (a, b), k in KERNING.items())
    data = (b"BMF\x03" + block(1, info) + block(2, common) + block(3, b"Test.dds\0") + block(4, chars) +
            block(5, kerning))
    with open(os.path.join(fonts, "Test.fnt"), "wb") as f:
        f.write(data)
    subprocess.run(["convert", "-size", "64x64", "xc:white", "-alpha", "on", "-define", "dds:compression=none",
                    os.path.join(fonts, "Test.dds")], check=True)


def glyph(c):
    return GLYPHS.get(ord(c), GLYPHS[FALLBACK])


def code_of(c):
    return ord(c) if ord(c) in GLYPHS else FALLBACK


def kern(a, b):
    return KERNING.get((code_of(a), code_of(b)), 0) * 0.25


class Font:
    def __init__(self, size, global_scale=1.0):
        self.scale = size * 8.0 / FONT_SIZE * global_scale
        self.line_height = LINE_HEIGHT // 4
        self.base = BASE // 4

    def advance(self):
        return int(self.line_height * self.scale)

    def measure(self, text, line_advance=-1, stop=False):
        adv = self.advance() if line_advance < 0 else line_advance
        widest, line, lines, prev = 0.0, 0.0, 1, None
        for c in text:
            if c == "\n":
                if stop:
                    break
                widest, line, lines = max(widest, line), 0.0, lines + 1
                continue
            if prev is not None:
                line += kern(prev, c)
            line += glyph(c)[6] * 0.25
            prev = c
        return max(widest, line) * self.scale, float(adv * lines)

    def word_wrap(self, width, text, keep, breaks, flags):
        if not width >= 1e-6:
            return []
        lines, n, s, b, in_line, allowed, i = [], len(text), 0, -1, False, False, 0
        while True:
            at_end = i >= n
            if not in_line:
                if at_end:
                    return lines
                if text[i] == "\n":
                    lines.append("")
                    i += 1
                    continue
            elif at_end or text[i] == "\n":
                lines.append(text[s:i])
                in_line = False
                i += 1
                continue
            measured = 0.0
            if in_line:
                measured = self.measure(text[s:i + 1], 0, True)[0]
                if measured > width:
                    if b == -1:
                        b = i - 1
                    lines.append(text[s:b + 1])
                    in_line = False
                    i = b + 1
                    continue
            c = text[i]
            if c == " " and not flags & 1:
                if in_line and allowed:
                    b, allowed = i - 1, False
                i += 1
                continue
            if not in_line:
                in_line, s, b = True, i, -1
            if flags & 2 or measured > width * 0.5:
                alone = (i == 0 or text[i - 1] != c) and (i + 1 >= n or text[i + 1] != c)
                if alone and c in breaks:
                    b = i
                allowed = c not in keep
            i += 1

    def glyph_rects(self, text, x, y, align=1, line_space=-1, text_scale=1.0):
        """Screen rectangles (x0, y0, x1, y1), y up, of the glyphs of a text at (x, y)."""
        def start(rest):
            w = self.measure(rest, line_space, True)[0]
            h = align & 6
            return -w / 2 if h == 2 else -w if h == 4 else 0.0
        L = self.advance()
        v = align & 0x70
        top = (self.measure(text, line_space)[1] - L if v == 0x10 else
               self.measure(text, line_space)[1] * 0.5 - L if v == 0x20 else -L)
        if align & 0x40:
            top += int(self.base * self.scale)
        s = self.scale * text_scale
        advance = L * text_scale if line_space < 0 else line_space
        px, py, prev, rects = start(text) * text_scale, top * text_scale, None, []
        for i, c in enumerate(text):
            if c == "\n":
                py -= advance
                px = start(text[i + 1:]) * text_scale
                continue
            g = glyph(c)
            if prev is not None:
                px += kern(prev, c) * s
            gx = px + g[4] * 0.25 * s
            gy = py + ((LINE_HEIGHT - g[5]) * 0.25 - g[3]) * s
            if g[2] and g[3]:
                rects.append((x + gx, y + gy, x + gx + g[2] * s, y + gy + g[3] * s))
            px += g[6] * 0.25 * s
            prev = c
        return rects


def vec(w, h):
    """A vector as the script machine prints it."""
    return "<%f,%f,%f>" % (w, h, 0.0)


# The cases of text_layout.gm, in its order.
SIZES = [("", -1), ("AB", -1), ("AB\nA", -1), ("W\nA", -1), ("WA", -1), ("AB\nA", 20), ("?", -1)]
WRAPS = [
    ("half rule, first word wide", 20, "AB AB", "", "", 0),
    ("half rule, first word narrow", 30, "A BBBBB", "", "", 0),
    ("no half pos", 30, "A BBBBB", "", "", 2),
    ("leading spaces dropped", 40, "  AB", "", "", 0),
    ("no space break keeps them", 40, "  AB", "", "", 1),
    ("single break character", 25, "AB-BA", "", "-", 2),
    ("two equal break characters", 30, "AB--BA", "", "-", 2),
    ("keep set", 30, "A- BBBBB", "-", "", 2),
    ("newlines", 100, "A\n\nB", "", "", 0),
    ("width 0", 0, "AB AB", "", "", 0),
    ("glyph wider than the width", 5, "WWW", "", "", 0),
    ("flag kept into the next line", 16, "WiA BW", "", "", 0),
]


def expected():
    font = Font(4)
    out = []
    for text, adv in SIZES:
        w, h = font.measure(text, adv)
        out.append("size %s %d: %s" % (text.replace("\n", "|"), adv, vec(w, h)))
    out.append("font height %d, at 24: %d, global scale 1.5: %d" %
               (font.advance(), Font(24).advance(), Font(4, 1.5).advance()))
    for name, width, text, keep, breaks, flags in WRAPS:
        lines = font.word_wrap(width, text, keep, breaks, flags)
        out.append("%s: %d [%s]" % (name, len(lines), "|".join(lines)))
    # The text "AB\nWA" on a manager, then scaled by (2, 1), then set to "i".
    w, h = font.measure("AB\nWA")
    out.append("text size " + vec(w, h))
    pw, ph = font.measure("WA")
    out.append("scaled %s, part %s, past the end %s" % (vec(2 * w, h), vec(2 * pw, ph), vec(0, font.advance())))
    w, h = font.measure("i")
    out.append("params: i 4 %s %s" % (vec(5, 6), vec(2 * w, h)))
    out.append("NaN width: 0 lines")
    return "\n".join(out) + "\n"


# Rendering scenes: (text, x, y, align, shadow offset or None, colour), at
# Test_8 (scale 2) over black; shadows are grey.
SCENES = {
    # Five texts apart from each other: left, right-aligned on two lines,
    # centred both ways, at the bottom, on the base line.
    "alignments": [("AB", 40, 150, 1, None, "#ffffff"), ("AB\nWA", 280, 150, 4, None, "#ffffff"),
                   ("WiB", 160, 100, 2 | 32, None, "#ffffff"), ("A\nB", 60, 40, 16, None, "#ffffff"),
                   ("AiB", 200, 60, 64, None, "#ffffff")],
    "shadow": [("AB", 120, 120, 1, (4, -4), "#ffffff")],
    "vec0": [("AB", 40, 150, 1, None, "#ff8000"), ("AB", 120, 120, 1, None, "#0000ff")],
}


def rect_args(rects, colour):
    out = ["-fill '%s'" % colour]
    for x0, y0, x1, y1 in rects:
        # Pixel rows from the top of a 180-row picture.
        out.append("-draw 'rectangle %d,%d %d,%d'" % (math.floor(x0), 180 - y1, x1 - 1, 180 - y0 - 1))
    return " ".join(out)


def draw(scene):
    font = Font(8)
    args = []
    for text, x, y, align, shadow, colour in SCENES[scene]:
        rects = font.glyph_rects(text, x, y, align)
        if shadow:
            args.append(rect_args([(a + shadow[0], b + shadow[1], c + shadow[0], d + shadow[1])
                                   for a, b, c, d in rects], "#404040"))
        args.append(rect_args(rects, colour))
    return " ".join(args)


if __name__ == "__main__":
    verb = sys.argv[1]
    if verb == "make":
        make(sys.argv[2])
    elif verb == "expected":
        sys.stdout.write(expected())
    elif verb == "draw":
        print(draw(sys.argv[2]))
    else:
        sys.exit("usage: text_font.py make DIR | expected | draw SCENE")
