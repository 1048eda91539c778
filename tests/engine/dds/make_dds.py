#!/usr/bin/env python3
"""Writes DDS test files with Python's struct module, independently of the
engine, and beside each file that a texture should sample the RGBA pixels
Direct3D samples from it (NAME.rgba: red, green, blue, alpha bytes, top row
first).

    make_dds.py OUTDIR [DXT5.dds]

With a DXT5 file (ImageMagick's) it also writes DXT2, DXT3 and DXT4 files of
the same picture: DXT3 blocks carry the DXT5 alpha quantized to 4 bits, DXT2
and DXT4 are the DXT3 and DXT5 blocks under their own FourCC.
"""
import os
import struct
import sys

W, H = 5, 3  # odd sizes: rows that are not a multiple of four bytes


def pixel(x, y):
    """The test picture: every channel varies, alpha included."""
    return ((x * 53 + y * 97 + 11) % 256, (x * 29 + y * 71 + 130) % 256,
            (x * 83 + y * 13 + 200) % 256, (x * 41 + y * 61 + 17) % 256)


def unorm(value, bits):
    """An n-bit unsigned normalized value as an 8-bit render target holds it."""
    top = (1 << bits) - 1
    return int(value * 255.0 / top + 0.5)


def header(width, height, pf_flags, fourcc=b"\0\0\0\0", bits=0, masks=(0, 0, 0, 0), mips=1, caps=0x1000,
           caps2=0, flags=0x1007):
    if mips > 1:
        flags |= 0x20000
    words = [124, flags, height, width, 0, 0, mips] + [0] * 11
    pf = struct.pack("<II4sI4I", 32, pf_flags, fourcc, bits, *masks)
    tail = struct.pack("<5I", caps, caps2, 0, 0, 0)
    return b"DDS " + struct.pack("<18I", *words) + pf + tail


def write(out, name, data, expected=None):
    with open(os.path.join(out, name + ".dds"), "wb") as f:
        f.write(data)
    if expected is not None:
        with open(os.path.join(out, name + ".rgba"), "wb") as f:
            f.write(bytes(expected))


def uncompressed(out):
    # name: (pixel-format flags, bits, masks, encode(r, g, b, a) -> bytes, sampled(r, g, b, a) -> rgba)
    def pack16(v):
        return struct.pack("<H", v)

    layouts = {
        "l8": (0x20000, 8, (0xFF, 0, 0, 0), lambda r, g, b, a: bytes([r]), lambda r, g, b, a: (r, 0, 0, 255)),
        "a8": (0x2, 8, (0, 0, 0, 0xFF), lambda r, g, b, a: bytes([a]), lambda r, g, b, a: (0, 0, 0, a)),
        "r5g6b5": (0x40, 16, (0xF800, 0x07E0, 0x001F, 0),
                   lambda r, g, b, a: pack16((r >> 3) << 11 | (g >> 2) << 5 | b >> 3),
                   lambda r, g, b, a: (unorm(r >> 3, 5), unorm(g >> 2, 6), unorm(b >> 3, 5), 255)),
        "x1r5g5b5": (0x40, 16, (0x7C00, 0x03E0, 0x001F, 0),
                     lambda r, g, b, a: pack16((a >> 7) << 15 | (r >> 3) << 10 | (g >> 3) << 5 | b >> 3),
                     lambda r, g, b, a: (unorm(r >> 3, 5), unorm(g >> 3, 5), unorm(b >> 3, 5), 255)),
        "a1r5g5b5": (0x41, 16, (0x7C00, 0x03E0, 0x001F, 0x8000),
                     lambda r, g, b, a: pack16((a >> 7) << 15 | (r >> 3) << 10 | (g >> 3) << 5 | b >> 3),
                     lambda r, g, b, a: (unorm(r >> 3, 5), unorm(g >> 3, 5), unorm(b >> 3, 5), 255 * (a >> 7))),
        "a4r4g4b4": (0x41, 16, (0x0F00, 0x00F0, 0x000F, 0xF000),
                     lambda r, g, b, a: pack16((a >> 4) << 12 | (r >> 4) << 8 | (g >> 4) << 4 | b >> 4),
                     lambda r, g, b, a: (unorm(r >> 4, 4), unorm(g >> 4, 4), unorm(b >> 4, 4), unorm(a >> 4, 4))),
        "x4r4g4b4": (0x40, 16, (0x0F00, 0x00F0, 0x000F, 0),
                     lambda r, g, b, a: pack16((a >> 4) << 12 | (r >> 4) << 8 | (g >> 4) << 4 | b >> 4),
                     lambda r, g, b, a: (unorm(r >> 4, 4), unorm(g >> 4, 4), unorm(b >> 4, 4), 255)),
        "r8g8b8": (0x40, 24, (0xFF0000, 0xFF00, 0xFF, 0), lambda r, g, b, a: bytes([b, g, r]),
                   lambda r, g, b, a: (r, g, b, 255)),
        "a8r8g8b8": (0x41, 32, (0xFF0000, 0xFF00, 0xFF, 0xFF000000), lambda r, g, b, a: bytes([b, g, r, a]),
                     lambda r, g, b, a: (r, g, b, a)),
        "x8r8g8b8": (0x40, 32, (0xFF0000, 0xFF00, 0xFF, 0), lambda r, g, b, a: bytes([b, g, r, a]),
                     lambda r, g, b, a: (r, g, b, 255)),
        "a8b8g8r8": (0x41, 32, (0xFF, 0xFF00, 0xFF0000, 0xFF000000), lambda r, g, b, a: bytes([r, g, b, a]),
                     lambda r, g, b, a: (r, g, b, a)),
        "x8b8g8r8": (0x40, 32, (0xFF, 0xFF00, 0xFF0000, 0), lambda r, g, b, a: bytes([r, g, b, a]),
                     lambda r, g, b, a: (r, g, b, 255)),
    }
    for name, (flags, bits, masks, encode, sampled) in layouts.items():
        data = bytearray(header(W, H, flags, bits=bits, masks=masks))
        expected = []
        for y in range(H):
            for x in range(W):
                p = pixel(x, y)
                data += encode(*p)
                expected += sampled(*p)
        write(out, name, data, expected)

    # A chain of three levels (5x3, 2x1, 1x1); each level is its level number
    # in every channel but alpha. The .rgba file holds level 0.
    data = bytearray(header(W, H, 0x41, bits=32, masks=(0xFF0000, 0xFF00, 0xFF, 0xFF000000), mips=3,
                            caps=0x401008))
    for level, (w, h) in enumerate(((5, 3), (2, 1), (1, 1))):
        data += bytes([level * 80, level * 80, level * 80, 255]) * (w * h)
    write(out, "mips", data, [0, 0, 0, 255] * (W * H))


def refused(out):
    argb = dict(bits=32, masks=(0xFF0000, 0xFF00, 0xFF, 0xFF000000))
    body = bytes(W * H * 4)
    write(out, "p8", header(W, H, 0x40, bits=8) + bytes(W * H))
    write(out, "cube", header(4, 4, 0x41, caps=0x1008, caps2=0xFE00, **argb) + bytes(4 * 4 * 4 * 6))
    write(out, "volume", header(4, 4, 0x41, caps=0x1008, caps2=0x200000, **argb) + bytes(4 * 4 * 4))
    write(out, "dx10", header(W, H, 0x4, fourcc=b"DX10") + struct.pack("<5I", 28, 3, 0, 1, 0) + body)
    write(out, "lumalpha", header(W, H, 0x20001, bits=16, masks=(0xFF, 0, 0, 0xFF00)) + bytes(W * H * 2))
    write(out, "blank_nul", b"DDS\0" + header(W, H, 0x41, **argb)[4:] + body)


def dxt5_alpha(block):
    """The 16 alpha values of a DXT5 alpha block."""
    a0, a1 = block[0], block[1]
    bits = int.from_bytes(block[2:8], "little")
    if a0 > a1:
        table = [a0, a1] + [((7 - i) * a0 + i * a1) // 7 for i in range(1, 7)]
    else:
        table = [a0, a1] + [((5 - i) * a0 + i * a1) // 5 for i in range(1, 5)] + [0, 255]
    return [table[(bits >> (3 * t)) & 7] for t in range(16)]


def from_dxt5(out, source):
    with open(source, "rb") as f:
        dxt5 = f.read()
    head, blocks = dxt5[:128], dxt5[128:]
    dxt3 = bytearray()
    for at in range(0, len(blocks) - 15, 16):
        alphas = dxt5_alpha(blocks[at:at + 8])
        packed = 0
        for t, a in enumerate(alphas):
            packed |= int(a * 15 / 255 + 0.5) << (4 * t)
        dxt3 += packed.to_bytes(8, "little") + blocks[at + 8:at + 16]
    def fourcc(code):
        return head[:84] + code + head[88:]
    write(out, "dxt3", fourcc(b"DXT3") + dxt3)
    write(out, "dxt2", fourcc(b"DXT2") + dxt3)
    write(out, "dxt4", fourcc(b"DXT4") + blocks)


def main():
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    uncompressed(out)
    refused(out)
    if len(sys.argv) > 2:
        from_dxt5(out, sys.argv[2])


if __name__ == "__main__":
    main()
