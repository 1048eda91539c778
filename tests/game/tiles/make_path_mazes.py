#!/usr/bin/env python3
"""Writes path_maze_answers.inc: for 200 random 60 x 40 mazes, whether the goal
can be reached from the start and the cost of a shortest path, found with
networkx on the 8-connected grid graph without corner cutting (straight steps
10, diagonal steps 14). The mazes come from the xorshift generator below,
which the path tests repeat. Run from this folder with a python3 that has
networkx (Debian: python3-networkx)."""
import networkx as nx

W, H, COUNT, DENSITY = 60, 40, 200, 30
MASK = 0xFFFFFFFF


class XorShift:
    def __init__(self, seed):
        self.s = ((seed * 2654435761) & MASK) | 1

    def next(self):
        s = self.s
        s ^= (s << 13) & MASK
        s ^= s >> 17
        s ^= (s << 5) & MASK
        self.s = s
        return s


def maze(seed):
    r = XorShift(seed)
    blocked = [[r.next() % 100 < DENSITY for _ in range(W)] for _ in range(H)]
    start = (r.next() % W, r.next() % H)
    goal = (r.next() % W, r.next() % H)
    blocked[start[1]][start[0]] = False
    blocked[goal[1]][goal[0]] = False
    return blocked, start, goal


def graph(blocked):
    g = nx.Graph()
    free = lambda x, y: 0 <= x < W and 0 <= y < H and not blocked[y][x]
    for y in range(H):
        for x in range(W):
            if not free(x, y):
                continue
            g.add_node((x, y))
            for dx, dy in ((1, 0), (0, 1), (1, 1), (1, -1)):
                nx_, ny_ = x + dx, y + dy
                if not free(nx_, ny_):
                    continue
                if dx and dy and not (free(x + dx, y) and free(x, y + dy)):
                    continue
                g.add_edge((x, y), (nx_, ny_), weight=14 if dx and dy else 10)
    return g


def octile(a, b):
    dx, dy = abs(a[0] - b[0]), abs(a[1] - b[1])
    return 10 * max(dx, dy) + 4 * min(dx, dy)


with open("path_maze_answers.inc", "w") as out:
    out.write("// Made by make_path_mazes.py: {seed, start x, y, goal x, y, reachable, shortest cost}.\n")
    out.write("static const int kMazeWidth = %d, kMazeHeight = %d, kMazeDensity = %d;\n" % (W, H, DENSITY))
    out.write("struct MazeAnswer { int seed, sx, sy, gx, gy, reachable, cost; };\n")
    out.write("static const MazeAnswer kMazeAnswers[] = {\n")
    reached = 0
    for seed in range(1, COUNT + 1):
        blocked, s, t = maze(seed)
        g = graph(blocked)
        try:
            path = nx.astar_path(g, s, t, heuristic=octile, weight="weight")
            cost = nx.path_weight(g, path, weight="weight")
            ok = 1
            reached += 1
        except nx.NetworkXNoPath:
            cost, ok = -1, 0
        out.write("    {%d, %d, %d, %d, %d, %d, %d},\n" % (seed, s[0], s[1], t[0], t[1], ok, cost))
    out.write("};\n")
print("reachable:", reached, "of", COUNT)
