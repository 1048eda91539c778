#!/usr/bin/python3
"""shapely.vectorized.contains (GEOS, no Python loop) on bench/polygon.cpp's
100-vertex star and 1000 x 1000 grid of points; prints the time and the count
inside, for comparison with bench_polygon. Needs python3-shapely."""
import math
import time

import numpy as np
from shapely.geometry import Polygon
from shapely.vectorized import contains

angles = [2.0 * math.pi * i / 100.0 for i in range(100)]
star = Polygon([((5 + 3 * math.sin(7 * a)) * math.cos(a), (5 + 3 * math.sin(7 * a)) * math.sin(a)) for a in angles])
axis = (-8.0 + 16.0 * np.arange(1000) / 999.0).astype(np.float32).astype(np.float64)
x, y = np.meshgrid(axis, axis)
x, y = x.ravel(), y.ravel()

best, best_cpu = float("inf"), float("inf")
for _ in range(5):
    start, start_cpu = time.perf_counter(), time.process_time()
    inside = contains(star, x, y)
    best = min(best, time.perf_counter() - start)
    best_cpu = min(best_cpu, time.process_time() - start_cpu)
print("shapely.vectorized.contains %8.1f ms (CPU %.1f ms)  inside %d" % (best * 1000, best_cpu * 1000,
                                                                         int(inside.sum())))
