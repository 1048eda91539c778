#!/usr/bin/env python3
"""Runs the two-player LAN game of docs/online.md as the page shows it.

usage: online_recipe_test.py SOURCE_DIR GAME_BINARY

The page shows the game's files (blocks whose fence names `file=PATH`) and the
two command lines that run it headless. Each shown file must be the file of
that path in the project, and the game runs from a scratch folder holding the
files as the page shows them (the game's shipped data beside them): the page's
two command lines, host and guest at once, twice over, on a fresh account.
Checked: both sides end with status 0, load the game at one frame with the
same players' data, print the same frames ("f FRAME CHECKSUM", a few hundred
of them) and the same winner; in the second run every side shows the winner
of the first with one win more, which only its own machine had saved. A third
run ends the guest's process once the game is under way: the host plays on
alone (its frames go on after it said so) and ends well, the winner.
The players' addresses in the scratch folder's Config.xml are moved to loopback
addresses of this run's own, so that other tests and other runs that play at
the same time never hold this game's ports.
"""
import os
import re
import shlex
import shutil
import subprocess
import sys
import tempfile

from game_folder import link_game_data

SOURCE, GAME = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
sys.dont_write_bytecode = True  # no cache files beside the tests
sys.path.insert(0, os.path.join(SOURCE, "tests", "net"))
from lan_peer import CLAIM_PORT, claim_block  # noqa: E402
PAGE = os.path.join(SOURCE, "docs", "online.md")
SAMPLE = "game/samples/duel/"
FENCE = re.compile(r"^(`{3,})([^`]*)$")

failures = []


def check(ok, what):
    if not ok:
        failures.append(what)


def blocks():
    """(info words, text) of every fenced block of the page."""
    out, current = [], None
    with open(PAGE, encoding="utf-8") as f:
        for line in f:
            line = line.rstrip("\n")
            if current is None:
                m = FENCE.match(line)
                if m:
                    current = [m.group(2).split(), [], len(m.group(1))]
            elif line.strip() == "`" * len(line.strip()) and len(line.strip()) >= current[2]:
                out.append((current[0], "\n".join(current[1]) + "\n"))
                current = None
            else:
                current[1].append(line)
    return out


def shown_files(found):
    files = {}
    for info, text in found:
        for word in info[1:]:
            if word.startswith("file="):
                files[word[len("file="):]] = text
    return files


def command_lines(found):
    """The environment and arguments of each game command line of the
    headless block (the sh block that runs the game with demo=1)."""
    for info, text in found:
        if info[:1] != ["sh"] or "demo=1" not in text:
            continue
        runs = []
        for line in text.replace("\\\n", " ").splitlines():
            words = shlex.split(line)
            game = [i for i, w in enumerate(words) if w.endswith("/marrowbright")]
            if not game:
                continue
            env = dict(w.split("=", 1) for w in words[:game[0]])
            args = [w for w in words[game[0] + 1:] if w != "&"]
            runs.append((env, args))
        return runs
    return []


def make_folder(root, files, block):
    """The game's folder, with the players' addresses (every Player value of
    the shown Config.xml) on the loopback block `block` ("127.X.Y.")."""
    link_game_data(os.path.join(SOURCE, "game"), root)
    for path, text in files.items():
        if path == SAMPLE + "Config.xml":
            moved = re.sub(r'(<string Player(\d)=")[^"]*"', lambda m: '%s%s%s:%d"' % (m.group(1), block, m.group(2), CLAIM_PORT),
                           text)
            check(moved != text, "the shown Config.xml sets no Player address")
            text = moved
        target = os.path.join(root, path[len(SAMPLE):])
        os.makedirs(os.path.dirname(target), exist_ok=True)
        with open(target, "w", encoding="utf-8") as f:
            f.write(text)


def play(root, runs):
    """Starts every command line at once; (status, standard error) of each."""
    env = {k: v for k, v in os.environ.items() if not k.startswith("XDG_")}
    env.update(HOME=os.path.join(root, "home"), VARROW_STORE_DIR="")
    env.setdefault("GALLIUM_DRIVER", "llvmpipe")
    procs = []
    for own_env, args in runs:
        procs.append(subprocess.Popen([GAME] + args, cwd=root, env=dict(env, **own_env), stdout=subprocess.DEVNULL,
                                      stderr=subprocess.PIPE, text=True))
    out = []
    for p in procs:
        try:
            # The limit only catches a side that breaks the g_DEMO rule.
            _, errors = p.communicate(timeout=300)
        except subprocess.TimeoutExpired:
            p.kill()
            _, errors = p.communicate()
            errors += "\n(killed after 300 s)"
        out.append((p.returncode, errors))
    return out


def play_losing_guest(root, runs):
    """Starts both command lines, kills the guest once the host has simulated
    100 frames; (status, standard error) of the host."""
    env = {k: v for k, v in os.environ.items() if not k.startswith("XDG_")}
    env.update(HOME=os.path.join(root, "home"), VARROW_STORE_DIR="")
    env.setdefault("GALLIUM_DRIVER", "llvmpipe")
    logs = [os.path.join(root, "host.err"), os.path.join(root, "guest.err")]
    procs = []
    for (own_env, args), log in zip(runs, logs):
        with open(log, "w") as err:
            procs.append(subprocess.Popen([GAME] + args, cwd=root, env=dict(env, **own_env),
                                          stdout=subprocess.DEVNULL, stderr=err))
    host, guest = procs
    # The limits only catch a side that breaks the g_DEMO rule.
    try:
        while host.poll() is None and guest.poll() is None:
            with open(logs[0], encoding="utf-8", errors="replace") as f:
                if len(frames(f.read())) >= 100:
                    break
            try:
                host.wait(timeout=0.1)
            except subprocess.TimeoutExpired:
                pass
        guest.kill()
        guest.wait()
        try:
            host.wait(timeout=300)
        except subprocess.TimeoutExpired:
            host.kill()
            host.wait()
    finally:
        for p in procs:
            if p.poll() is None:
                p.kill()
                p.wait()
    with open(logs[0], encoding="utf-8", errors="replace") as f:
        return host.returncode, f.read()


def frames(errors):
    return dict(tuple(line.split()[1:3]) for line in errors.splitlines() if re.match(r"^f \d+ \d+$", line))


def lines(errors, pattern):
    return [line for line in errors.splitlines() if re.match(pattern, line)]


def main():
    found = blocks()
    files = shown_files(found)
    check(sorted(files) == [SAMPLE + "Config.xml", SAMPLE + "scripts/modules.gm"],
          "the page shows these files: %s" % sorted(files))
    for path, text in files.items():
        with open(os.path.join(SOURCE, path), encoding="utf-8") as f:
            check(f.read() == text, "%s differs from what the page shows" % path)
    runs = command_lines(found)
    check(len(runs) == 2 and "ormPlayerNumber=Player2" in runs[1][1],
          "the page runs a host and a guest (ormPlayerNumber=Player2): %s" % runs)
    if failures:
        return report()
    root = tempfile.mkdtemp(prefix="online_recipe_")
    block, claim = claim_block()  # held until the test ends
    try:
        make_folder(root, files, block)
        winner = None
        for round_ in (1, 2):
            sides = play(root, runs)
            both = "".join("--- side %d, status %d:\n%s\n" % (i, s, e[-6000:]) for i, (s, e) in enumerate(sides))
            for status, _ in sides:
                check(status == 0, "round %d: a side ended with status %d\n%s" % (round_, status, both))
            host, guest = sides[0][1], sides[1][1]
            loaded = [lines(e, r"^loaded at frame ") for e in (host, guest)]
            check(len(loaded[0]) == 1 and loaded[0] == loaded[1],
                  "round %d: the sides did not load one game: %s\n%s" % (round_, loaded, both))
            hf, gf = frames(host), frames(guest)
            check(len(hf) >= 200 and hf == gf,
                  "round %d: the frames differ (%d and %d printed, %d alike)\n%s"
                  % (round_, len(hf), len(gf), len(set(hf.items()) & set(gf.items())), both))
            won = [lines(e, r"^P[12] wins \d:\d$") for e in (host, guest)]
            check(len(won[0]) == 1 and won[0] == won[1], "round %d: the winners differ: %s\n%s" % (round_, won, both))
            if round_ == 1 and won[0]:
                winner = won[0][0][1]
                check(loaded[0] == ["loaded at frame 0: P1 has 0 wins, P2 has 0"],
                      "round 1 on a fresh account: %s" % loaded[0])
            if round_ == 2 and winner and loaded[0]:
                counts = re.findall(r"has (\d+)", loaded[0][0])
                check(counts[int(winner) - 1] == "1" and counts[2 - int(winner)] == "0",
                      "round 2: P%s won round 1, but the sides loaded %s" % (winner, loaded[0][0]))
            if failures:
                break
        if not failures:
            status, errors = play_losing_guest(root, runs)
            told = [i for i, line in enumerate(errors.splitlines()) if re.match(r"^the other player is gone at frame \d+: P1 plays on alone$", line)]
            after = [int(line.split()[1]) for line in errors.splitlines()[told[0] + 1 if told else 0:]
                     if re.match(r"^f \d+ \d+$", line)]
            before = [int(f) for f in frames("\n".join(errors.splitlines()[:told[0] if told else 0]))]
            check(status == 0 and len(told) == 1 and before and after and min(after) == max(before) + 1
                  and lines(errors, r"^P1 wins 5:\d$"),
                  "the host that lost its guest did not play on alone to the end (status %d)\n%s"
                  % (status, errors[-6000:]))
    finally:
        shutil.rmtree(root, ignore_errors=True)
        claim.close()
    return report()


def report():
    for failure in failures:
        print("FAIL " + failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
