#!/usr/bin/env python3
"""The tables a shader loader should reflect, from `spirv-cross X.spv --reflect`.

  reflect_reference.py X.json ...   writes X.txt beside each file

One line per fact, in the form the loader test prints its own tables:
  default SLOT
  layout INDEX SLOT SIZE            (index slot + 1, 0 the default buffer)
  var INDEX OFFSET CLASS WORDS NAME (offsets and sizes in 32-bit words)
  sampler SLOT NAME
Sizes follow Direct3D: a buffer is rounded up to 16 bytes; a member's size
stops at the end of its last element, row or column. Class 4 is an HLSL
column_major matrix (SPIR-V RowMajor), 10 a row_major one.
"""
import json
import re
import sys


def type_shape(name):
    """(columns, rows) of a GLSL type name; scalars are (1, 1)."""
    m = re.fullmatch(r"[iudb]?mat(\d)(?:x(\d))?", name)
    if m:
        columns = int(m.group(1))
        return columns, int(m.group(2) or columns)
    m = re.fullmatch(r"[iudb]?vec(\d)", name)
    if m:
        return 1, int(m.group(1))
    return 1, 1


def struct_size(types, type_id):
    last = types[type_id]["members"][-1]
    return last["offset"] + member_bytes(types, last)


def member_bytes(types, member):
    kind = member["type"]
    if kind in types:
        element = struct_size(types, kind)
    else:
        columns, rows = type_shape(kind)
        if columns > 1:
            stride = member["matrix_stride"]
            if member.get("row_major"):
                element = (rows - 1) * stride + columns * 4
            else:
                element = (columns - 1) * stride + rows * 4
        else:
            element = rows * 4
    count = 1
    for n in member.get("array", []):
        count *= n
    if count == 1 and not member.get("array"):
        return element
    stride = member["array_stride"]
    dims = member["array"]
    for d in dims[:-1]:
        stride //= d
    return (count - 1) * stride + element


def member_class(types, member):
    if member["type"] in types or type_shape(member["type"])[0] == 1:
        return 0
    return 4 if member.get("row_major") else 10


def describe(doc):
    lines = []
    print = lambda *words: lines.append(" ".join(str(w) for w in words))
    types = doc.get("types", {})
    ubos = doc.get("ubos", [])
    used = {u["binding"] for u in ubos if not u["name"].startswith("$")}
    default = -1
    for u in ubos:
        if u["name"].startswith("$"):
            default = u["binding"]
            if default in used:
                default = min(s for s in range(32) if s not in used)
    print("default", default)
    for u in sorted(ubos, key=lambda u: -1 if u["name"].startswith("$") else u["binding"]):
        is_default = u["name"].startswith("$")
        slot = -1 if is_default else u["binding"]
        index = slot + 1
        size = (u["block_size"] + 15) // 16 * 16
        print("layout", index, slot, size)
        members = sorted(types[u["type"]]["members"], key=lambda m: m["offset"])
        for m in members:
            words = (member_bytes(types, m) + 3) // 4
            print("var", index, m["offset"] // 4, member_class(types, m), words, m["name"])
    samplers = doc.get("separate_samplers", []) + doc.get("textures", [])
    for s in sorted(samplers, key=lambda s: s["binding"]):
        name = s["name"][1:] if s["name"].startswith("$") else s["name"]
        print("sampler", s["binding"], name)
    return "".join(line + "\n" for line in lines)


def main(paths):
    for path in paths:
        with open(path) as f:
            text = describe(json.load(f))
        with open(path[: -len(".json")] + ".txt", "w") as f:
            f.write(text)


if __name__ == "__main__":
    main(sys.argv[1:])
