#!/usr/bin/env python3
"""Files far larger than their readers take, for big_files.gm: sparse files
(nothing of them is on the disk), some behind the first bytes of a sound file
of their kind (a PNG made with zlib, a TGA, a table's UTF-8 mark), and a gzip
twin of a table, a few MB, that inflates to 70 MiB. A TGA of 512 MiB holds 4 x 4
pixels and then nothing (as a developer area might): it is taken, and only its
pixels are read.

    big_files.py make DIR    writes them into DIR
    big_files.py check DIR   nothing to check afterwards
"""
import gzip
import os
import struct
import sys
import zlib

GiB = 1 << 30


def png(width, height, rgb):
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

    rows = b"".join(b"\x00" + bytes(rgb) * width for _ in range(height))
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b""))


def tga(width, height, bgr):
    return struct.pack("<BBBHHBHHHHBB", 0, 0, 2, 0, 0, 0, 0, 0, width, height, 24, 0) + bytes(bgr) * (width * height)


def seventy_mib_table():
    """A table of 70 MiB: rows of a key and text in UTF-16LE, gzip-compressed."""
    rows = "".join("key%d\tx\tx\tx\ttext of row %d, long enough to be a sentence in a menu\r\n" % (i, i)
                   for i in range(4096)).encode("utf-16-le")
    body = b"\xff\xfe" + rows * ((70 << 20) // len(rows) + 1)
    return gzip.compress(body, 1)


def make(d):
    def put(name, data, size):
        path = os.path.join(d, name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(data)
            f.truncate(max(size, len(data)))

    put("data-common/huge.txt", b"", 64 * GiB)
    put("data-common/big.txt", "\ufefftitle\tx\tx\tx\tTitel\r\n".encode("utf-8"), 3 * GiB)
    put("data-common/packed.txt.gz", b"\x1f\x8b\x08\x00", 3 * GiB)
    put("data-common/seventy.txt.gz", seventy_mib_table(), 0)
    put("maps/big.png", png(4, 4, (255, 0, 0)), 3 * GiB)
    put("data-win32/Textures/big.tga", tga(4, 4, (255, 0, 0)), 3 * GiB)
    put("data-win32/Textures/long.tga", tga(4, 4, (255, 0, 0)), GiB // 2)
    put("data-win32/Textures/huge.dds", b"", 3 * GiB)
    put("data-win32/Textures/crunched.crn", b"", 3 * GiB)
    put("data-win32/Fonts/huge.fnt", b"", 3 * GiB)


if __name__ == "__main__":
    if sys.argv[1] == "make":
        make(sys.argv[2])
