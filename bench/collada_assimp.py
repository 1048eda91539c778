#!/usr/bin/python3
"""Times `assimp info` (Debian assimp-utils) on the model of bench/collada.cpp:
the best of five runs of the whole command. Make the model first with
tests/geometry/collada_fixtures.py --big /tmp/collada_100k.dae.
Usage: bench/collada_assimp.py [MODEL]"""
import subprocess
import sys
import time

path = sys.argv[1] if len(sys.argv) > 1 else "/tmp/collada_100k.dae"
best = float("inf")
for _ in range(5):
    start = time.perf_counter()
    subprocess.run(["assimp", "info", path], check=True, stdout=subprocess.DEVNULL)
    best = min(best, time.perf_counter() - start)
print("assimp info %8.1f ms" % (best * 1000))
