#!/usr/bin/env python3
"""The screen curve's outline as an ImageMagick polygon, computed in double
precision from the arc's construction: the outer arc from left to right, then
the inner arc back. The vertices are taken as picture pixels as they stand
(y down from the top): the saved picture shows the strip so.

usage: screen_curve_reference.py W H ANGLE SEGMENTS
"""
import math
import sys

w, h, a, n = float(sys.argv[1]), float(sys.argv[2]), float(sys.argv[3]), int(sys.argv[4])
ex, ey = -h * math.sin(a), h * math.cos(a)
chord = (w + h * math.sin(a)) - ex
outer = chord / (2 * math.sin(a))
length = math.hypot(ex, ey)
mx, my = ex - outer * ex / length, ey - outer * ey / length
inner = abs(my)


def point(theta, radius):
    x, y = mx - radius * math.sin(theta), my + radius * math.cos(theta)
    return "%.4f,%.4f" % (x, y)


thetas = [a - 2 * a * i / n for i in range(n + 1)]
outline = [point(t, outer) for t in thetas] + [point(t, inner) for t in reversed(thetas)]
print("polygon " + " ".join(outline))
