#!/usr/bin/env python3
"""Pictures at the 16384 edge for the oversized-picture tests, made small.

map.png       a 1-bit grey PNG of 16384 x 16384 white pixels (about 55 KB)
big.tga.gz    a 24-bit TGA of 16384 x 16000 black pixels, gzip-compressed
twin.tga.gz   a colour-mapped TGA of 16384 x 16384, gzip-compressed (no twin beside it)
damaged.tga.gz  a small TGA whose gzip data is cut short
wide.png      a 1-bit grey PNG of 20000 x 2 black pixels: wider than a texture, a
              world's worth of soil
wide.tga      a 24-bit TGA of 20000 x 2 black pixels

The TGA twins are gzip files of several members (the header, then runs of
zeros), as `cat a.gz b.gz` makes them: every reader of gzip takes them whole.
"""
import gzip
import struct
import sys
import zlib
from pathlib import Path


def png_chunk(kind, data):
    return struct.pack('>I', len(data)) + kind + data + struct.pack('>I', zlib.crc32(kind + data) & 0xFFFFFFFF)


def one_bit_png(width, height, fill=b'\xff'):
    row = b'\0' + fill * ((width + 7) // 8)
    deflate = zlib.compressobj(9)
    data = b''.join(deflate.compress(row) for _ in range(height)) + deflate.flush()
    header = struct.pack('>IIBBBBB', width, height, 1, 0, 0, 0, 0)
    return b'\x89PNG\r\n\x1a\n' + png_chunk(b'IHDR', header) + png_chunk(b'IDAT', data) + png_chunk(b'IEND', b'')


def gzip_of_zeros(count):
    block = 16 << 20
    whole = gzip.compress(bytes(block), 9)
    out = [whole] * (count // block)
    if count % block:
        out.append(gzip.compress(bytes(count % block), 9))
    return b''.join(out)


def tga_header(width, height, depth, colour_map):
    if colour_map:
        return struct.pack('<BBBHHBHHHHBB', 0, 1, 1, 0, 2, 24, 0, 0, width, height, 8, 0) + bytes([255] * 3 + [0] * 3)
    return struct.pack('<BBBHHBHHHHBB', 0, 0, 2, 0, 0, 0, 0, 0, width, height, depth, 0)


def main(out):
    out = Path(out)
    (out / 'map.png').write_bytes(one_bit_png(16384, 16384))
    (out / 'wide.png').write_bytes(one_bit_png(20000, 2, b'\0'))
    (out / 'wide.tga').write_bytes(tga_header(20000, 2, 24, False) + bytes(20000 * 2 * 3))
    (out / 'big.tga.gz').write_bytes(gzip.compress(tga_header(16384, 16000, 24, False)) +
                                     gzip_of_zeros(16384 * 16000 * 3))
    (out / 'twin.tga.gz').write_bytes(gzip.compress(tga_header(16384, 16384, 8, True)) + gzip_of_zeros(16384 * 16384))
    small = gzip.compress(tga_header(64, 64, 32, False) + bytes(64 * 64 * 4), 9)
    (out / 'damaged.tga.gz').write_bytes(small[:len(small) // 2])


if __name__ == '__main__':
    main(sys.argv[1])
