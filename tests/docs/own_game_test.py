#!/usr/bin/env python3
"""Runs the copy command of docs/first-game.md ("A game of your own") and the
copied game.

usage: own_game_test.py SOURCE_DIR GAME_BINARY

The page's first ```sh block under that heading runs with bash in a scratch
copy of the project's game folder (its links kept), with HOME a scratch folder
(so `~/mygame` lands there). Screenshots left by earlier runs, of the shipped
game in game/data-win32 and of the sample in its own data-win32, must stay out
of the copy, which must hold no links and weigh under 1.5 MB as the page says.
The copied sample must run headless from its own place with demo=1 (as the
page's g_DEMO rule says), end with status 0, read every file it names (no
"cannot read the file" line) and leave its screenshot in its own data-win32.
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile

SOURCE, GAME = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
PAGE = os.path.join(SOURCE, "docs", "first-game.md")
HEADING = "## A game of your own"


def copy_command():
    text = open(PAGE, encoding="utf-8").read()
    at = text.find(HEADING + "\n")
    if at < 0:
        sys.exit("%s has no section %r" % (PAGE, HEADING))
    section = text[at:].split("\n## ", 1)[0]
    m = re.search(r"^```sh\n(.*?)^```$", section, re.S | re.M)
    if not m:
        sys.exit("the section %r has no ```sh block" % HEADING)
    return m.group(1)


def project_with_screenshots(root):
    """A copy of the project's game folder, links kept, holding a screenshot of
    the shipped game and one of the sample, as runs leave them."""
    project = os.path.join(root, "project")
    os.mkdir(project)
    subprocess.run(["cp", "-a", os.path.join(SOURCE, "game"), project], check=True)
    shot = b"\0" * (1 << 20)
    for folder, name in (("game/data-win32", "pc_demo_2024_5_9_13_7_2.tga"),
                         ("game/samples/first/data-win32", "pc_first_2024_5_9_13_7_2.tga")):
        with open(os.path.join(project, folder, name), "wb") as f:
            f.write(shot)
    return project


def main():
    command = copy_command()
    home = tempfile.mkdtemp(prefix="own_game_")
    ok = False
    try:
        project = project_with_screenshots(home)
        env = dict(os.environ, HOME=home)
        p = subprocess.run(["bash", "-e", "-c", command], cwd=project, env=env, capture_output=True, text=True,
                           timeout=120)
        if p.returncode != 0:
            sys.exit("the copy command failed (%d):\n%s\n%s%s" % (p.returncode, command, p.stdout, p.stderr))
        copy = os.path.join(home, "mygame")
        if not os.path.isfile(os.path.join(copy, "scripts", "modules.gm")):
            sys.exit("the copy command made no game in ~/mygame:\n" + command)
        links = [os.path.join(d, n) for d, dirs, files in os.walk(copy) for n in dirs + files
                 if os.path.islink(os.path.join(d, n))]
        if links:
            sys.exit("the copy keeps links: %s" % links[:5])
        shots = [n for d, dirs, files in os.walk(copy) for n in files if n.startswith("pc_")]
        if shots:
            sys.exit("the copy holds screenshots of earlier runs: %s" % shots)
        size = sum(os.path.getsize(os.path.join(d, n)) for d, dirs, files in os.walk(copy) for n in files)
        if size >= 3 << 19:
            sys.exit("the copy takes %d bytes, not under 1.5 MB" % size)
        # A small window keeps the software renderer quick; the rest is the copy as made.
        with open(os.path.join(copy, "Config.xml"), "w") as f:
            f.write('<namespace Name="Graphics">\n  <int WindowWidth="640"/>\n  <int WindowHeight="360"/>\n'
                    '</namespace>\n')
        run_env = dict(env, SDL_VIDEODRIVER="offscreen", SDL_AUDIODRIVER="dummy", XDG_DATA_HOME=home,
                       XDG_CONFIG_HOME=home)
        run_env.setdefault("GALLIUM_DRIVER", "llvmpipe")
        # The limit only catches a game that breaks the g_DEMO rule.
        p = subprocess.run([GAME, "demo=1", "demoTimeout=300"], cwd=copy, env=run_env, capture_output=True,
                           text=True, timeout=600)
        out = p.stdout + p.stderr
        if p.returncode != 0:
            sys.exit("the copied game ended with %d:\n%s" % (p.returncode, out[-4000:]))
        if "cannot read the file" in out:
            sys.exit("the copied game misses files:\n" + out[-4000:])
        shots = [n for n in os.listdir(os.path.join(copy, "data-win32")) if n.startswith("pc_first_")]
        if not shots:
            sys.exit("the copied game left no screenshot in its own data-win32:\n" + out[-4000:])
        ok = True
    finally:
        if ok:
            shutil.rmtree(home, ignore_errors=True)
        else:
            print("kept " + home)
    print("ok")


if __name__ == "__main__":
    main()
