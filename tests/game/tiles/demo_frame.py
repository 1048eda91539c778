#!/usr/bin/env python3
"""Checks the tile-world demo's output with struct and ImageMagick alone.

    demo_frame.py SNAPSHOT MAP SHOT EXPECTED.png [DUG_X DUG_Y]
                  [--picture IMAGE X0 Y0 X1 Y1] [--title FONT.fnt X Y TEXT]

Reads the world's snapshot, checks its ground objects against the map picture
(as ImageMagick reads it: one pixel a logical tile, the picture's bottom row at
logical row 1; black soil, grey stone, blue water), draws the frame the demo
shows of that snapshot (the whole world, 1280 units across the screenshot's
width and 720 up its height, in the demo's flat colours) with `convert -draw`,
and compares the screenshot with it channel by channel. With DUG_X DUG_Y (a
physical tile) the object that covered that tile must be gone and no other.
With --picture the frame also holds IMAGE stretched over the rectangle from
(X0, Y0) to (X1, Y1) of the 1920x1080 drawing space (y down): ImageMagick
scales it to the pixels whose centres the rectangle covers, looking it up
bilinearly and wrapping at its edges as the game's loaded textures do (its
first and last rows and columns blend with the opposite ones). With --title the
line TEXT in the BMFont FONT.fnt lies over both at (X, Y) of that space, drawn
from the font's own data by tests/gfx/compose_text.py.
Prints what differs and exits 1 on any difference.
"""
import os
import struct
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "gfx"))
import compose_text  # noqa: E402

W_PX, H_PX = 320, 180  # the screenshot's size, read first
SCALE = W_PX / 1280.0  # pixels a world unit across
SCALE_Y = H_PX / 720.0  # and up (the same at 16:9)
TILE = 16
SKY = (115, 179, 242)
KIND_COLOUR = {3: (139, 90, 43), 4: (139, 90, 43), 5: (160, 82, 45), 6: (110, 110, 110), 7: (64, 224, 208),
               8: (160, 82, 45), 12: (64, 224, 208)}
WATER = (38, 89, 217)
FOAM = (217, 242, 255)
TOLERANCE = 3


def read_snapshot(path):
    data = open(path, "rb").read()
    w, h, _seed, _ground, _total, n, m, g = struct.unpack_from(">hhifiiii", data, 0)
    pw, ph = 2 * (w + 2), 2 * (h + 2)
    at = 28
    objects = []
    for _ in range(n):
        f, i = struct.unpack_from(">II", data, at)
        at += 8
        objects.append((f & 15, (f >> 4) & 0xFFFFFF, i % pw, i // pw))
    waters = {}
    for _ in range(m):
        (r,) = struct.unpack_from(">I", data, at)
        at += 4
        waters[r & 0x0FFFFFFF] = r >> 28
    return w, h, pw, ph, objects, waters


def read_rgb(path):
    out = subprocess.run(["convert", path, "-depth", "8", "rgb:-"], check=True, capture_output=True).stdout
    size = subprocess.run(["identify", "-format", "%w %h", path], check=True, capture_output=True, text=True).stdout
    w, h = (int(v) for v in size.split())
    return w, h, out


def map_objects(path):
    w, h, rgb = read_rgb(path)
    found, water = set(), set()
    for t in range(h):
        for c in range(w):
            p = rgb[3 * (t * w + c):3 * (t * w + c) + 3]
            x, y = 2 * (c + 1), 2 * (h - t)  # logical (c + 1, h - t), its first physical tile
            if p == b"\x00\x00\x00":
                found.add((3, x, y))
            elif p == b"\x80\x80\x80":
                found.add((6, x, y))
            elif p == b"\x00\x00\xff":
                water.add((x, y))
    return w, h, found, water


def rows(lo, hi, scale):
    """Pixel indices whose centres lie in [lo, hi) world units."""
    a, b = lo * scale, hi * scale
    first = int(-(-(a - 0.5) // 1))
    last = int(-(-(b - 0.5) // 1)) - 1
    return first, last


def rect(colour, x0, y0, x1, y1):
    c0, c1 = rows(x0, x1, SCALE)
    r0, r1 = rows(y0, y1, SCALE_Y)
    if c1 < c0 or r1 < r0:
        return []
    return ["-fill", "rgb(%d,%d,%d)" % colour, "-draw",
            "rectangle %d,%d %d,%d" % (c0, H_PX - 1 - r1, c1, H_PX - 1 - r0)]


def main():
    global W_PX, H_PX, SCALE, SCALE_Y
    args = sys.argv[1:]
    options = {}
    for name, count in (("--picture", 5), ("--title", 4)):
        if name in args:
            at = args.index(name)
            options[name] = args[at + 1:at + 1 + count]
            del args[at:at + 1 + count]
    picture, title = options.get("--picture"), options.get("--title")
    snapshot, map_path, shot, expected = args[:4]
    W_PX, H_PX, _ = read_rgb(shot)
    SCALE = W_PX / 1280.0
    SCALE_Y = H_PX / 720.0
    dug = tuple(int(v) for v in args[4:6]) if len(args) >= 6 else None
    problems = []
    w, h, pw, ph, objects, waters = read_snapshot(snapshot)
    mw, mh, wanted, _ = map_objects(map_path)
    if (w, h) != (mw, mh):
        problems.append("world %d x %d, map %d x %d" % (w, h, mw, mh))
    have = set((k, x, y) for k, _a, x, y in objects)
    if dug:
        gone = [o for o in wanted if o[1] <= dug[0] <= o[1] + 1 and o[2] <= dug[1] <= o[2] + 1]
        if len(gone) != 1:
            problems.append("the dug tile %s is not covered by one object of the map" % (dug,))
        wanted -= set(gone)
    if have != wanted:
        problems.append("objects: %d in the snapshot, %d from the map; missing %s, extra %s" % (
            len(have), len(wanted), sorted(wanted - have)[:5], sorted(have - wanted)[:5]))
    print("objects %d" % len(have))

    # Collision nibbles: every object's collision bits on its four tiles; the
    # margin's walls (not in snapshots) are closed on every side.
    nibble = [[0] * ph for _ in range(pw)]
    for x in range(pw):
        for y in range(ph):
            if x < 2 or y < 2 or x >= pw - 2 or y >= ph - 2:
                nibble[x][y] = 15
    for _k, attributes, x, y in objects:
        for dx in (0, 1):
            for dy in (0, 1):
                nibble[x + dx][y + dy] = attributes & 15

    def byte(x, y):
        return (waters.get(x + y * pw, 0) << 4) | nibble[x][y]

    draw = ["-size", "%dx%d" % (W_PX, H_PX), "xc:rgb(%d,%d,%d)" % SKY, "+antialias"]
    for kind, _a, x, y in objects:
        draw += rect(KIND_COLOUR[kind], x * TILE, y * TILE, (x + 2) * TILE, (y + 2) * TILE)
    foam = []
    for index, level in sorted(waters.items()):
        x, y = index % pw, index // pw
        wbyte = byte(x, y)
        if wbyte < 16:
            continue
        above = byte(x, y + 1) if y + 1 < ph else 0
        below = byte(x, y - 1) if y > 0 else 15
        top = y * TILE + TILE
        if above < 16 and ((below & 15) != 0 or below > wbyte) and (wbyte < 128 or (above & 15) == 0):
            k = min(max(((wbyte >> 4) - 2) / 5.0, 0.0), 1.0)
            top = y * TILE + k * TILE
            foam += rect(FOAM, x * TILE, top - 0.3 * TILE, (x + 1) * TILE, top)
        draw += rect(WATER, x * TILE, y * TILE, (x + 1) * TILE, top)
    subprocess.run(["convert"] + draw + foam + [expected], check=True)
    if picture:
        x0, y0, x1, y1 = (float(v) for v in picture[1:])
        columns = compose_text.covered(x0, x1 - x0, W_PX / compose_text.SPACE_W)
        lines = compose_text.covered(y0, y1 - y0, H_PX / compose_text.SPACE_H)
        w, h = (int(v) for v in subprocess.run(["identify", "-format", "%w %h", picture[0]], check=True,
                                                capture_output=True, text=True).stdout.split())
        sx, sy = W_PX / compose_text.SPACE_W, H_PX / compose_text.SPACE_H
        corners = (0, 0, x0 * sx, y0 * sy, w, 0, x1 * sx, y0 * sy, 0, h, x0 * sx, y1 * sy)
        subprocess.run(["convert", expected, "(", picture[0], "-auto-orient", "-virtual-pixel", "tile", "-filter", "point",
                        "-interpolate", "bilinear", "-define", "distort:viewport=%dx%d+%d+%d" % (
                            len(columns), len(lines), columns[0], lines[0]),
                        "-distort", "Affine", " ".join("%g" % v for v in corners), "+repage", ")",
                        "-geometry", "+%d+%d" % (columns[0], lines[0]), "-composite", expected], check=True)
    if title:
        font, x, y, text = title
        world = compose_text.read_rgb(expected, W_PX, H_PX)
        compose_text.draw_text(world, W_PX, H_PX, compose_text.Font(font), float(x), float(y), text)
        subprocess.run(["convert", "-size", "%dx%d" % (W_PX, H_PX), "-depth", "8", "rgb:-", expected],
                       input=bytes(world), check=True)

    sw, sh, actual = read_rgb(shot)
    ew, eh, wanted_px = read_rgb(expected)
    if (sw, sh) != (ew, eh):
        problems.append("screenshot %d x %d, expected %d x %d" % (sw, sh, ew, eh))
    elif actual != wanted_px:
        worst, where = 0, None
        for i in range(len(actual)):
            d = abs(actual[i] - wanted_px[i])
            if d > worst:
                worst, where = d, (i // 3 % sw, i // 3 // sw)
        if worst > TOLERANCE:
            problems.append("pixel %s differs by %d" % (where, worst))
    for p in problems:
        print(p)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
