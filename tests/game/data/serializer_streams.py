#!/usr/bin/env python3
"""Streams for serializer_streams.gm, written and read by svs_format (struct).

  serializer_streams.py make DIR   python.bin (a manager Map'ped as id 1 first),
                                   v19.bin (the int 5 as version 19)
  serializer_streams.py check DIR  ours.bin decodes to the values the script wrote
"""
import os
import struct
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from svs_format import (Array, Color, I64, Raw, Reader, Table, Typed, Vec, Vec4, VertexArray, WStr, Writer,
                        version_word)


def make(d):
    top = Table()
    verts = struct.pack("<4f4e", 1, 2, 3, 1, 0.5, 0.25, 1, 1) + struct.pack("<4f4e", -1, -2, 0, 1, 1, 1, 1, 0)
    many = Array(["s%d" % i for i in range(70000)])
    top.pairs = [
        ("self", top),
        ("names", Array(["soup", "stew", "soup"])),
        ("ints", Typed(12, [1, -2, 300000])),
        ("floats", Typed(13, [0.5, -1.25])),
        ("longs", Typed(14, [1 << 40, -5])),
        ("wide", WStr([0x65E5, 0x672C, 0xD83D, 0xDE00])),
        ("raw", Raw(b"\x01\x02\xff")),
        ("verts", VertexArray(4, 2, 3, 1, 6, (0.0, -2.0, 2.0, 4.0), 1, verts)),
        ("many", many),
        ("after", Table([("x", 5), ("again", "soup")])),
        ("mixed", Array([1, 2.5, "soup", None, Vec(1, 2, 3), Vec4(1, 2, 3, 4), I64(-(1 << 33)), Color(1, 2, 3, 65535)])),
    ]
    open(os.path.join(d, "python.bin"), "wb").write(Writer(first_id=2).stream(top))
    open(os.path.join(d, "v19.bin"), "wb").write(Writer().stream(5, version=19))


def fail(why):
    print("serializer_streams check: " + why)
    sys.exit(1)


def check(d):
    data = open(os.path.join(d, "ours.bin"), "rb").read()
    word, v = Reader(data).stream()
    if word != version_word(20):
        fail("version word %r" % word)
    got = dict(v.pairs)
    want_scalars = {"i": 7, "f": 1.5, "s": "text"}
    for k, x in want_scalars.items():
        if got.get(k) != x:
            fail("%s is %r" % (k, got.get(k)))
    checks = [
        ("vec", lambda x: x.v == (1.0, 2.0, 3.0)),
        ("v4", lambda x: x.v == (1.0, 2.0, 3.0, 4.0)),
        ("big", lambda x: x.v == 1 << 40),
        ("col", lambda x: x.v == (65535, 0, 32768, 65535)),
        ("ints", lambda x: x.tag == 12 and x.items == [3, -4]),
        ("floats", lambda x: x.tag == 13 and x.items == [0.25]),
        ("longs", lambda x: x.tag == 14 and x.items == [9, 10]),
        ("wide", lambda x: x.units == [0x61, 0xE9]),
        ("raw", lambda x: x.data == b"\x05\xfb"),
        ("arr", lambda x: x.items[0] == 1 and x.items[1] == "text" and x.items[2] is v),
        ("same", lambda x: x is got["arr"]),
        ("empty", lambda x: isinstance(x, Table) and x.pairs == []),
    ]
    for k, ok in checks:
        if k not in got or not ok(got[k]):
            fail("%s is %r" % (k, vars(got[k]) if k in got and hasattr(got[k], "__dict__") else got.get(k)))


if __name__ == "__main__":
    {"make": make, "check": check}[sys.argv[1]](sys.argv[2])
