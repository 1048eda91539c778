#!/usr/bin/env python3
"""networkx's astar_path on the maze of bench/tile_path.cpp (100 x 60 cells of
2 x 2 tiles, the same generator, 8 neighbours without corner cutting, costs 10
and 14, h = 10 x Manhattan): prints searches and expanded nodes per second,
for comparison with bench_tile_path. Needs python3-networkx."""
import time

import networkx as nx

CX, CY, DENSITY, MASK = 100, 60, 25, 0xFFFFFFFF
W, H = 2 * (CX + 2), 2 * (CY + 2)

blocked = [[x < 2 or y < 2 or x >= W - 2 or y >= H - 2 for x in range(W)] for y in range(H)]
s = ((7 * 2654435761) & MASK) | 1
for y in range(CY):
    for x in range(CX):
        s ^= (s << 13) & MASK
        s ^= s >> 17
        s ^= (s << 5) & MASK
        corner = (x == 0 and y == 0) or (x == CX - 1 and y == CY - 1)
        if s % 100 < DENSITY and not corner:
            for dy in (0, 1):
                for dx in (0, 1):
                    blocked[2 * (y + 1) + dy][2 * (x + 1) + dx] = True

free = lambda x, y: 0 <= x < W and 0 <= y < H and not blocked[y][x]
g = nx.Graph()
for y in range(H):
    for x in range(W):
        if not free(x, y):
            continue
        g.add_node((x, y))
        for dx, dy in ((1, 0), (0, 1), (1, 1), (1, -1)):
            if free(x + dx, y + dy) and (not (dx and dy) or (free(x + dx, y) and free(x, y + dy))):
                g.add_edge((x, y), (x + dx, y + dy), weight=14 if dx and dy else 10)

start, goal = (2, 2), (2 * CX, 2 * CY)
h = lambda a, b: 10 * (abs(a[0] - b[0]) + abs(a[1] - b[1]))
expanded = set()


def weight(u, v, d):
    expanded.add(u)
    return d["weight"]


runs, best = 20, float("inf")
for _ in range(runs):
    expanded.clear()
    t = time.perf_counter()
    nx.astar_path(g, start, goal, heuristic=h, weight=weight)
    best = min(best, time.perf_counter() - t)
print("networkx astar_path: %.1f us a search, %d nodes expanded, %.3fM nodes/s" %
      (best * 1e6, len(expanded), len(expanded) / best / 1e6))
