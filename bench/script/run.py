#!/usr/bin/env python3
"""Runs each bench/script/NAME.gm through gmrun (compiled as the game compiles,
without debug information) and NAME.lua through lua5.4,
checks that both print the same, and prints the best-of-N wall times, the
ratio gmrun / lua5.4 (below 1 means the script machine is faster) and each
program's peak memory (resident set, MiB; the smallest of the N runs)."""
import os
import subprocess
import sys
import time

here = os.path.dirname(os.path.abspath(__file__))
build = os.environ.get("BUILD_DIR", os.path.join(here, "..", "..", "build"))
gmrun = os.path.join(build, "bin", "gmrun")
runs = int(os.environ.get("RUNS", "3"))
names = sys.argv[1:] or ["fib", "loop", "methods", "tables", "strings", "intkeys", "strkeys",
                         "strings_100k", "strings_1m", "strings_2m", "threads_100k", "threads_200k"]


def run_once(cmd):
    """Wall time, standard output and peak resident set (KiB) of one run.
    GNU time reports the peak: a child of this process would count the
    interpreter's own pages from before its exec."""
    start = time.perf_counter()
    res = subprocess.run(["/usr/bin/time", "-f", "%M"] + cmd, check=True, capture_output=True, text=True)
    elapsed = time.perf_counter() - start
    return elapsed, res.stdout, int(res.stderr.strip().splitlines()[-1])


def best(cmd):
    times, rss, out = [], [], None
    for _ in range(runs):
        elapsed, out, peak = run_once(cmd)
        times.append(elapsed)
        rss.append(peak)
    return min(times), out, min(rss) / 1024.0


print(f"{'benchmark':<13} {'gmrun s':>9} {'lua5.4 s':>9} {'ratio':>7} {'gmrun MiB':>10} {'lua MiB':>8} {'ratio':>6}")
for name in names:
    ours, out_gm, rss_gm = best([gmrun, "--nodebug", os.path.join(here, name + ".gm")])
    theirs, out_lua, rss_lua = best(["lua5.4", os.path.join(here, name + ".lua")])
    note = "" if out_gm == out_lua else "  (outputs differ!)"
    print(f"{name:<13} {ours:9.3f} {theirs:9.3f} {ours / theirs:7.2f} {rss_gm:10.1f} {rss_lua:8.1f} "
          f"{rss_gm / rss_lua:6.2f}{note}", flush=True)
