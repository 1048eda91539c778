#!/usr/bin/python3
"""Writes small Collada documents that reach every part of the importer into a
folder (the collada harness's seeds): lambert effects and materials, meshes
whose triangles take VERTEX (positions and normals), NORMAL and TEXCOORD
inputs over several p lists, splines with their control vertices and degree,
and a node tree placed by matrices and translations, with bound materials.

  tests/fuzz/make_collada_seeds.py OUT_DIR
"""
import os
import sys
import xml.etree.ElementTree as ET

NS = "http://www.collada.org/2005/11/COLLADASchema"


def sub(parent, tag, text=None, **attrs):
    e = ET.SubElement(parent, tag, {k.rstrip("_"): str(v) for k, v in attrs.items()})
    if text is not None:
        e.text = text
    return e


def numbers(values):
    return " ".join(f"{v:g}" for v in values)


def document():
    root = ET.Element("COLLADA", {"xmlns": NS, "version": "1.4.1"})
    asset = sub(root, "asset")
    sub(asset, "up_axis", "Y_UP")
    return root


def effects(root, colours):
    lib_fx = sub(root, "library_effects")
    lib_mat = sub(root, "library_materials")
    for name, colour in colours.items():
        fx = sub(lib_fx, "effect", id=name + "-fx")
        lambert = sub(sub(sub(fx, "profile_COMMON"), "technique", sid="common"), "lambert")
        diffuse = sub(lambert, "diffuse")
        if colour is None:
            sub(diffuse, "texture", texture="page", texcoord="uv")
        else:
            sub(diffuse, "color", numbers(colour))
        mat = sub(lib_mat, "material", id=name, name=name)
        sub(mat, "instance_effect", url="#" + name + "-fx")


def float_source(parent, ident, values, stride):
    src = sub(parent, "source", id=ident)
    sub(src, "float_array", numbers(values), id=ident + "-array", count=len(values))
    tc = sub(src, "technique_common")
    acc = sub(tc, "accessor", source="#" + ident + "-array", count=len(values) // stride, stride=stride)
    for p in "XYZW"[:stride]:
        sub(acc, "param", name=p, type="float")
    return src


def mesh(lib, name, groups, normals_in_vertices=True):
    geo = sub(lib, "geometry", id=name, name=name)
    m = sub(geo, "mesh")
    float_source(m, name + "-pos", [0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 1, 0.5], 3)
    float_source(m, name + "-nrm", [0, 0, 1, 0, 1, 0, 1, 0, 0, 0, 0, -1], 3)
    float_source(m, name + "-uv", [0, 0, 1, 0, 0, 1, 1, 1], 2)
    verts = sub(m, "vertices", id=name + "-vtx")
    sub(verts, "input", semantic="POSITION", source="#" + name + "-pos")
    if normals_in_vertices:
        sub(verts, "input", semantic="NORMAL", source="#" + name + "-nrm")
    for material, inputs, lists in groups:
        tri = sub(m, "triangles", count=sum(len(p) for p in lists) // (3 * len(inputs)), material=material)
        for offset, semantic in enumerate(inputs):
            source = {"VERTEX": "-vtx", "NORMAL": "-nrm", "TEXCOORD": "-uv", "COLOR": "-pos"}[semantic]
            sub(tri, "input", offset=offset, semantic=semantic, source="#" + name + source)
        for p in lists:
            sub(tri, "p", " ".join(str(i) for i in p))
    return geo


def spline(lib, name, closed):
    geo = sub(lib, "geometry", id=name, name=name)
    s = sub(geo, "spline", closed=1 if closed else 0)
    float_source(s, name + "-pos", [0, 0, 0, 1, 2, 0, 3, 1, 0, 4, -1, 0], 3)
    float_source(s, name + "-w", [1, 0.5, 0.5, 1], 1)
    float_source(s, name + "-k", [0, 0, 0, 0, 1, 1, 1, 1], 1)
    cv = sub(s, "control_vertices")
    for semantic, suffix in (("POSITION", "-pos"), ("WEIGHTS", "-w"), ("KNOTS", "-k")):
        sub(cv, "input", semantic=semantic, source="#" + name + suffix)
    sub(sub(sub(s, "extra"), "technique", profile="MAYA"), "degree", "3")
    return geo


def node(parent, name, geometry=None, matrix=None, translate=None, bind=None):
    n = sub(parent, "node", id=name, name=name)
    if matrix is not None:
        sub(n, "matrix", numbers(matrix), sid="transform")
    if translate is not None:
        sub(n, "translate", numbers(translate), sid="translate")
    if geometry is not None:
        inst = sub(n, "instance_geometry", url="#" + geometry)
        if bind:
            tc = sub(sub(inst, "bind_material"), "technique_common")
            for symbol, target in bind.items():
                sub(tc, "instance_material", symbol=symbol, target="#" + target)
    return n


def scene(root):
    lib = sub(root, "library_visual_scenes")
    vs = sub(lib, "visual_scene", id="scene")
    sub(sub(root, "scene"), "instance_visual_scene", url="#scene")
    return vs


def write(root, path):
    ET.indent(root)
    ET.ElementTree(root).write(path, encoding="utf-8", xml_declaration=True)


def main(out):
    os.makedirs(out, exist_ok=True)
    skew = [1, 0.5, 0, 2, 0, 1, 0, -1, 0, 0, 2, 0.25, 0, 0, 0, 1]

    # Meshes: positions and normals through VERTEX, texture coordinates and
    # an ignored input at a further offset, two p lists, two triangle groups.
    root = document()
    effects(root, {"red": (1, 0, 0, 1), "paper": None})
    geos = sub(root, "library_geometries")
    mesh(geos, "quad", [("red", ["VERTEX", "TEXCOORD", "COLOR"], [[0, 0, 0, 1, 1, 1, 2, 2, 2], [1, 1, 1, 3, 3, 3, 2, 2, 2]]),
                        ("paper", ["VERTEX"], [[0, 1, 3]])])
    mesh(geos, "lit", [("red", ["VERTEX", "NORMAL", "TEXCOORD"], [[0, 0, 0, 1, 1, 1, 2, 0, 2]])], normals_in_vertices=False)
    vs = scene(root)
    top = node(vs, "Body", "quad", matrix=skew, bind={"red": "red", "paper": "paper"})
    arm = node(top, "Arm", "lit", translate=(1, -2, 0.5), bind={"red": "red"})
    node(arm, "Tip", translate=(0.5, 0, 0))
    node(vs, "Marker", translate=(3, 3, 0))
    write(root, os.path.join(out, "meshes.dae"))

    # Splines, open and closed, beside a mesh.
    root = document()
    effects(root, {"ink": (0, 0, 0, 1)})
    geos = sub(root, "library_geometries")
    spline(geos, "path", closed=False)
    spline(geos, "loop", closed=True)
    mesh(geos, "flag", [("ink", ["VERTEX"], [[0, 1, 2]])])
    vs = scene(root)
    node(vs, "Path", "path", matrix=skew)
    ring = node(vs, "Loop", "loop", translate=(0, 4, 0))
    node(ring, "Flag", "flag", bind={"ink": "ink"})
    write(root, os.path.join(out, "splines.dae"))


if __name__ == "__main__":
    main(sys.argv[1])
