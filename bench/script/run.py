#!/usr/bin/env python3
"""Runs each bench/script/NAME.gm through gmrun (compiled as the game compiles,
without debug information) and NAME.lua through lua5.4 and through LuaJIT's
interpreter (luajit -joff), checks that all print the same, and prints for
each program the best-of-N CPU time (user + system; the machine may be
shared, wall time is printed too), the ratios gmrun / lua5.4 and
gmrun / luajit (below 1 means the script machine is faster), the peak
memory (resident set, MiB; the smallest of the N runs) and its ratio
gmrun / lua5.4.

The last row is start-up: gmrun on a script that does nothing
(empty.gm) against `lua5.4 -e ''` and `luajit -joff -e ''`, the median CPU
time of STARTUP_RUNS runs each, and the peak memory of each.

Usage: run.py [NAME ...]   (default: the speed set below)
Environment: BUILD_DIR (default build), RUNS (default 3), STARTUP_RUNS
(default 21). Every round runs each interpreter once, in turn, so that a
change of the machine's load falls on all sides alike. The .lua programs keep to Lua 5.1 so that LuaJIT runs them;
a program a peer cannot run shows "-" in its columns."""
import os
import shutil
import statistics
import subprocess
import sys
import time

here = os.path.dirname(os.path.abspath(__file__))
build = os.environ.get("BUILD_DIR", os.path.join(here, "..", "..", "build"))
gmrun = os.path.join(build, "bin", "gmrun")
runs = int(os.environ.get("RUNS", "3"))
startup_runs = int(os.environ.get("STARTUP_RUNS", "21"))
# fib(35), a 200M-iteration loop, 30M method calls, 200k string keys, 5M
# int-keyed table entries, 2M distinct strings.
names = sys.argv[1:] or ["fib", "loop", "methods", "strkeys", "intkeys", "strings_2m"]
luajit = shutil.which("luajit")


class Popen4(subprocess.Popen):
    """A Popen that keeps the child's resource usage (wait4)."""

    def _try_wait(self, wait_flags):
        try:
            pid, sts, usage = os.wait4(self.pid, wait_flags)
        except ChildProcessError:
            return self.pid, 0
        if pid == self.pid:
            self.rusage = usage
        return pid, sts


def run_once(cmd):
    """CPU seconds, wall seconds, standard output and peak resident set (KiB)
    of one run, or None when the program fails. GNU time reports the peak: a
    child of this process would count the interpreter's own pages from
    before its exec. The CPU time is the child's (time's own is a fraction
    of a millisecond)."""
    start = time.perf_counter()
    proc = Popen4(["/usr/bin/time", "-f", "%M"] + cmd, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                  text=True)
    out, err = proc.communicate()
    elapsed = time.perf_counter() - start
    if proc.returncode != 0:
        return None
    cpu = proc.rusage.ru_utime + proc.rusage.ru_stime
    return cpu, elapsed, out, int(err.strip().splitlines()[-1])


def best_alternating(cmds):
    """Best CPU and wall time, output and smallest peak of RUNS runs of each
    command (None for a missing command or one that fails). The sides take
    turns within every round (gm, lua, jit, then gm again), so a change of
    the machine's load moves them alike rather than one side's rounds."""
    cpus = [[] for _ in cmds]
    walls = [[] for _ in cmds]
    rss = [[] for _ in cmds]
    outs = [None for _ in cmds]
    failed = [cmd is None for cmd in cmds]
    for _ in range(runs):
        for i, cmd in enumerate(cmds):
            if failed[i]:
                continue
            r = run_once(cmd)
            if r is None:
                failed[i] = True
                continue
            cpu, wall, out, peak = r
            cpus[i].append(cpu)
            walls[i].append(wall)
            rss[i].append(peak)
            outs[i] = out
    return [None if failed[i] else (min(cpus[i]), min(walls[i]), outs[i], min(rss[i]) / 1024.0)
            for i in range(len(cmds))]


def startup_cpu(cmds):
    """Median CPU seconds of STARTUP_RUNS runs of each command (wait4 on the
    program itself), the sides taking turns within every round; None for a
    missing command or one that fails."""
    cpus = {k: [] for k in cmds}
    failed = {k: cmd is None for k, cmd in cmds.items()}
    for _ in range(startup_runs):
        for k, cmd in cmds.items():
            if failed[k]:
                continue
            proc = Popen4(cmd, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            proc.wait()
            if proc.returncode != 0:
                failed[k] = True
                continue
            cpus[k].append(proc.rusage.ru_utime + proc.rusage.ru_stime)
    return {k: None if failed[k] else statistics.median(cpus[k]) for k in cmds}


def ratio(a, b):
    return f"{a / b:6.2f}" if a is not None and b else f"{'-':>6}"


def secs(v):
    return f"{v:8.3f}" if v is not None else f"{'-':>8}"


print(f"{'benchmark':<11} {'gm cpu':>8} {'lua cpu':>8} {'jit cpu':>8} {'gm/lua':>6} {'gm/jit':>6}  "
      f"{'gm wall':>8} {'lua wall':>8} {'jit wall':>8}  {'gm MiB':>7} {'lua MiB':>7} {'jit MiB':>7} {'MiB/lua':>7}")
for name in names:
    gm, lua, jit = best_alternating([[gmrun, "--nodebug", os.path.join(here, name + ".gm")],
                                      ["lua5.4", os.path.join(here, name + ".lua")],
                                      [luajit, "-joff", os.path.join(here, name + ".lua")] if luajit else None])
    outs = {r[2] for r in (gm, lua, jit) if r is not None}
    note = "" if len(outs) == 1 else "  (outputs differ!)"
    if gm is None:
        note += "  (gmrun failed)"
    col = lambda r, i: r[i] if r is not None else None
    print(f"{name:<11} {secs(col(gm, 0))} {secs(col(lua, 0))} {secs(col(jit, 0))} "
          f"{ratio(col(gm, 0), col(lua, 0))} {ratio(col(gm, 0), col(jit, 0))}  "
          f"{secs(col(gm, 1))} {secs(col(lua, 1))} {secs(col(jit, 1))}  "
          f"{col(gm, 3) or 0:7.1f} {col(lua, 3) or 0:7.1f} {col(jit, 3) or 0:7.1f} "
          f"{ratio(col(gm, 3), col(lua, 3)):>7}{note}", flush=True)

def mib(v):
    return f"{v:7.1f}" if v is not None else f"{'-':>7}"


start = {
    "gm": [gmrun, "--nodebug", os.path.join(here, "empty.gm")],
    "lua": ["lua5.4", "-e", ""],
    "jit": [luajit, "-joff", "-e", ""] if luajit else None,
}
cpu = startup_cpu(start)
peak = dict(zip(start.keys(), best_alternating(list(start.values()))))
peak = {k: r[3] if r else None for k, r in peak.items()}
print(f"{'start-up':<11} {secs(cpu['gm'])} {secs(cpu['lua'])} {secs(cpu['jit'])} "
      f"{ratio(cpu['gm'], cpu['lua'])} {ratio(cpu['gm'], cpu['jit'])}  {'':>8} {'':>8} {'':>8}  "
      f"{mib(peak['gm'])} {mib(peak['lua'])} {mib(peak['jit'])} {ratio(peak['gm'], peak['lua']):>7}"
      f"  (median CPU of {startup_runs} runs)", flush=True)
