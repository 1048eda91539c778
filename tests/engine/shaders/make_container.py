#!/usr/bin/env python3
"""Writes a shader container ("OMFX") around a SPIR-V file.

  make_container.py OUT SPV DEFAULT_SLOT SAMPLERS [LAYOUT ...]

SAMPLERS is a comma-separated list of sampler names by slot ("" for none).
Each LAYOUT is "SIZE" (no variables) or "SIZE:name/offset/class/words,...";
layout j serves buffer slot j - 1 (layout 0 is the default buffer). Names are
stored as their FNV-1 hashes. With --cut N the file is written N bytes short.
"""
import struct
import sys


def fnv1(text):
    h = 0x811C9DC5
    for b in text.encode():
        h = (h * 16777619) & 0xFFFFFFFF
        h ^= b
    return h


def main(argv):
    cut = 0
    if len(argv) > 2 and argv[1] == "--cut":
        cut = int(argv[2])
        argv = argv[:1] + argv[3:]
    out, spv, default_slot, samplers = argv[1], argv[2], int(argv[3]), argv[4]
    names = [n for n in samplers.split(",")] if samplers else []
    tables = struct.pack("<I", len(names)) + b"".join(struct.pack("<I", fnv1(n)) for n in names)
    layouts = argv[5:]
    tables += struct.pack("<I", len(layouts))
    for layout in layouts:
        size, _, fields = layout.partition(":")
        variables = [v.split("/") for v in fields.split(",")] if fields else []
        tables += struct.pack("<II", len(variables), int(size))
        for name, offset, klass, words in variables:
            tables += struct.pack("<IIII", int(offset), int(klass), int(words), fnv1(name))
    blob = open(spv, "rb").read()
    header = b"OMFX" + struct.pack("<Ii", 12 + len(tables), default_slot)
    data = header + tables + blob
    open(out, "wb").write(data[: len(data) - cut])


if __name__ == "__main__":
    main(sys.argv)
