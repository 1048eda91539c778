#!/usr/bin/env python3
"""Files for streamer_bytes.gm, and the check of what it wrote.

    streamer_bytes.py make DIR    writes the inputs into DIR
    streamer_bytes.py check DIR   checks the outputs in DIR (exit 1 on a mismatch)
"""
import gzip
import os
import struct
import sys


def fnv1(data):
    h = 0x811C9DC5
    for b in data:
        h = (h * 16777619) & 0xFFFFFFFF
        h ^= b
    return h


def make(d):
    def put(name, data):
        with open(os.path.join(d, name), "wb") as f:
            f.write(data)

    put("fffe.bin", b"\xff\xfe")
    put("string.bin", b"\x00\x00\x00\x03abc\x00")
    put("arr3.bin", b"\xfe\xff\x7f\x00\x00\x80")
    put("numbers_py.bin", struct.pack(">bhiqfd2f3f4f", -3, -300, -70000, -(1 << 40), 0.25, 1e-3,
                                      1, 2, 3, 4, 5, 6, 7, 8, 9))
    with gzip.open(os.path.join(d, "twin.bin.gz"), "wb") as f:
        f.write(struct.pack(">i", 4242) + b"\x00\x00\x00\x02gz\x00")
    put("empty.bin", b"")
    put("small.bin", b"small file")
    put("64k.bin", bytes(range(256)) * 256)
    put("64k1.bin", bytes(65537))


def check(d):
    def get(name):
        with open(os.path.join(d, name), "rb") as f:
            return f.read()

    failures = []

    def expect(name, actual, wanted):
        if actual != wanted:
            failures.append("%s: %r, wanted %r" % (name, actual, wanted))

    expect("abc.bin", get("abc.bin"), bytes.fromhex("00000003 61626300"))
    expect("short.bin", get("short.bin"), bytes.fromhex("2345"))
    numbers = get("numbers.bin")
    # Script floats are single precision: 1.0e30 is pushed as the double of that single.
    head = struct.calcsize(">3d2f2qib2f3f4f")
    expect("numbers.bin", struct.unpack(">3d2f2qib2f3f4f", numbers[:head]),
           (2.75, -3.0, struct.unpack("<f", struct.pack("<f", 1e30))[0], 1.5, -7.0, -2, 0x12345678, -559038737, -1, 1, 2, 4, 5, 6, 7, 8, 9, 10))
    expect("numbers.bin text", numbers[head:], b"abc\r\n\x01\x02\x03")
    expect("arrays.bin", get("arrays.bin"),
           bytes.fromhex("010000 ffffff feff7f 000080") + struct.pack(">hh", 0x1234, -2) + b"\x2c\xff" +
           struct.pack(">ii", -5, 70000))
    expect("gap.bin", get("gap.bin"), bytes.fromhex("00000001 000000000000 07"))
    expect("append.bin", get("append.bin"), b"0123456789789")
    expect("file.bin", get("file.bin"), struct.pack(">i", 0x01020304) + b"\x00\x00\x00\x04file\x00")
    hashes = struct.unpack(">5q", get("hashes.bin"))
    expect("hashes", hashes, (0, fnv1(get("small.bin")), fnv1(get("64k.bin")), 0, 0))
    for f in failures:
        print(f)
    return 1 if failures else 0


if __name__ == "__main__":
    if sys.argv[1] == "make":
        make(sys.argv[2])
    else:
        sys.exit(check(sys.argv[2]))
