#!/usr/bin/env python3
"""Small map pictures that carry far more metadata than pixels, as image
editors and cameras write them, for the metadata-picture tests.

    make_metadata_pictures.py DIR

ImageMagick's convert draws each picture (a map of 64 x 64, 32 x 32 or
16 x 16 pixels: white with a band of black soil rows); this script then adds
the metadata with its lengths, offsets and checksums right, and ImageMagick's
identify must read every result:

meta.png   1.5 MiB of XMP in an iTXt chunk before the image data (as editors
           place it)
meta.tga   a TGA 2.0 developer area of 2 MiB after the pixels, its directory
           and the footer that points at it
meta.jpg   2.3 MiB of comment segments right after the frame header
front.jpg  a 2.3 MiB colour profile in APP2 segments before the frame header
           (as cameras and editors embed one)
meta.bmp   a BITMAPV5HEADER bitmap with a 2 MiB embedded colour profile after
           its pixels
plain.*    the same pictures as convert wrote them
*.gz       each picture with metadata gzip-compressed, under another name
           (twin_meta.png.gz ..., twin_front.jpg.gz), with no plain file
           beside it

Each map's black band is its height / 4 rows, so it holds width x height / 4
soil tiles of the map generator.
"""
import gzip
import struct
import subprocess
import sys
import zlib
from pathlib import Path

MiB = 1 << 20
SIZES = {'png': 64, 'tga': 32, 'jpg': 16, 'bmp': 32}
# convert's output format of each file (a BMP with a BITMAPV5HEADER, a TGA
# with its rows bottom row first).
FORMATS = {'png': ['PNG24:'], 'tga': ['TGA:'], 'jpg': ['-type', 'TrueColor', '-quality', '100', 'JPEG:'],
           'bmp': ['BMP:']}


def filler(count, seed):
    """Text that compresses as little as XML does, without being random."""
    words = [b'rdf:Description', b'xmp:CreatorTool', b'photoshop:History', b'stEvt:when', b'x:xmpmeta']
    out = bytearray()
    n = seed
    while len(out) < count:
        n = (n * 1103515245 + 12345) & 0x7FFFFFFF
        out += words[n % len(words)] + b'="' + str(n).encode() + b'" '
    return bytes(out[:count])


def png_chunk(kind, data):
    return struct.pack('>I', len(data)) + kind + data + struct.pack('>I', zlib.crc32(kind + data) & 0xFFFFFFFF)


def xmp_packet(size):
    """An XMP packet of about the given size: an editor's history of saves."""
    head = (b'<?xpacket begin="\xef\xbb\xbf" id="W5M0MpCehiHzreSzNTczkc9d"?>\n'
            b'<x:xmpmeta xmlns:x="adobe:ns:meta/"><rdf:RDF xmlns:rdf="http://www.w3.org/1999/02/22-rdf-syntax-ns#">'
            b'<rdf:Description rdf:about="" xmlns:xmpMM="http://ns.adobe.com/xap/1.0/mm/" '
            b'xmlns:stEvt="http://ns.adobe.com/xap/1.0/sType/ResourceEvent#"><xmpMM:History><rdf:Seq>')
    tail = b'</rdf:Seq></xmpMM:History></rdf:Description></rdf:RDF></x:xmpmeta>\n<?xpacket end="w"?>'
    items = bytearray()
    n = 0
    while len(head) + len(items) + len(tail) < size:
        n += 1
        items += (b'<rdf:li stEvt:action="saved" stEvt:instanceID="xmp.iid:%08x" stEvt:when="2024-%02d-%02dT%02d:%02d:'
                  b'%02d" stEvt:softwareAgent="an image editor" stEvt:changed="/"/>' %
                  ((n * 2654435761) & 0xFFFFFFFF, n % 12 + 1, n % 28 + 1, n % 24, n % 60, (n * 7) % 60))
    return head + bytes(items) + tail


def png_with_xmp(png, size):
    """The XMP iTXt chunk goes right after IHDR, before the image data."""
    ihdr_end = 8 + 12 + struct.unpack('>I', png[8:12])[0]
    # Keyword, then no compression (flag and method 0), no language, no translated keyword.
    itxt = b'XML:com.adobe.xmp\0' + b'\0\0' + b'\0' + b'\0' + xmp_packet(size)
    return png[:ihdr_end] + png_chunk(b'iTXt', itxt) + png[ihdr_end:]


TGA_SIGNATURE = b'TRUEVISION-XFILE.\0'


def tga_with_developer_area(tga, size):
    """Pixels, then the developer area's data and its directory of one tag,
    then the TGA 2.0 footer pointing at the directory (no extension area)."""
    if tga.endswith(TGA_SIGNATURE):
        tga = tga[:-26]  # convert's own footer: replaced by ours
    header = tga[:18]
    id_length, map_type, _, _, map_length, map_bits, _, _, width, height, depth, _ = struct.unpack('<BBBHHBHHHHBB',
                                                                                                    header)
    end = 18 + id_length + (map_length * map_bits // 8 if map_type else 0) + width * height * depth // 8
    body = tga[:end]
    data = filler(size, 2)
    directory_at = len(body) + len(data)
    directory = struct.pack('<HHII', 1, 0x8000, len(body), len(data))
    footer = struct.pack('<II', 0, directory_at) + TGA_SIGNATURE
    return body + data + directory + footer


def jpeg_with_comments(jpeg, size):
    """Comment segments (at most 65533 bytes each) right after the SOF segment."""
    at = 2
    while True:
        marker = jpeg[at + 1]
        length = struct.unpack('>H', jpeg[at + 2:at + 4])[0]
        at += 2 + length
        if 0xC0 <= marker <= 0xC2:
            break
    comments = bytearray()
    left, seed = size, 3
    while left > 0:
        piece = filler(min(left, 65533), seed)
        comments += b'\xff\xfe' + struct.pack('>H', len(piece) + 2) + piece
        left -= len(piece)
        seed += 1
    return jpeg[:at] + bytes(comments) + jpeg[at:]


def jpeg_with_front_profile(jpeg, size):
    """An ICC profile in APP2 segments (each "ICC_PROFILE", its number and the
    count, then at most 65519 bytes) right after the start of image."""
    profile = icc_profile(size)
    pieces = [profile[at:at + 65000] for at in range(0, len(profile), 65000)]
    segments = bytearray()
    for number, piece in enumerate(pieces, 1):
        body = b'ICC_PROFILE\0' + bytes([number, len(pieces)]) + piece
        segments += b'\xff\xe2' + struct.pack('>H', len(body) + 2) + body
    return jpeg[:2] + bytes(segments) + jpeg[2:]


def icc_profile(size):
    """An ICC profile of the given size: its header and one private tag."""
    tag_at = 128 + 4 + 12
    header = struct.pack('>I4sI4s4s4s', size, b'none', 0x02100000, b'mntr', b'RGB ', b'XYZ ')
    header += bytes(12) + b'acsp' + bytes(128 - 40)
    tags = struct.pack('>I4sII', 1, b'zzzz', tag_at, size - tag_at)
    return header + tags + filler(size - tag_at, 4)


def bmp_with_profile(bmp, size):
    """bV5CSType 'MBED', the profile's offset (from the information header) and size."""
    info_size = struct.unpack('<I', bmp[14:18])[0]
    if info_size != 124:
        raise SystemExit('convert did not write a BITMAPV5HEADER (%d)' % info_size)
    profile = icc_profile(size)
    out = bytearray(bmp)
    out[2:6] = struct.pack('<I', len(bmp) + len(profile))
    out[14 + 56:14 + 60] = b'MBED'[::-1]  # 'MBED' as the little-endian word 0x4D424544
    out[14 + 112:14 + 120] = struct.pack('<II', len(bmp) - 14, len(profile))
    return bytes(out) + profile


ADD = {
    'png': lambda b: png_with_xmp(b, 3 * MiB // 2),
    'tga': lambda b: tga_with_developer_area(b, 2 * MiB),
    'jpg': lambda b: jpeg_with_comments(b, 23 * MiB // 10),
    'bmp': lambda b: bmp_with_profile(b, 2 * MiB),
}


def check(path, side):
    """ImageMagick must take the file as the picture it was made as."""
    shown = subprocess.run(['identify', '-regard-warnings', '-format', '%w %h', str(path)], check=True,
                           capture_output=True, text=True).stdout
    if shown != '%d %d' % (side, side):
        raise SystemExit('identify reads %s as %r' % (path, shown))


def main(out):
    out = Path(out)
    out.mkdir(parents=True, exist_ok=True)
    for ext, side in SIZES.items():
        plain = out / ('plain.' + ext)
        band = side // 4
        subprocess.run(['convert', '-size', '%dx%d' % (side, side), 'xc:white', '-fill', 'black', '-draw',
                        'rectangle 0,%d %d,%d' % (side - band, side - 1, side - 1)] + FORMATS[ext][:-1] +
                       [FORMATS[ext][-1] + str(plain)], check=True)
        meta = out / ('meta.' + ext)
        meta.write_bytes(ADD[ext](plain.read_bytes()))
        check(meta, side)
        (out / ('twin_meta.' + ext + '.gz')).write_bytes(gzip.compress(meta.read_bytes(), 6))
    front = out / 'front.jpg'
    front.write_bytes(jpeg_with_front_profile((out / 'plain.jpg').read_bytes(), 23 * MiB // 10))
    check(front, SIZES['jpg'])
    (out / 'twin_front.jpg.gz').write_bytes(gzip.compress(front.read_bytes(), 6))


if __name__ == '__main__':
    main(sys.argv[1])
