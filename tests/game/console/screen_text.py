#!/usr/bin/env python3
"""screen_text.py IMAGE TEXT...: whether every TEXT shows in IMAGE as the debug
GUI draws it: white glyphs of the misc-fixed 7x13 font, one cell per
character. ImageMagick renders each text from the font file; its white pixels
must equal the screenshot's pure white pixels over the text's cells somewhere
in the picture. Exit status 0 when all are found, 1 when one is missing."""
import subprocess
import sys

FONT = "/usr/share/fonts/X11/misc/7x13-ISO8859-1.pcf.gz"


def white_rows(args):
    """The picture's rows as b'1' for pure white pixels (every colour channel
    at least 250) and b'0' for the rest."""
    pipeline = [*args, "-alpha", "off", "-separate", "-evaluate-sequence", "min", "-threshold", "97.6%"]
    size = subprocess.run(["convert", *pipeline, "-format", "%w %h", "info:"], check=True, capture_output=True,
                          text=True).stdout.split()
    w, h = int(size[0]), int(size[1])
    data = subprocess.run(["convert", *pipeline, "-depth", "8", "gray:-"], check=True, capture_output=True).stdout
    table = bytes(b"1"[0] if v >= 128 else b"0"[0] for v in range(256))
    return [data[y * w:(y + 1) * w].translate(table) for y in range(h)]


def text_rows(text):
    w = 7 * len(text)
    # ImageMagick drops leading spaces: start the text after them.
    lead = len(text) - len(text.lstrip(" "))
    args = ["-size", f"{w}x13", "xc:black", "-font", FONT, "-pointsize", "13", "+antialias", "-fill", "white",
            "-annotate", f"+{7 * lead}+11", text.lstrip(" ").replace("%", "%%").replace("\\", "\\\\")]
    return white_rows(args)


def found(screen, template):
    # Anchor on the template row with the most white pixels.
    anchor = max(range(len(template)), key=lambda r: template[r].count(b"1"))
    for y in range(anchor, len(screen) - (len(template) - anchor) + 1):
        start = screen[y].find(template[anchor])
        while start != -1:
            top = y - anchor
            w = len(template[0])
            if all(screen[top + r][start:start + w] == template[r] for r in range(len(template))):
                return True
            start = screen[y].find(template[anchor], start + 1)
    return False


def main():
    if len(sys.argv) < 3:
        print(__doc__, file=sys.stderr)
        return 2
    screen = white_rows([sys.argv[1]])
    missing = [t for t in sys.argv[2:] if not found(screen, text_rows(t))]
    for t in missing:
        print(f"not on screen: {t!r}", file=sys.stderr)
    return 1 if missing else 0


if __name__ == "__main__":
    sys.exit(main())
