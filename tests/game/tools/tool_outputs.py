#!/usr/bin/env python3
"""Checks what the conversion tools wrote, with the independent reader of
serialized values in tests/game/data/svs_format.py and python3-collada.

  tool_outputs.py sphere BIN DAE        the model of sphere_triangulate.dae
  tool_outputs.py scaled ONE TWO        TWO is ONE with x and y doubled
  tool_outputs.py palettized BIN        flags 11 and -paletize on the sphere
  tool_outputs.py pack PACK RAW         the gm tool's pack of {answer, name}
  tool_outputs.py text PACK TEXT        the gm tool's pack of one string
Prints "ok", or what differs and exits 1.
"""
import os
import struct
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "data"))
from svs_format import Raw, Table, VertexArray, Reader, open_pack, version_word, VERSION  # noqa: E402

FORMAT_BYTES = {0: 16, 5: 32, 6: 16}


def fail(why):
    print(why)
    sys.exit(1)


def nodes(path):
    word, value = Reader(open(path, "rb").read()).stream()
    if word != version_word(VERSION):
        fail("version word %s" % word.hex())
    return [dict(t.pairs) for t in value.items]


def vertices(array, floats):
    size = FORMAT_BYTES[array.code]
    return [struct.unpack_from("<%df" % floats, array.data, i * size) + (array.data[i * size:(i + 1) * size],)
            for i in range(array.count)]


def sphere(bin_path, dae_path):
    import collada
    (node,) = nodes(bin_path)
    if (node["name"], node["type"], node["ver"]) != ("pSphere1", "MESH", 3):
        fail("node %r %r %r" % (node["name"], node["type"], node["ver"]))
    mesh = node["vertex_array"]
    if not isinstance(mesh, VertexArray) or (mesh.count, mesh.code) != (2280, 6):
        fail("vertex array %r" % (mesh.__dict__ if isinstance(mesh, VertexArray) else mesh))
    ours = set()
    for x, y, z, raw in vertices(mesh, 3):
        if tuple(raw[12:16]) != (127, 127, 127, 255):
            fail("colour %r" % tuple(raw[12:16]))
        ours.add((round(x, 4), round(y, 4)))
    theirs = set()
    for geometry in collada.Collada(dae_path).geometries:
        for primitive in geometry.primitives:
            for triangle in primitive:
                for x, y, _ in triangle.vertices:
                    theirs.add((round(float(x), 4), round(float(y), 4)))
    if ours != theirs:
        fail("%d points differ" % len(ours ^ theirs))
    print("ok")


def scaled(one_path, two_path):
    (one,), (two,) = nodes(one_path), nodes(two_path)
    a, b = vertices(one["vertex_array"], 3), vertices(two["vertex_array"], 3)
    if len(a) != len(b):
        fail("counts %d %d" % (len(a), len(b)))
    for (x, y, z, _), (u, v, w, _) in zip(sorted(a), sorted(b)):
        if abs(u - 2 * x) > 1e-5 or abs(v - 2 * y) > 1e-5 or w != z:
            fail("(%g, %g, %g) became (%g, %g, %g)" % (x, y, z, u, v, w))
    print("ok")


def palettized(bin_path):
    (node,) = nodes(bin_path)
    mesh, outline = node["vertex_array"], node.get("silhouette")
    if mesh.code != 0:
        fail("mesh format %d" % mesh.code)
    ws = {v[3] for v in vertices(mesh, 4)}
    if ws != {12.0}:
        fail("palette indices %r" % ws)
    if outline is not None and outline.code != 5:
        fail("outline format %d" % outline.code)
    print("ok")


def pack(pack_path, raw_path):
    _, value = open_pack(open(pack_path, "rb").read())
    got = dict(value.pairs)
    inner = got.get("answer")
    if not isinstance(inner, Table) or dict(inner.pairs) != {"soup": "tomato", "bowls": 12}:
        fail("answer %r" % (inner.pairs if isinstance(inner, Table) else inner))
    raw = got.get("rawbuffer")
    if not isinstance(raw, Raw) or raw.data != open(raw_path, "rb").read():
        fail("rawbuffer %r" % raw)
    print("ok")


def text(pack_path, expected):
    _, value = open_pack(open(pack_path, "rb").read())
    if value != expected:
        fail("value %r" % (value,))
    print("ok")


if __name__ == "__main__":
    {"sphere": sphere, "scaled": scaled, "palettized": palettized, "pack": pack,
     "text": text}[sys.argv[1]](*sys.argv[2:])
