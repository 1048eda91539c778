#!/usr/bin/python3
"""Times `assimp info` (Debian assimp-utils) on the model of bench/collada.cpp,
or with "export" `assimp export MODEL MODEL.assbin` for
bench/collada_convert.cpp: the best of five runs of the whole command. Make
the model first with tests/geometry/collada_fixtures.py --big
/tmp/collada_100k.dae.
Usage: bench/collada_assimp.py [export] [MODEL]"""
import subprocess
import sys
import time

args = sys.argv[1:]
export = bool(args) and args[0] == "export"
if export:
    args = args[1:]
path = args[0] if args else "/tmp/collada_100k.dae"
command = ["assimp", "export", path, path + ".assbin"] if export else ["assimp", "info", path]
best = float("inf")
for _ in range(5):
    start = time.perf_counter()
    subprocess.run(command, check=True, stdout=subprocess.DEVNULL)
    best = min(best, time.perf_counter() - start)
print("%s %8.1f ms" % (" ".join(command[:2]), best * 1000))
