#!/usr/bin/python3
"""Makes lib/devgui/glyph_table.inc, the debug GUI's built-in 7 x 13 font.

The glyphs are the public-domain misc-fixed 7x13 font of Debian's xfonts-base
(/usr/share/fonts/X11/misc/7x13-ISO8859-1.pcf.gz), rendered one character at a
time by ImageMagick (imagemagick) without antialiasing, the baseline 11 pixels
below the cell's top. For each character 32..126 the table holds 13 rows of 16
bits, row 0 the bottom row of the cell; bit l is column l from the left, set
for background and clear for ink.

Run from anywhere: ./tools/gamedata/make_devgui_font.py
"""
import os
import shutil
import subprocess
import sys

FONT = "/usr/share/fonts/X11/misc/7x13-ISO8859-1.pcf.gz"
OUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "lib", "devgui", "glyph_table.inc")
W, H, BASELINE = 7, 13, 11


def glyph_rows(char):
    # -annotate reads percent escapes and backslashes: double them.
    text = char.replace("\\", "\\\\").replace("%", "%%")
    pgm = subprocess.run(
        ["convert", "-size", f"{W}x{H}", "xc:black", "-font", FONT, "-pointsize", str(H), "+antialias",
         "-fill", "white", "-annotate", f"+0+{BASELINE}", text, "-depth", "8", "-compress", "none", "pgm:-"],
        check=True, capture_output=True, text=True).stdout.split()
    assert pgm[0] == "P2" and pgm[1:3] == [str(W), str(H)], pgm[:4]
    values = [int(v) for v in pgm[4:]]
    rows = []
    for k in range(H):  # k = 0 is the bottom row
        y = H - 1 - k
        word = 0
        for l in range(W):
            if values[y * W + l] < 128:
                word |= 1 << l
        rows.append(word)
    return rows


def main():
    for tool, package in (("convert", "imagemagick"), (FONT, "xfonts-base")):
        if not (os.path.exists(tool) if tool.startswith("/") else shutil.which(tool)):
            sys.exit(f"make_devgui_font.py: needs {tool} (Debian package {package}; ./build.sh test installs it)")
    lines = ["// Made by tools/gamedata/make_devgui_font.py from misc-fixed 7x13 (xfonts-base); do not edit.",
             "// Characters 32..126, 13 rows each from the bottom; bit l is column l, set for background."]
    for c in range(32, 127):
        rows = glyph_rows(chr(c))
        if c != 32:
            assert any(r != 0x7F for r in rows), f"glyph {c} is empty"
        label = chr(c) if chr(c) not in "\\" else "backslash"
        lines.append("{" + ", ".join(f"0x{r:02X}" for r in rows) + "},  // " + str(c) + " " + label)
    with open(OUT, "w") as f:
        f.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()
