#!/usr/bin/env python3
"""Packs for data_packs.gm: the length-keyed scrambler ported from the
constants in engine/core/scrambler.h, zlib.crc32 and zlib for the rest.

  data_packs.py make DIR   python.pack (a table), changed.pack (one byte of it
                           changed), short.pack (4 bytes)
  data_packs.py check DIR  ours.pack, five.pack and encrypted.bin as written
"""
import os
import struct
import sys
import zlib

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from svs_format import Array, Raw, Table, make_pack, open_pack, scramble


def make(d):
    pack = make_pack(Table([("name", "Stew Co"), ("cash", 1250), ("stock", Array([1.5, 2.5]))]))
    open(os.path.join(d, "python.pack"), "wb").write(pack)
    changed = bytearray(pack)
    changed[len(changed) // 2] ^= 0x01
    open(os.path.join(d, "changed.pack"), "wb").write(bytes(changed))
    open(os.path.join(d, "short.pack"), "wb").write(pack[:4])


def fail(why):
    print("data_packs check: " + why)
    sys.exit(1)


def check(d):
    crc, value = open_pack(open(os.path.join(d, "ours.pack"), "rb").read())
    got = dict(value.pairs)
    if got.get("soup") != "tomato" or got.get("bowls") != 12 or not isinstance(got.get("raw"), Raw) \
            or got["raw"].data != bytes(range(256)) * 4:
        fail("ours.pack holds %r" % got)
    crc, value = open_pack(open(os.path.join(d, "five.pack"), "rb").read())
    if value != 5:
        fail("five.pack holds %r" % value)
    encrypted = open(os.path.join(d, "encrypted.bin"), "rb").read()
    plain = b"\x01\x02\x03"
    if len(encrypted) != 7 or struct.unpack(">I", encrypted[:4])[0] != zlib.crc32(plain) \
            or scramble(encrypted[4:]) != plain:
        fail("encrypted.bin is %s" % encrypted.hex())


if __name__ == "__main__":
    {"make": make, "check": check}[sys.argv[1]](sys.argv[2])
