#!/usr/bin/env python3
"""Runs bench_script_gc and bench/script_gc.lua (the same object graphs and
game frames) under LÖVE (LuaJIT, its JIT on), Lua 5.4 and `luajit -joff`, and
prints the figures side by side. A peer that is not installed is left out.
Arguments: a --benchmark_filter for bench_script_gc, if any."""
import json
import os
import shutil
import subprocess
import sys

here = os.path.dirname(os.path.abspath(__file__))
build = os.environ.get("BUILD_DIR", os.path.join(here, "..", "build"))
exe = os.path.join(build, "bin", "bench_script_gc")

args = [exe, "--benchmark_format=json"] + [f"--benchmark_filter={a}" for a in sys.argv[1:2]]
out = subprocess.run(args, check=True, capture_output=True, text=True).stdout
benches = json.loads(out)["benchmarks"]

peers = {}
runs = {
    "love": ["love", os.path.join(here, "script_gc_love")],
    "lua5.4": ["lua5.4", os.path.join(here, "script_gc.lua")],
    "luajit -joff": ["luajit", "-joff", os.path.join(here, "script_gc.lua")],
}
for name, cmd in runs.items():
    if not shutil.which(cmd[0]):
        continue
    res = subprocess.run(cmd, capture_output=True, text=True)
    values = {}
    for line in res.stdout.splitlines():
        parts = line.split()
        if len(parts) == 2:
            try:
                values[parts[0]] = float(parts[1])
            except ValueError:
                pass
    if values:
        peers[name] = values


def ms(b):
    scale = {"ms": 1.0, "us": 1e-3, "ns": 1e-6}[b["time_unit"]]
    return b["cpu_time"] * scale


def peer_line(key, fmt):
    return "; ".join(f"{name} {fmt(v[key])}" for name, v in peers.items() if key in v)


shapes = ["tables", "big", "list"]
for b in benches:
    name = b["name"]
    if name.startswith("GcIncrementalStep"):
        shape = b.get("label", "")
        print(f"incremental step, 1M live objects ({shape}): longest {b['longest_step_us']:.1f} us, "
              f"p99.9 {b['p999_step_us']:.1f} us, mean {b['mean_step_us']:.2f} us, "
              f"{b['steps_per_cycle']:.0f} steps per cycle")
        print("  peers' basic step: " + peer_line(f"{shape}.LongestStep", lambda v: f"longest {v * 1e3:.1f} us"))
    elif name.startswith("GcFullCollectGarbage"):
        print(f"full collection freeing 1M tables: {ms(b):.1f} ms; "
              + peer_line("FullCollectGarbage", lambda v: f"{v:.1f} ms"))
    elif name.startswith("GcFullCollect"):
        print(f"full collection, 1M live objects: {ms(b):.1f} ms; "
              + peer_line("tables.FullCollectLive", lambda v: f"{v:.1f} ms"))
    elif name.startswith("ThreadsYieldingFrame"):
        print(f"frame with 10,000 threads yielding: {ms(b) * 1e3:.0f} us")
    elif name.startswith("GameFrames"):
        label = b.get("label", "")
        shape = label.split(", ")[-1]
        love = peers.get("love", {})
        ratio = (f" ({b['mean_frame_ms'] / love[shape + '.FrameMean']:.2f}x LÖVE)"
                 if shape + ".FrameMean" in love else "")
        print(f"game frames, 1M live ({label}): mean {b['mean_frame_ms']:.2f} ms{ratio}, "
              f"longest {b['longest_frame_ms']:.2f} ms (collector call {b['longest_frame_step_us']:.0f} us), "
              f"warm-up longest {b['warmup_longest_frame_ms']:.2f} ms, full collections {b['full_collects']:.0f}; "
              f"build {b['build_ms']:.0f} ms; peak {b['peak_MiB']:.1f} MiB = {b['peak_over_live']:.2f}x live "
              f"{b['live_MiB']:.1f} MiB")
for shape in shapes:
    for name, v in peers.items():
        if shape + ".FrameMean" not in v:
            continue
        print(f"  {name} ({shape}): frame mean {v[shape + '.FrameMean']:.2f} ms, "
              f"longest {v[shape + '.FrameLongest']:.2f} ms, warm-up longest {v[shape + '.WarmupFrameLongest']:.2f} ms; "
              f"build {v[shape + '.Build']:.0f} ms; peak {v[shape + '.PeakMiB']:.1f} MiB = "
              f"{v[shape + '.PeakMiB'] / v[shape + '.LiveMiB']:.2f}x live {v[shape + '.LiveMiB']:.1f} MiB")
