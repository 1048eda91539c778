#!/usr/bin/python3
"""Writes data/spline_reference.txt: 200 random Catmull-Rom and Bezier splines
(half of each kind open, half closed) with points of every segment and the
segments' lengths, computed by scipy (Debian python3-scipy) independently of
the engine:

- Catmull-Rom points: scipy.interpolate.CubicHermiteSpline through P1 and P2
  with tangents (P2 - P0) / 2 and (P3 - P1) / 2; neighbours wrap on a closed
  spline and are extrapolated (2 P1 - P2, 2 P2 - P1) at the ends of an open one.
- Bezier points: scipy.interpolate.BPoly with the Bernstein coefficients
  B0 = P, B1 = P + out handle, B2 = Q + in handle, B3 = Q.
- Lengths: scipy.integrate.quad of |P'(t)| from 0 to the last local time of the
  engine's length sum (t = t + 0.001 in single precision while t <= 0.999999).

Inputs are single-precision numbers, written with nine significant digits so
that the engine reads exactly the values used here. Running the script again
writes the same file.
Usage: tests/geometry/spline_reference.py
"""
import os

import numpy as np
from scipy.integrate import quad
from scipy.interpolate import BPoly, CubicHermiteSpline

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "data", "spline_reference.txt")
TIMES = [0.0, 0.1, 0.25, 0.37, 0.5, 0.66, 0.83, 0.999, 1.0]


def last_length_step():
    t = np.float32(0.0)
    while True:
        t = np.float32(t + np.float32(0.001))
        if not t <= np.float32(0.999999):
            return float(t)


def f32(values):
    return np.asarray(values, dtype=np.float32).astype(np.float64)


def catmull_segment(points, i, closed):
    n = len(points)
    at = lambda j: points[j % n] if closed else (points[j] if 0 <= j < n else None)
    p1, p2 = at(i), at(i + 1)
    p0 = at(i - 1)
    p3 = at(i + 2)
    # The extrapolated neighbours are single-precision sums in the engine too.
    if p0 is None:
        p0 = f32(np.float32(2.0) * p1.astype(np.float32) - p2.astype(np.float32))
    if p3 is None:
        p3 = f32(np.float32(2.0) * p2.astype(np.float32) - p1.astype(np.float32))
    return CubicHermiteSpline([0.0, 1.0], np.array([p1, p2]), np.array([(p2 - p0) / 2, (p3 - p1) / 2]),
                              extrapolate=True)


def bezier_segment(points, ins, outs, i, closed):
    n = len(points)
    j = (i + 1) % n
    p, q = points[i], points[j]
    # B1 and B2 are single-precision sums in the engine.
    b1 = f32(p.astype(np.float32) + outs[i].astype(np.float32))
    b2 = f32(q.astype(np.float32) + ins[j].astype(np.float32))
    return BPoly(np.array([[p], [b1], [b2], [q]]), [0.0, 1.0], extrapolate=True)


def length(curve, upper):
    d = curve.derivative()
    value, _ = quad(lambda t: float(np.linalg.norm(d(t))), 0.0, upper, epsabs=1e-11, epsrel=1e-11, limit=200)
    return value


def main():
    rng = np.random.RandomState(47)
    upper = last_length_step()
    lines = ["# kind closed nodes; node x y z [in x y z out x y z]; point segment t x y z; length segment L",
             "# made by spline_reference.py (scipy); last length step %.9g" % upper]
    for k in range(200):
        kind = "catmull" if k < 100 else "bezier"
        closed = (k % 2) == 1
        n = int(rng.randint(2, 9))
        points = f32(rng.uniform(-10.0, 10.0, size=(n, 3)))
        ins = f32(rng.uniform(-3.0, 3.0, size=(n, 3)))
        outs = f32(rng.uniform(-3.0, 3.0, size=(n, 3)))
        lines.append("spline %s %d %d" % (kind, int(closed), n))
        for i in range(n):
            words = ["%.9g" % v for v in points[i]]
            if kind == "bezier":
                words += ["%.9g" % v for v in ins[i]] + ["%.9g" % v for v in outs[i]]
            lines.append("node " + " ".join(words))
        segments = n if closed else n - 1
        for i in range(segments):
            if kind == "catmull":
                curve = catmull_segment(points, i, closed)
            else:
                curve = bezier_segment(points, ins, outs, i, closed)
            for t in TIMES:
                lines.append("point %d %.9g %s" % (i, t, " ".join("%.9g" % v for v in curve(t))))
            lines.append("length %d %.9g" % (i, length(curve, upper)))
    with open(OUT, "w") as f:
        f.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()
