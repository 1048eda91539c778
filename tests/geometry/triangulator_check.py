#!/usr/bin/python3
"""The polygon triangulator and walker against shapely (Debian python3-shapely).

  triangulator_check.py write
      writes data/triangulator_polygons.txt: 1,000 random simple polygons,
      counter-clockwise, in single precision; even-numbered ones concave
      (star-shaped), odd-numbered ones convex. Each line:
        polygon LATTICE N x0 y0 ... xN-1 yN-1
      LATTICE is the lattice size the test cuts the polygon with. Running the
      script again writes the same file.

  triangulator_check.py check RESULTS
      reads what the triangulator test wrote for each polygon, in order:
        polygon I
        tri x0 y0 x1 y1 x2 y2          the triangles without a lattice
        outline LENGTH                 the length of the outline segments
        strip LO HI                    one lattice column, followed by
        piece x0 y0 ...                its pieces
        cell x0 y0 x1 y1 x2 y2         the triangles with the lattice (every
                                       fourth polygon's are checked)
        walk D X Y                     a looping walker after WalkDistance(D)
        length L                       its GetTotalWalkLength
      and checks every value against shapely; prints each mismatch and exits
      with status 1 when there is one.
"""
import math
import os
import sys

import numpy as np
from shapely.geometry import LinearRing, Polygon, box
from shapely.ops import unary_union

HERE = os.path.dirname(os.path.abspath(__file__))
DATA = os.path.join(HERE, "data", "triangulator_polygons.txt")


def f32(values):
    return np.asarray(values, dtype=np.float32).astype(np.float64)


def star(rng):
    while True:
        n = int(rng.randint(3, 40))
        centre = rng.uniform(-20.0, 20.0, size=2)
        angles = np.sort(rng.uniform(0.0, 2.0 * math.pi, size=n))
        radii = rng.uniform(1.0, 10.0, size=n)
        pts = f32(np.stack([centre[0] + radii * np.cos(angles), centre[1] + radii * np.sin(angles)], axis=1))
        if len({tuple(p) for p in pts}) == n and Polygon(pts).is_valid and LinearRing(pts).is_ccw:
            return pts


def convex(rng):
    while True:
        n = int(rng.randint(3, 40))
        centre = rng.uniform(-20.0, 20.0, size=2)
        angles = np.sort(rng.uniform(0.0, 2.0 * math.pi, size=n))
        radius = rng.uniform(1.0, 10.0)
        pts = f32(np.stack([centre[0] + radius * np.cos(angles), centre[1] + radius * np.sin(angles)], axis=1))
        ring = Polygon(pts)
        if len({tuple(p) for p in pts}) == n and ring.is_valid and LinearRing(pts).is_ccw and \
                ring.convex_hull.area - ring.area < 1e-9 * ring.area + 1e-12:
            return pts


def write():
    rng = np.random.RandomState(49)
    with open(DATA, "w") as out:
        for i in range(1000):
            pts = star(rng) if i % 2 == 0 else convex(rng)
            # From one to five cells a side.
            extent = max(np.ptp(pts[:, 0]), np.ptp(pts[:, 1]))
            lattice = float(np.float32(extent / rng.uniform(0.8, 4.5)))
            out.write("polygon %.9g %d %s\n" % (lattice, len(pts), " ".join("%.9g" % v for v in pts.ravel())))


def polygons():
    with open(DATA) as f:
        for line in f:
            words = line.split()
            n = int(words[2])
            yield float(words[1]), np.array([float(w) for w in words[3:3 + 2 * n]]).reshape(n, 2)


def collinear_corner(pts):
    n = len(pts)
    for i in range(n):
        a, b, c = pts[i - 1], pts[i], pts[(i + 1) % n]
        if (b[0] - a[0]) * (c[1] - a[1]) - (b[1] - a[1]) * (c[0] - a[0]) == 0.0:
            return True
    return False


def check(results):
    records = []
    with open(results) as f:
        for line in f:
            words = line.split()
            if words[0] == "polygon":
                records.append({"tri": [], "cell": [], "strips": [], "walk": []})
            elif words[0] in ("tri", "cell"):
                records[-1][words[0]].append(np.array([float(w) for w in words[1:]]).reshape(3, 2))
            elif words[0] == "strip":
                records[-1]["strips"].append((float(words[1]), float(words[2]), []))
            elif words[0] == "piece":
                records[-1]["strips"][-1][2].append(np.array([float(w) for w in words[1:]]).reshape(-1, 2))
            elif words[0] == "walk":
                records[-1]["walk"].append(tuple(float(w) for w in words[1:]))
            else:
                records[-1][words[0]] = float(words[1])
    failures = []

    def fail(i, text):
        failures.append("polygon %d: %s" % (i, text))

    data = list(polygons())
    if len(records) != len(data):
        print("%d results for %d polygons" % (len(records), len(data)))
        return 1
    for i, ((lattice, pts), r) in enumerate(zip(data, records)):
        poly = Polygon(pts)
        area = poly.area
        # The union of the lattice's many small triangles is the slow part:
        # every fourth polygon has it checked.
        for name in ("tri", "cell") if i % 4 == 0 else ("tri",):
            tris = np.array(r[name]).reshape(-1, 3, 2)
            ab, ac = tris[:, 1] - tris[:, 0], tris[:, 2] - tris[:, 0]
            if np.any(ab[:, 0] * ac[:, 1] - ab[:, 1] * ac[:, 0] <= 0.0):
                fail(i, "%s: a triangle without positive (counter-clockwise) area" % name)
            union = unary_union([Polygon(t) for t in tris]) if len(tris) else Polygon()
            # The lattice's cut points are rounded to single precision.
            limit = 1e-6 * area + (1e-7 * np.abs(pts).max() * poly.length if name == "cell" else 0.0)
            if union.symmetric_difference(poly).area >= limit:
                fail(i, "%s: the triangles cover %.9g of %.9g" % (name, union.area, area))
        if not collinear_corner(pts) and len(r["tri"]) != len(pts) - 2:
            fail(i, "%d triangles for %d corners" % (len(r["tri"]), len(pts)))
        perimeter = LinearRing(pts).length
        if abs(r["outline"] - perimeter) > 1e-5 * perimeter:
            fail(i, "outline %.9g, perimeter %.9g" % (r["outline"], perimeter))
        minx, miny, maxx, maxy = poly.bounds
        for lo, hi, pieces in r["strips"]:
            cut = poly.intersection(box(lo, miny - 1.0, hi, maxy + 1.0))
            parts = [g for g in getattr(cut, "geoms", [cut]) if g.geom_type == "Polygon" and g.area > 1e-9 * area]
            expected = sorted(g.area for g in parts)
            got = sorted(Polygon(p).area for p in pieces if len(p) >= 3)
            if len(expected) != len(got) or any(abs(a - b) > 1e-5 * area for a, b in zip(expected, got)):
                fail(i, "strip %g..%g: pieces %s, shapely %s" % (lo, hi, got, expected))
        ring = LinearRing(pts)
        if abs(r["length"] - ring.length) > 1e-5 * ring.length:
            fail(i, "walk length %.9g, ring %.9g" % (r["length"], ring.length))
        for d, x, y in r["walk"]:
            p = ring.interpolate(math.fmod(d, ring.length))
            if math.hypot(p.x - x, p.y - y) > 1e-4 * max(1.0, ring.length / 10.0):
                fail(i, "walk %g lands at (%g, %g), shapely (%g, %g)" % (d, x, y, p.x, p.y))
    for f in failures[:20]:
        print(f)
    if failures:
        print("%d mismatches" % len(failures))
    return 1 if failures else 0


if __name__ == "__main__":
    if len(sys.argv) >= 2 and sys.argv[1] == "write":
        write()
    elif len(sys.argv) >= 3 and sys.argv[1] == "check":
        sys.exit(check(sys.argv[2]))
    else:
        print(__doc__)
        sys.exit(2)
