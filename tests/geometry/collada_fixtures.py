#!/usr/bin/python3
"""Writes the Collada fixtures of the importer tests into data/collada/, with
python3-collada (Debian), and their reference values:

- nested.dae and nested_reference.txt: nested nodes placed by matrices and a
  translation; the reference lists the nodes in post-order with their world
  matrices (numpy products, column-major).
- one file per edge case of the importer (see CASES below).
- triangles.dae: the triangle-list and silhouette cases, one node each.
- objects.dae: the cases of the Collada script type: a red triangle placed
  at (1, 1, 5), a textured triangle and a locator.
- sphere_reference.txt: the positions, normals and texture coordinates of
  every triangle of assimp-testmodels' sphere_triangulate.dae, as
  python3-collada reads them.

python3-collada writes a node's matrix without a sid; the importer reads only
matrices with sid "transform" and translations with sid "translate", so the
script adds them. Edge cases that python3-collada cannot write are made by
editing its text. Running the script again writes the same files.

  tests/geometry/collada_fixtures.py            the fixtures
  tests/geometry/collada_fixtures.py --big PATH a 100,000-triangle model for
                                                bench/collada.cpp (not kept)
"""
import datetime
import os
import re
import sys

import numpy as np
import collada
from collada import Collada, geometry, material, scene, source

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "data", "collada")
SPHERE = "/usr/share/assimp/models/Collada/sphere_triangulate.dae"
FIXED_TIME = datetime.datetime(2024, 1, 1)


def new_document():
    doc = Collada()
    doc.assetInfo.created = FIXED_TIME
    doc.assetInfo.modified = FIXED_TIME
    return doc


def add_effect(doc, name, colour, shading="lambert"):
    effect = material.Effect(name + "-fx", [], shading, diffuse=colour)
    mat = material.Material(name, name, effect)
    doc.effects.append(effect)
    doc.materials.append(mat)
    return mat


def add_mesh(doc, name, positions, indices, normals=None, texcoords=None, symbol="mat"):
    """A geometry with one triangles element. indices: per vertex its slots in
    input order (position, then normal, then texcoord when given)."""
    sources = [source.FloatSource(name + "-pos", np.array(positions, dtype=float).ravel(), ("X", "Y", "Z"))]
    inputs = source.InputList()
    inputs.addInput(0, "VERTEX", "#" + name + "-pos")
    offset = 1
    if normals is not None:
        sources.append(source.FloatSource(name + "-nrm", np.array(normals, dtype=float).ravel(), ("X", "Y", "Z")))
        inputs.addInput(offset, "NORMAL", "#" + name + "-nrm")
        offset += 1
    if texcoords is not None:
        sources.append(source.FloatSource(name + "-uv", np.array(texcoords, dtype=float).ravel(), ("S", "T")))
        inputs.addInput(offset, "TEXCOORD", "#" + name + "-uv")
    geom = geometry.Geometry(doc, name, name, sources)
    geom.primitives.append(geom.createTriangleSet(np.array(indices, dtype=int).ravel(), inputs, symbol))
    doc.geometries.append(geom)
    return geom


def mesh_node(name, geom, mat, transforms=(), symbol="mat"):
    return scene.Node(name, children=[scene.GeometryNode(geom, [scene.MaterialNode(symbol, mat, inputs=[])])],
                      transforms=list(transforms))


def matrix(m):
    return scene.MatrixTransform(np.array(m, dtype=np.float32).ravel())


def write(doc, nodes, name, edit=None):
    s = scene.Scene("scene", nodes)
    doc.scenes.append(s)
    doc.scene = s
    path = os.path.join(OUT, name)
    doc.write(path)
    with open(path) as f:
        text = f.read()
    # The importer's sids; the vertices element names its source after the
    # geometry's positions source, as python3-collada writes it.
    text = text.replace("<matrix>", '<matrix sid="transform">').replace("<translate>", '<translate sid="translate">')
    if edit:
        text = edit(text)
    with open(path, "w") as f:
        f.write(text)


def triangle_doc(edit=None, name="case.dae", normals=True, texcoords=False, shading="lambert"):
    """One red triangle in one node: the base of the edge cases."""
    doc = new_document()
    mat = add_effect(doc, "red", (1, 0, 0, 1), shading)
    geom = add_mesh(doc, "tri", [(0, 0, 0), (1, 0, 0), (0, 1, 0)],
                    [[0, 0, 0], [1, 0, 1], [2, 0, 2]] if normals and texcoords else
                    [[0, 0], [1, 0], [2, 0]] if normals else
                    [[0, 0], [1, 1], [2, 2]] if texcoords else [[0], [1], [2]],
                    normals=[(0, 0, 1)] if normals else None,
                    texcoords=[(0, 0), (1, 0), (0, 1)] if texcoords else None)
    write(doc, [mesh_node("node", geom, mat)], name, edit)


def sub(pattern, replacement, count=1):
    def edit(text):
        new, n = re.subn(pattern, replacement, text, count=count)
        assert n >= 1, pattern
        return new
    return edit


def chain(*edits):
    def edit(text):
        for e in edits:
            text = e(text)
        return text
    return edit


# name, how it is made
CASES = [
    ("p_plain.dae", dict()),
    ("p_trailing_blank.dae", dict(edit=sub(r"<p>([^<]*)</p>", r"<p>\1 </p>"))),
    ("phong.dae", dict(shading="phong")),
    ("texture_diffuse.dae", dict(edit=sub(r"<diffuse>\s*<color>[^<]*</color>\s*</diffuse>",
                                          '<diffuse><texture texture="image0" texcoord="UVSET0"/></diffuse>'))),
    ("texcoord_no_normals.dae", dict(normals=False, texcoords=True)),
    # A COLOR input at offset 2 is ignored but makes the stride 3.
    ("stride3_ignored.dae", dict(edit=chain(
        sub(r'(<input offset="1" semantic="NORMAL" source="#tri-nrm"/>)',
            r'\1<input offset="2" semantic="COLOR" source="#tri-nrm"/>'),
        sub(r"<p>[^<]*</p>", "<p>0 0 5 1 0 5 2 0 5</p>")))),
    # The same with the last vertex's position slot missing.
    ("short_index_list.dae", dict(edit=chain(
        sub(r'(<input offset="1" semantic="NORMAL" source="#tri-nrm"/>)',
            r'\1<input offset="2" semantic="COLOR" source="#tri-nrm"/>'),
        sub(r"<p>[^<]*</p>", "<p>0 0 5 1 0 5</p>")))),
    ("float_array_count_large.dae", dict(edit=sub(r'<float_array count="9" id="tri-pos-array">',
                                                   '<float_array count="12" id="tri-pos-array">'))),
    # Six values read of nine: two positions, and vertex 2 indexes past them.
    ("float_array_count_small.dae", dict(edit=sub(r'<float_array count="9" id="tri-pos-array">',
                                                   '<float_array count="6" id="tri-pos-array">'))),
    ("texcoord_stride2.dae", dict(texcoords=True)),
    ("invalid_sid.dae", dict(edit=sub(r"</instance_geometry>",
                                      '</instance_geometry><matrix sid="matrix">1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1</matrix>'))),
    ("url_not_found.dae", dict(edit=sub(r'<instance_geometry url="#tri">', '<instance_geometry url="#nothing">'))),
]


def write_cases():
    for name, kwargs in CASES:
        triangle_doc(name=name, **kwargs)


def write_nested():
    doc = new_document()
    rng = np.random.RandomState(78)

    def rigid():
        q, _ = np.linalg.qr(rng.normal(size=(3, 3)))
        m = np.identity(4)
        m[:3, :3] = q * rng.uniform(0.5, 2.0)
        m[:3, 3] = rng.uniform(-5, 5, size=3)
        return m.astype(np.float32).astype(np.float64)

    mats = {name: rigid() for name in ("Root", "Arm", "Leg", "Other")}
    offset = np.array([1.5, -2.25, 0.5])
    translate = np.identity(4)
    translate[:3, 3] = offset
    hand = scene.Node("Hand", transforms=[scene.TranslateTransform(*offset)])
    arm = scene.Node("Arm", children=[hand], transforms=[matrix(mats["Arm"])])
    leg = scene.Node("Leg", transforms=[matrix(mats["Leg"])])
    root = scene.Node("Root", children=[arm, leg], transforms=[matrix(mats["Root"])])
    other = scene.Node("Other", transforms=[matrix(mats["Other"])])
    bare = scene.Node("Bare")
    write(doc, [root, other, bare], "nested.dae")
    world = {
        "Root": mats["Root"],
        "Arm": mats["Root"] @ mats["Arm"],
        "Hand": mats["Root"] @ mats["Arm"] @ translate,
        "Leg": mats["Root"] @ mats["Leg"],
        "Other": mats["Other"],
        "Bare": np.identity(4),
    }
    with open(os.path.join(OUT, "nested_reference.txt"), "w") as f:
        f.write("# node, then its world matrix column by column (numpy products)\n")
        for name in ("Hand", "Arm", "Leg", "Root", "Other", "Bare"):
            f.write(name + " " + " ".join("%.9g" % v for v in world[name].T.ravel()) + "\n")


def write_triangles():
    """The triangle-list and silhouette cases, one node each."""
    doc = new_document()
    red = add_effect(doc, "red", (1, 0, 0, 1))
    blue = add_effect(doc, "blue", (0, 0, 1, 1))
    nodes = []

    def node(name, positions, indices, mat, transforms=(), normals=None):
        if normals is None:
            normals = [(0, 0, 1)]
            indices = [[i, 0] for i in np.array(indices).ravel()]
        geom = add_mesh(doc, name, positions, indices, normals=normals)
        nodes.append(mesh_node(name, geom, mat, transforms))

    node("one", [(0, 0, 0), (1, 0, 0), (0, 1, 0)], [0, 1, 2], red)
    node("shared", [(0, 0, 0), (1, 0, 0), (0, 1, 0), (1, 1, 1)], [0, 1, 2, 2, 1, 3], red)
    # Two materials: the second triangle is blue, and higher at its first vertex.
    doc2_geom = add_mesh(doc, "shared2", [(0, 0, 0), (1, 0, 0), (0, 1, 0), (1, 1, 1)],
                         [[0, 0], [1, 0], [2, 0]], normals=[(0, 0, 1)], symbol="a")
    ts = source.InputList()
    ts.addInput(0, "VERTEX", "#shared2-pos")
    ts.addInput(1, "NORMAL", "#shared2-nrm")
    doc2_geom.primitives.append(doc2_geom.createTriangleSet(np.array([3, 0, 2, 0, 1, 0]), ts, "b"))
    nodes.append(scene.Node("shared2", children=[scene.GeometryNode(
        doc2_geom, [scene.MaterialNode("a", red, inputs=[]), scene.MaterialNode("b", blue, inputs=[])])]))
    node("weld005", [(0, 0, 0), (1, 0, 0), (0, 1, 0), (1.005, 0.005, 0), (0.005, 1.005, 0), (1, 1, 0)],
         [0, 1, 2, 4, 3, 5], red)
    node("weld02", [(0, 0, 0), (1, 0, 0), (0, 1, 0), (1.02, 0.02, 0), (0.02, 1.02, 0), (1, 1, 0)],
         [0, 1, 2, 4, 3, 5], red)
    node("layers", [(0, 0, 1), (1, 0, 1), (0, 1, 1), (2, 0, 0), (3, 0, 0), (2, 1, 0), (4, 0, 2), (5, 0, 2),
                    (4, 1, 2.5)], [0, 1, 2, 3, 4, 5, 6, 7, 8], red)
    node("freeze_translate", [(1, 2, 3), (2, 2, 3), (1, 3, 3)], [0, 1, 2], red,
         transforms=[matrix([[1, 0, 0, 5], [0, 1, 0, 0], [0, 0, 1, 0], [0, 0, 0, 1]])])
    node("freeze_scale", [(1, 2, 3), (2, 2, 3), (1, 3, 3)], [[0, 0], [1, 1], [2, 0]], red,
         transforms=[matrix([[2, 0, 0, 0], [0, 2, 0, 0], [0, 0, 2, 0], [0, 0, 0, 1]])],
         normals=[(0, 0, 1), (0.6, 0.8, 0)])
    write(doc, nodes, "triangles.dae")


def write_sphere_reference():
    model = collada.Collada(SPHERE)
    tri = model.geometries[0].primitives[0]
    positions = tri.vertex[tri.vertex_index]
    normals = tri.normal[tri.normal_index]
    uvs = tri.texcoordset[0][tri.texcoord_indexset[0]]
    with open(os.path.join(OUT, "sphere_reference.txt"), "w") as f:
        f.write("# %d triangles of sphere_triangulate.dae as python3-collada %s reads them: per vertex "
                "position, normal, texture coordinate\n" % (len(tri), collada.__version__))
        for t in range(len(tri)):
            words = []
            for k in range(3):
                words += ["%.9g" % v for v in positions[t][k]]
                words += ["%.9g" % v for v in normals[t][k]]
                words += ["%.9g" % v for v in uvs[t][k]]
            f.write(" ".join(words) + "\n")


def write_big(path):
    """100,000 triangles over a 225 x 225 grid of vertices with normals and
    texture coordinates, in 4 groups of 2 materials."""
    doc = new_document()
    red = add_effect(doc, "red", (1, 0, 0, 1))
    blue = add_effect(doc, "blue", (0, 0, 1, 1))
    n = 225
    ys, xs = np.mgrid[0:n, 0:n]
    pos = np.stack([xs.ravel() * 0.1, ys.ravel() * 0.1, np.sin(xs.ravel() * 0.3) * np.cos(ys.ravel() * 0.2)], axis=1)
    nrm = np.tile([0.0, 0.0, 1.0], (n * n, 1))
    uv = np.stack([xs.ravel() / (n - 1), ys.ravel() / (n - 1)], axis=1)
    quads = [(y * n + x, y * n + x + 1, (y + 1) * n + x, (y + 1) * n + x + 1) for y in range(n - 1) for x in range(n - 1)]
    tris = []
    for a, b, c, d in quads:
        tris += [(a, b, c), (c, b, d)]
    tris = np.array(tris[:100000])
    sources = [source.FloatSource("big-pos", pos.ravel(), ("X", "Y", "Z")),
               source.FloatSource("big-nrm", nrm.ravel(), ("X", "Y", "Z")),
               source.FloatSource("big-uv", uv.ravel(), ("S", "T"))]
    geom = geometry.Geometry(doc, "big", "big", sources)
    inputs = source.InputList()
    inputs.addInput(0, "VERTEX", "#big-pos")
    inputs.addInput(1, "NORMAL", "#big-nrm")
    inputs.addInput(2, "TEXCOORD", "#big-uv")
    for g, part in enumerate(np.array_split(tris, 4)):
        idx = np.repeat(part.ravel(), 3)
        geom.primitives.append(geom.createTriangleSet(idx, inputs, "a" if g % 2 == 0 else "b"))
    doc.geometries.append(geom)
    node = scene.Node("big", children=[scene.GeometryNode(
        geom, [scene.MaterialNode("a", red, inputs=[]), scene.MaterialNode("b", blue, inputs=[])])],
        transforms=[matrix(np.identity(4))])
    s = scene.Scene("scene", [node])
    doc.scenes.append(s)
    doc.scene = s
    doc.write(path)
    with open(path) as f:
        text = f.read().replace("<matrix>", '<matrix sid="transform">')
    with open(path, "w") as f:
        f.write(text)


def write_objects():
    doc = new_document()
    red = add_effect(doc, "red", (1, 0, 0, 1))
    grey = add_effect(doc, "grey", (0.5, 0.5, 0.5, 1))
    plain = add_mesh(doc, "plain", [(0, 0, 0), (1, 0, 0), (0, 1, 0)], [[0, 0], [1, 0], [2, 0]],
                     normals=[(0, 0, 1)])
    textured = add_mesh(doc, "textured", [(0, 0, 0), (2, 0, 0), (0, 2, 0)], [[0, 0, 0], [1, 0, 1], [2, 0, 2]],
                        normals=[(0, 0, 1)], texcoords=[(0, 0), (1, 0), (0, 1)])
    nodes = [mesh_node("placed", plain, red, [scene.TranslateTransform(1, 1, 5)]),
             mesh_node("textured", textured, grey),
             scene.Node("locator", transforms=[scene.TranslateTransform(-1, 2, 3)])]
    write(doc, nodes, "objects.dae")


def main():
    if len(sys.argv) == 3 and sys.argv[1] == "--big":
        write_big(sys.argv[2])
        return
    os.makedirs(OUT, exist_ok=True)
    write_cases()
    write_nested()
    write_triangles()
    write_objects()
    write_sphere_reference()


if __name__ == "__main__":
    main()
