#!/usr/bin/env python3
"""Runs bench_script_gc and bench/script_gc.lua (the same object graph under
Lua 5.4's collector) and prints the figures side by side."""
import json
import os
import subprocess

here = os.path.dirname(os.path.abspath(__file__))
build = os.environ.get("BUILD_DIR", os.path.join(here, "..", "build"))
exe = os.path.join(build, "bin", "bench_script_gc")

out = subprocess.run([exe, "--benchmark_format=json"], check=True, capture_output=True, text=True).stdout
ours = {b["name"].split("/")[0]: b for b in json.loads(out)["benchmarks"]}
res = subprocess.run(["lua5.4", os.path.join(here, "script_gc.lua")], check=True, capture_output=True, text=True)
lua = dict((l.split()[0], float(l.split()[1])) for l in res.stdout.splitlines())

def ms(b):
    scale = {"ms": 1.0, "us": 1e-3, "ns": 1e-6}[b["time_unit"]]
    return b["cpu_time"] * scale

step = ours["GcIncrementalStep"]
print(f"incremental step, 1M live objects: longest {step['longest_step_us']:.1f} us, "
      f"p99.9 {step['p999_step_us']:.1f} us, mean {step['mean_step_us']:.2f} us, "
      f"{step['steps_per_cycle']:.0f} steps per cycle")
print(f"  lua5.4 basic step: longest {lua['LongestStep'] * 1e3:.1f} us, mean {lua['MeanStep'] * 1e3:.1f} us, "
      f"{lua['IncrementalCycleSteps']:.0f} steps per cycle")
print(f"full collection, 1M live objects: {ms(ours['GcFullCollect']):.1f} ms; lua5.4 {lua['FullCollectLive']:.1f} ms")
print(f"full collection freeing 1M tables: {ms(ours['GcFullCollectGarbage']):.1f} ms; "
      f"lua5.4 {lua['FullCollectGarbage']:.1f} ms")
frame = ours["ThreadsYieldingFrame"]
print(f"frame with 10,000 threads yielding: {ms(frame) * 1e3:.0f} us")
frames = {b["name"]: b for b in json.loads(out)["benchmarks"] if b["name"].startswith("GameFramesShortLived")}
for name, b in sorted(frames.items()):
    label = "game settings" if "/0" in name else "self-tuning"
    print(f"frames with 1M live and 20,000 short-lived tables ({label}): mean {b['mean_frame_ms']:.2f} ms "
          f"({b['mean_frame_ms'] / lua['FrameMean']:.2f}x lua5.4), longest {b['longest_frame_ms']:.2f} ms, "
          f"peak {b['peak_MiB']:.1f} MiB = {b['peak_over_live']:.2f}x live {b['live_MiB']:.1f} MiB; "
          f"warm-up longest {b['warmup_longest_frame_ms']:.2f} ms")
print(f"  lua5.4: mean {lua['FrameMean']:.2f} ms, longest {lua['FrameLongest']:.2f} ms, "
      f"warm-up longest {lua['WarmupFrameLongest']:.2f} ms, "
      f"peak {lua['PeakMiB']:.1f} MiB = {lua['PeakMiB'] / lua['LiveMiB']:.2f}x live {lua['LiveMiB']:.1f} MiB")
