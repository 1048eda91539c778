#!/usr/bin/env python3
"""Runs bench_script_tables and the same operations in lua5.4; prints the
time per operation of both and the ratio (machine / Lua; below 1 is faster)."""
import json
import os
import subprocess
import sys

here = os.path.dirname(os.path.abspath(__file__))
build = os.environ.get("BUILD_DIR", os.path.join(here, "..", "build"))
exe = os.path.join(build, "bin", "bench_script_tables")

out = subprocess.run([exe, "--benchmark_format=json"], check=True, capture_output=True, text=True).stdout
ours = {}
for b in json.loads(out)["benchmarks"]:
    ours[b["name"]] = 1e9 / b["items_per_second"]

lua = {}
res = subprocess.run(["lua5.4", os.path.join(here, "script_tables.lua")], check=True, capture_output=True, text=True)
for line in res.stdout.splitlines():
    name, ns = line.split()
    lua[name] = float(ns)

print(f"{'operation':<14} {'machine ns/op':>14} {'lua5.4 ns/op':>13} {'ratio':>7}")
for name in ours:
    if name in lua:
        print(f"{name:<14} {ours[name]:14.2f} {lua[name]:13.2f} {ours[name] / lua[name]:7.2f}")
sys.exit(0)
