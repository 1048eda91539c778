#!/usr/bin/python3
"""Makes the engine data the game ships in game/ (there is no original data):

  Textures/White.dds            4x4 opaque white, 32-bit
  Fonts/Courier New_10.fnt      the debug font, BMFont binary version 3
  Fonts/Courier New_10.dds      its page: glyph coverage in all four channels
  data-win32/Fonts/DejaVuSans.fnt   the text font of the scripts' drawn texts:
                                ASCII, U+00A0 to U+00FF and U+FFFD
  data-win32/Fonts/DejaVuSans.dds   its page, 256x512: white, glyph coverage
                                in alpha
  data-win32/Textures/boot_panel.tga
                                the boot script's picture: 128x64, red across,
                                green down, blue 160 (32-bit TGA)
  data-win32/Textures/spinner_sheet.tga
                                the boot script's frame animation: 8 frames of
                                64x64 side by side, a ring of eight dots whose
                                lit dot (with a fading trail) turns one step
                                clockwise a frame, on transparency (32-bit TGA)
  data-win32/Textures/particle.tga
                                a particle's picture: 32x32 white, its alpha a
                                disc fading from 255 at the centre to 0 at the
                                edge (32-bit TGA)

The debug font is DejaVu Sans Mono and the text font DejaVu Sans (Debian package
fonts-dejavu-core), rasterised by Pillow (python3-pil). Offsets and advances
are written in quarter pixels, as the engine reads them. The text font also
gives its line height and base in quarter pixels and its size as 8 x the
pixel size it was rasterised at, so that a font info named "DejaVuSans_32"
draws it at scale 1. Run from anywhere: ./tools/gamedata/make_game_data.py
"""
import os
import struct
import sys

from PIL import Image, ImageDraw, ImageFont

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "game")
FONT_FILE = "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf"
TEXT_FONT_FILE = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"
PIXEL_SIZE = 13
PAGE = 256
CODES = list(range(32, 127)) + list(range(160, 256)) + [0xFFFD]
# The text font: ASCII, the Latin-1 letters and signs, and U+FFFD, which the
# engine draws for every other code. One page (the engine reads one), 256
# wide as the ASCII-only font was, so ASCII keeps its places.
TEXT_CODES = list(range(32, 127)) + list(range(0xA0, 0x100)) + [0xFFFD]


def write_dds(path, width, height, rgba):
    """Uncompressed 32-bit DDS (A8R8G8B8: bytes blue, green, red, alpha), one level."""
    header = struct.pack(
        "<4sIIIIIII44xIIIIIIII IIIII",
        b"DDS ", 124, 0x1 | 0x2 | 0x4 | 0x1000 | 0x8, height, width, width * 4, 0, 1,
        32, 0x41, 0, 32, 0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000,
        0x1000, 0, 0, 0, 0)
    body = bytearray()
    for r, g, b, a in rgba:
        body += bytes((b, g, r, a))
    with open(path, "wb") as f:
        f.write(header + bytes(body))


def make_white():
    write_dds(os.path.join(ROOT, "Textures", "White.dds"), 4, 4, [(255, 255, 255, 255)] * 16)


def make_boot_panel():
    """Uncompressed 32-bit TGA, rows bottom first (bytes blue, green, red, alpha)."""
    w, h = 128, 64
    header = struct.pack("<BBBHHBHHHHBB", 0, 0, 2, 0, 0, 0, 0, 0, w, h, 32, 8)
    rows = bytearray()
    for y in reversed(range(h)):
        for x in range(w):
            rows += bytes((160, y * 4 + 2, x * 2 + 1, 255))
    path = os.path.join(ROOT, "data-win32", "Textures", "boot_panel.tga")
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(header + bytes(rows))


def write_tga(path, image):
    """Uncompressed 32-bit TGA, rows bottom first (bytes blue, green, red, alpha)."""
    w, h = image.size
    header = struct.pack("<BBBHHBHHHHBB", 0, 0, 2, 0, 0, 0, 0, 0, w, h, 32, 8)
    rows = bytearray()
    for y in reversed(range(h)):
        for x in range(w):
            r, g, b, a = image.getpixel((x, y))
            rows += bytes((b, g, r, a))
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(header + bytes(rows))


def make_spinner_sheet():
    import math
    tile, frames, dots = 64, 8, 8
    # Drawn at 4x and reduced, for smooth edges.
    big = Image.new("RGBA", (tile * frames * 4, tile * 4), (0, 0, 0, 0))
    draw = ImageDraw.Draw(big)
    for f in range(frames):
        cx, cy = (f * tile + tile / 2) * 4, tile / 2 * 4
        for d in range(dots):
            # Dot 0 at the top, going clockwise on screen.
            a = 2 * math.pi * d / dots
            x, y = cx + 22 * 4 * math.sin(a), cy - 22 * 4 * math.cos(a)
            age = (f - d) % dots
            bright = max(0.25, 1.0 - 0.3 * age)
            r = (8 if age == 0 else 6) * 4
            colour = (int(255 * bright), int(200 * bright), int(80 * bright), 255)
            draw.ellipse((x - r, y - r, x + r, y + r), fill=colour)
    write_tga(os.path.join(ROOT, "data-win32", "Textures", "spinner_sheet.tga"),
              big.resize((tile * frames, tile), Image.LANCZOS))


def block(kind, payload):
    return struct.pack("<BI", kind, len(payload)) + payload


def rasterise(font, codes, page_width, page_height=None):
    """Glyphs packed in rows on a page: the page and (code, x, y, w, h, x offset,
    y offset, advance) records, offsets and advances in quarter pixels. Rows
    depend only on the width, so codes added at the end leave the places of
    the ones before them as they were."""
    page_height = page_height or page_width
    page = Image.new("L", (page_width, page_height), 0)
    draw = ImageDraw.Draw(page)
    x, y, row = 1, 1, 0
    chars = []
    for code in codes:
        ch = chr(code)
        advance = round(font.getlength(ch))
        left, top, right, bottom = font.getbbox(ch)
        w, h = max(0, right - left), max(0, bottom - top)
        if x + w + 1 > page_width:
            x, y = 1, y + row + 1
            row = 0
        if w and h:
            draw.text((x - left, y - top), ch, fill=255, font=font)
        chars.append((code, x, y, w, h, left * 4, top * 4, advance * 4))
        x += w + 1
        row = max(row, h)
    if y + row > page_height:
        sys.exit("the glyphs do not fit the page")
    return page, chars


def make_text_font():
    pixel_size, page_width, page_height = 32, 256, 512
    font = ImageFont.truetype(TEXT_FONT_FILE, pixel_size)
    ascent, descent = font.getmetrics()
    page, chars = rasterise(font, TEXT_CODES, page_width, page_height)
    folder = os.path.join(ROOT, "data-win32", "Fonts")
    os.makedirs(folder, exist_ok=True)
    write_dds(os.path.join(folder, "DejaVuSans.dds"), page_width, page_height,
              [(255, 255, 255, c) for c in page.getdata()])
    info = struct.pack("<hBBHBBBBBBBB", pixel_size * 8, 0, 0, 100, 1, 0, 0, 0, 0, 1, 1, 0) + b"DejaVu Sans\0"
    common = struct.pack("<HHHHHBBBBB", (ascent + descent) * 4, ascent * 4, page_width, page_height, 1, 0, 0, 0, 0, 0)
    records = b"".join(struct.pack("<IHHHHhhhBB", code, cx, cy, w, h, xo, yo, adv, 0, 15)
                       for code, cx, cy, w, h, xo, yo, adv in chars)
    data = (b"BMF\x03" + block(1, info) + block(2, common) + block(3, b"DejaVuSans.dds\0") +
            block(4, records))
    with open(os.path.join(folder, "DejaVuSans.fnt"), "wb") as f:
        f.write(data)


def make_font():
    font = ImageFont.truetype(FONT_FILE, PIXEL_SIZE)
    ascent, descent = font.getmetrics()
    page, chars = rasterise(font, CODES, PAGE)
    pixels = [(c, c, c, c) for c in page.getdata()]
    write_dds(os.path.join(ROOT, "Fonts", "Courier New_10.dds"), PAGE, PAGE, pixels)

    name = b"Courier New\0"
    info = struct.pack("<hBBHBBBBBBBB", 10, 0, 0, 100, 1, 0, 0, 0, 0, 1, 1, 0) + name
    common = struct.pack("<HHHHHBBBBB", ascent + descent, ascent, PAGE, PAGE, 1, 0, 0, 0, 0, 0)
    pages = b"Courier New_10.dds\0"
    records = b"".join(struct.pack("<IHHHHhhhBB", code, cx, cy, w, h, xo, yo, adv, 0, 15)
                       for code, cx, cy, w, h, xo, yo, adv in chars)
    data = b"BMF\x03" + block(1, info) + block(2, common) + block(3, pages) + block(4, records)
    with open(os.path.join(ROOT, "Fonts", "Courier New_10.fnt"), "wb") as f:
        f.write(data)

def make_particle():
    size = 32
    image = Image.new("RGBA", (size, size))
    centre, radius = (size - 1) / 2, size / 2
    for y in range(size):
        for x in range(size):
            d = ((x - centre) ** 2 + (y - centre) ** 2) ** 0.5
            image.putpixel((x, y), (255, 255, 255, int(round(255 * max(0.0, 1.0 - d / radius)))))
    write_tga(os.path.join(ROOT, "data-win32", "Textures", "particle.tga"), image)


if __name__ == "__main__":
    os.makedirs(os.path.join(ROOT, "Textures"), exist_ok=True)
    os.makedirs(os.path.join(ROOT, "Fonts"), exist_ok=True)
    make_white()
    make_font()
    make_text_font()
    make_boot_panel()
    make_spinner_sheet()
    make_particle()
