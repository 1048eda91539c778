#!/usr/bin/python3
"""The node lengths of bench/spline.cpp's closed 10,000-node Catmull-Rom spline
computed with numpy, vectorised: every node's 1,001 length steps (t = t + 0.001
in single precision while t <= 0.999999) evaluated as one array, with
scipy.interpolate.CubicHermiteSpline as a second way. Prints the time of each,
for comparison with bench_spline. Needs python3-numpy and python3-scipy."""
import time

import numpy as np
from scipy.interpolate import CubicHermiteSpline

N = 10000
rng = np.random.RandomState(47)
points = rng.uniform(-100.0, 100.0, size=(N, 3)).astype(np.float32)

t = []
s = np.float32(0.0)
while True:
    s = np.float32(s + np.float32(0.001))
    t.append(s)
    if not s <= np.float32(0.999999):
        break
t = np.array([0.0] + t, dtype=np.float32)  # step 0 and the 1,001 steps


def numpy_lengths():
    p0, p1 = np.roll(points, 1, axis=0), points
    p2, p3 = np.roll(points, -1, axis=0), np.roll(points, -2, axis=0)
    a, b = 2 * p1, p2 - p0
    c, d = 2 * p0 - 5 * p1 + 4 * p2 - p3, 3 * p1 - p0 - 3 * p2 + p3
    tt = t[None, :, None]
    q = 0.5 * (a[:, None, :] + b[:, None, :] * tt + c[:, None, :] * tt ** 2 + d[:, None, :] * tt ** 3)
    steps = np.sqrt((np.diff(q, axis=1) ** 2).sum(axis=2))
    return steps.sum(axis=1)


def scipy_lengths():
    # One Hermite piece per node on the knots 0..N, tangents (P[i+1] - P[i-1]) / 2.
    closed = np.vstack([points, points[:1]]).astype(np.float64)
    tangents = (np.roll(closed, -1, axis=0) - np.roll(closed, 1, axis=0)) / 2
    tangents[-1] = tangents[0]
    curve = CubicHermiteSpline(np.arange(N + 1, dtype=np.float64), closed, tangents)
    x = (np.arange(N)[:, None] + t[None, :].astype(np.float64)).ravel()
    q = curve(x).reshape(N, len(t), 3)
    return np.sqrt((np.diff(q, axis=1) ** 2).sum(axis=2)).sum(axis=1)


for name, run in (("numpy", numpy_lengths), ("scipy CubicHermiteSpline", scipy_lengths)):
    best = float("inf")
    for _ in range(5):
        start = time.perf_counter()
        lengths = run()
        best = min(best, time.perf_counter() - start)
    print("%-26s %8.1f ms  total length %.1f" % (name, best * 1000, lengths.sum()))
