#!/usr/bin/python3
"""Times mapbox-earcut (Debian python3-mapbox-earcut) on the star polygons of
bench/polygon_triangulator.cpp: 1,000 and 10,000 vertices, the best of twenty
runs of the triangulation alone (the polygon already in a numpy array).
Usage: bench/earcut.py"""
import math
import time

import numpy as np
import mapbox_earcut


def star(n):
    seed = 12345
    points = np.zeros((n, 2), dtype=np.float32)

    def next_value():
        nonlocal seed
        seed = (seed * 1664525 + 1013904223) & 0xFFFFFFFF
        return (seed >> 8) / float(1 << 24)

    for i in range(n):
        angle = (i + 0.5 * next_value()) * 2.0 * math.pi / n
        radius = 1.0 + 9.0 * next_value()
        points[i] = (radius * math.cos(angle), radius * math.sin(angle))
    return points


for n in (1000, 10000):
    points = star(n)
    rings = np.array([n], dtype=np.uint32)
    best = float("inf")
    for _ in range(20):
        start = time.perf_counter()
        indices = mapbox_earcut.triangulate_float32(points, rings)
        best = min(best, time.perf_counter() - start)
    print("earcut %6d vertices: %8.3f ms, %d triangles" % (n, best * 1000, len(indices) // 3))
