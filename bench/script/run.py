#!/usr/bin/env python3
"""Runs each bench/script/NAME.gm through gmrun and NAME.lua through lua5.4,
checks that both print the same, and prints the best-of-N wall times and the
ratio gmrun / lua5.4 (below 1 means the script machine is faster)."""
import os
import subprocess
import sys
import time

here = os.path.dirname(os.path.abspath(__file__))
build = os.environ.get("BUILD_DIR", os.path.join(here, "..", "..", "build"))
gmrun = os.path.join(build, "bin", "gmrun")
runs = int(os.environ.get("RUNS", "3"))
names = sys.argv[1:] or ["fib", "loop", "methods", "tables", "strings"]


def best(cmd):
    times, out = [], None
    for _ in range(runs):
        start = time.perf_counter()
        res = subprocess.run(cmd, check=True, capture_output=True, text=True)
        times.append(time.perf_counter() - start)
        out = res.stdout
    return min(times), out


print(f"{'benchmark':<10} {'gmrun s':>9} {'lua5.4 s':>9} {'ratio':>7}")
for name in names:
    ours, out_gm = best([gmrun, os.path.join(here, name + ".gm")])
    theirs, out_lua = best(["lua5.4", os.path.join(here, name + ".lua")])
    note = "" if out_gm == out_lua else "  (outputs differ!)"
    print(f"{name:<10} {ours:9.3f} {theirs:9.3f} {ours / theirs:7.2f}{note}")
