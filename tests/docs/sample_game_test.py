#!/usr/bin/env python3
"""Runs the sample game of docs/first-game.md headless, as the page says, and
checks what it leaves behind.

usage: sample_game_test.py SOURCE_DIR GAME_BINARY

The sample (game/samples/first) runs from a scratch folder laid out as its own
folder is (its scripts and map, the game's data beside them; data-win32 a real
folder so that the screenshot lands there), in a 640x360 window, with demo=1:
it plays a fixed run (walk right, jump, dig the pillar that holds the soil
ledge, dig twice under its feet), takes its screenshot, saves the best score
and quits by itself. A second run finds the save. Both run as on a fresh
account: an empty home and no XDG_* settings. Checked: the exit status,
the save file's bytes (a big-endian int of the blocks dug, in the folder the
sample had to create), and the screenshot pixel by pixel where the world
says what must show: sky, soil, stone, the fallen ledge, the dug shaft, the
player's box and the HUD line.
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile

from game_folder import link_game_data

SOURCE, GAME = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
SAMPLE = os.path.join(SOURCE, "game", "samples", "first")
W, H = 640, 360
FRAMES = 300

# The colours the sample draws: its sky, the player's box, and the atlas cells
# of soil and stone (tools/gamedata/make_tile_demo_data.sh).
SKY = (115, 179, 242)
ORANGE = (255, 128, 26)
SOIL = (0x8B, 0x5A, 0x2B)
STONE = (0x6E, 0x6E, 0x6E)

failures = []


def check(ok, what):
    if not ok:
        failures.append(what)


def make_folder(root):
    game = os.path.join(SOURCE, "game")
    for name in ("scripts", "data-common"):
        os.symlink(os.path.join(SAMPLE, name), os.path.join(root, name))
    link_game_data(game, root)
    with open(os.path.join(root, "Config.xml"), "w") as f:
        f.write('<namespace Name="Graphics">\n  <int WindowWidth="%d"/>\n  <int WindowHeight="%d"/>\n'
                '</namespace>\n' % (W, H))


def run(root, frames):
    # As on a fresh account: an empty home and no XDG_* settings, so that the
    # game itself makes ~/.local/share and ~/.config and its folders there.
    env = {k: v for k, v in os.environ.items() if not k.startswith("XDG_")}
    env.update(SDL_VIDEODRIVER="offscreen", SDL_AUDIODRIVER="dummy", HOME=os.path.join(root, "home"))
    env.setdefault("GALLIUM_DRIVER", "llvmpipe")
    # The limit only catches a sample that breaks the g_DEMO rule.
    p = subprocess.run([GAME, "demo=1", "demoTimeout=%d" % frames], cwd=root, env=env, capture_output=True,
                       text=True, timeout=600)
    return p.returncode, p.stdout + p.stderr


def read_picture(path):
    # ImageMagick decodes the TGA, not our reader.
    raw = subprocess.run(["convert", path, "-depth", "8", "rgb:-"], capture_output=True, check=True).stdout
    check(len(raw) == W * H * 3, "the screenshot is not %dx%d" % (W, H))
    return [[tuple(raw[(y * W + x) * 3:(y * W + x) * 3 + 3]) for x in range(W)] for y in range(H)]


def main():
    root = tempfile.mkdtemp(prefix="first_game_")
    try:
        make_folder(root)
        home = os.path.join(root, "home")
        os.mkdir(home)
        status, output = run(root, FRAMES)
        check(status == 0, "the sample ended with status %d" % status)
        found = re.search(r"player at (\S+) (\S+), dug (\d+)", output)
        check(found is not None, "the sample did not say where the player ended")
        check("saved best 3: 1" in output, "the sample did not save its best score")

        save = os.path.join(home, ".local", "share", "Marrowbright", "first", "best.bin")
        check(os.path.isfile(save) and open(save, "rb").read() == b"\x00\x00\x00\x03",
              "the save is not the big-endian 3 at " + save)
        folder = os.path.dirname(save)
        check(os.path.isdir(folder) and os.listdir(folder) == ["best.bin"],
              "the save folder holds more than the save (a temporary file left behind?)")

        # Every folder the game made in the home is the user's alone.
        for folder in (".local", ".local/share", ".local/share/Marrowbright"):
            path = os.path.join(home, folder)
            mode = os.stat(path).st_mode & 0o777 if os.path.isdir(path) else None
            check(mode == 0o700, "%s: mode %s, expected 0700" % (path, oct(mode) if mode is not None else "missing"))
        check("could not be made" not in output and "not written" not in output,
              "the run could not make a folder it needed")

        shots = [n for n in os.listdir(os.path.join(root, "data-win32")) if n.startswith("pc_first_")]
        check(len(shots) == 1, "expected one screenshot, found %s" % shots)
        if shots and found:
            shot = os.path.join(root, "data-win32", shots[0])
            picture = read_picture(shot)
            px, py = float(found.group(1)), float(found.group(2))
            check_picture(picture, px, py, shot)

        # A second run reads the save, digs nothing and leaves it as it was.
        status, output = run(root, 5)
        check(status == 0, "the second run ended with status %d" % status)
        check("best so far 3" in output, "the second run did not read the save")
        check(open(save, "rb").read() == b"\x00\x00\x00\x03", "the second run changed the save")
        if failures:
            print(output)
    finally:
        if failures:
            print("kept " + root)
        else:
            shutil.rmtree(root, ignore_errors=True)
    for f in failures:
        print("FAIL: " + f)
    return 1 if failures else 0


def check_picture(picture, px, py, shot):
    # The view shows the world's width (42 logical tiles of 32 units) at 16:9,
    # y up from the bottom of the window.
    scale = W / (42 * 32.0)

    def pixel(x, y):
        return picture[int(H - y * scale)][int(x * scale)]

    def near(colour, want, tolerance=6):
        return all(abs(int(c) - w) <= tolerance for c, w in zip(colour, want))

    def tile(column, row):
        # The middle of the map picture's pixel (column, row), row 0 its top.
        return pixel((column + 1) * 32 + 16, (21 - row) * 32 + 16)

    expectations = [
        ("sky above the world", pixel(100, 700), SKY),
        ("ground soil", tile(2, 15), SOIL),
        ("the hill", tile(35, 11), SOIL),
        ("stone", tile(20, 19), STONE),
        ("the pillar's foot, dug", tile(10, 12), SOIL),  # the pillar fell one tile onto it
        ("the pillar's top, fallen away", tile(10, 8), SKY),
        ("the player's box", pixel(px, py), ORANGE),
    ]
    # The ledge fell as a whole onto the ground: its row is sky now and the
    # row above the ground soil.
    for c in range(11, 18):
        expectations.append(("ledge column %d, fallen away" % c, tile(c, 8), SKY))
        expectations.append(("ledge column %d, landed" % c, tile(c, 12), SOIL))
    # The shaft the player dug: two tiles under where it walked to; its upper
    # part, above the player's head, shows the sky.
    column = int(px // 32) - 1
    expectations.append(("the shaft above the player", tile(column, 13), SKY))
    check(abs(py - (8 * 32 - 32 + 14)) < 1, "the player is not at the shaft's bottom (y %s)" % py)
    for what, got, want in expectations:
        check(near(got, want), "%s: %s, expected %s (%s)" % (what, tuple(got), want, shot))

    # The HUD line: white glyphs in the top left corner, where the sky is
    # otherwise; nothing white anywhere else.
    top, left = int(H * 0.09), int(W * 0.35)
    in_hud, elsewhere, rows = 0, 0, set()
    for y in range(H):
        for x in range(W):
            if min(picture[y][x]) >= 200:
                if y < top and x < left:
                    in_hud += 1
                    rows.add(y)
                else:
                    elsewhere += 1
    check(in_hud > 150, "the HUD line shows %d white pixels" % in_hud)
    height = max(rows) - min(rows) + 1 if rows else 0
    check(6 <= height <= 20, "the HUD line is %d rows high" % height)
    check(elsewhere == 0, "%d white pixels outside the HUD line" % elsewhere)


if __name__ == "__main__":
    sys.exit(main())
