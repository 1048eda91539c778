#!/usr/bin/python3
"""Writes data/polygon_reference.txt: 1,000 random polygons with reference
values from shapely (Debian python3-shapely, GEOS), for the Polygon2d tests.
Even-numbered polygons are star-shaped and simple, odd-numbered ones are random
points that cross themselves. Half of them are open (a path). Each line:

  polygon SIMPLE CLOSED N x0 y0 ... : the vertices (single-precision values)
  surface S clockwise C circumference L
      S = 2 x Polygon.area, C = not LinearRing.is_ccw, L = LinearRing.length
  point X Y DISTANCE INSIDE
      DISTANCE to the ring (closed) or the LineString (open); INSIDE is
      Polygon.contains for simple polygons and points more than 1e-3 from
      the boundary, -1 otherwise
  rect MINX MINY MAXX MAXY OVERLAP   (simple polygons only)
      the rectangle intersects the polygon (closed) or its path (open)
  pair INTERSECTS: this polygon's ring and the next polygon's ring intersect

Running the script again writes the same file.
Usage: tests/geometry/polygon_reference.py
"""
import math
import os

import numpy as np
from shapely.geometry import LinearRing, LineString, Point, Polygon, box

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "data", "polygon_reference.txt")


def f32(values):
    return np.asarray(values, dtype=np.float32).astype(np.float64)


def star(rng):
    while True:
        n = int(rng.randint(3, 41))
        centre = rng.uniform(-20.0, 20.0, size=2)
        angles = np.sort(rng.uniform(0.0, 2.0 * math.pi, size=n))
        radii = rng.uniform(1.0, 10.0, size=n)
        pts = np.stack([centre[0] + radii * np.cos(angles), centre[1] + radii * np.sin(angles)], axis=1)
        if rng.randint(2):
            pts = pts[::-1]
        pts = f32(pts)
        if LinearRing(pts).is_simple and Polygon(pts).is_valid:
            return pts


def crossing(rng):
    while True:
        n = int(rng.randint(4, 21))
        centre = rng.uniform(-20.0, 20.0, size=2)
        pts = f32(centre + rng.uniform(-10.0, 10.0, size=(n, 2)))
        if not LinearRing(pts).is_simple:
            return pts


def main():
    rng = np.random.RandomState(48)
    polygons = []
    for k in range(1000):
        simple = k % 2 == 0
        pts = star(rng) if simple else crossing(rng)
        polygons.append((simple, bool(rng.randint(2)), pts))

    lines = ["# made by polygon_reference.py (shapely %s)" % __import__("shapely").__version__]
    for k, (simple, closed, pts) in enumerate(polygons):
        ring = LinearRing(pts)
        path = ring if closed else LineString(pts)
        poly = Polygon(pts)
        lines.append("polygon %d %d %d %s" % (int(simple), int(closed), len(pts),
                                               " ".join("%.9g %.9g" % (x, y) for x, y in pts)))
        lines.append("surface %.9g clockwise %d circumference %.9g" %
                     (2.0 * poly.area, int(not ring.is_ccw), ring.length))
        lo, hi = pts.min(axis=0), pts.max(axis=0)
        span = hi - lo
        for _ in range(8):
            p = f32(rng.uniform(lo - 0.2 * span, hi + 0.2 * span))
            inside = -1
            if simple and ring.distance(Point(p)) > 1e-3:
                inside = int(poly.contains(Point(p)))
            lines.append("point %.9g %.9g %.9g %d" % (p[0], p[1], path.distance(Point(p)), inside))
        if simple:
            for _ in range(4):
                a = f32(rng.uniform(lo - 0.3 * span, hi + 0.3 * span))
                size = f32(rng.uniform(0.02, 0.5, size=2) * span)
                b = f32(a + size)
                rect = box(a[0], a[1], b[0], b[1])
                overlap = rect.intersects(poly if closed else path)
                lines.append("rect %.9g %.9g %.9g %.9g %d" % (a[0], a[1], b[0], b[1], int(overlap)))
        other = polygons[(k + 1) % len(polygons)][2]
        lines.append("pair %d" % int(ring.intersects(LinearRing(other))))
    with open(OUT, "w") as f:
        f.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()
