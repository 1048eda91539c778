#!/usr/bin/env python3
"""Runs the script blocks of one docs page through gmrun --game (or --gl).

usage: run_doc_snippets.py SOURCE_DIR GMRUN PAGE.md

A block fenced as ```gm is runnable: it is written to a file of its own and
run with `gmrun --game` from a scratch folder laid out as the game's working
folder (game/'s data linked in, saves under the folder). It must compile and
end with status 0, unless its fence says otherwise (```gm status=1). When the
block is followed directly by a block fenced as ```output, standard output
must be exactly that text; a run ended by a signal (an abort as the program
ends, after all its output) fails. A block fenced as ```gm gl draws: it runs
with `gmrun --gl`, on the offscreen OpenGL device, where an error GL reports
ends the run. A block fenced as ```gm fresh runs from an empty folder, as from a
new folder of the reader's: no game data, no data-win32/ or data-common/. A
block fenced as ```sh run makes files for the ```gm block that
comes next: it runs with `bash -e` in that block's scratch folder first
(data-common/ there is a folder of links, so that what it writes stays in the
scratch folder) and must end with status 0. Blocks fenced otherwise
(```gm-fragment, ```sh, ...) are not run. The page fails when any block fails;
each failure names the block's line in the page.
"""
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile

from game_folder import link_game_data

SOURCE, GMRUN, PAGE = (os.path.abspath(a) for a in sys.argv[1:4])
# A fence as Markdown has it: three or more backticks and an info string
# without backticks (a line that opens with inline code is no fence); the
# closing fence is at least as long.
FENCE = re.compile(r"^(`{3,})([^`]*)$")


def blocks(path):
    """(line, language, options, text) of every fenced block."""
    out, current = [], None
    with open(path, encoding="utf-8") as f:
        for number, line in enumerate(f, 1):
            line = line.rstrip("\n")
            if current is None:
                m = FENCE.match(line)
                if m:
                    info = m.group(2).split()
                    current = [number, info[0] if info else "", info[1:], [], len(m.group(1))]
            elif line.strip() == "`" * len(line.strip()) and len(line.strip()) >= current[4]:
                out.append((current[0], current[1], current[2], "\n".join(current[3]) + "\n"))
                current = None
            else:
                current[3].append(line)
    if current is not None:
        out.append((current[0], current[1], current[2], None))
    return out


def signal_name(number):
    try:
        return signal.Signals(number).name
    except ValueError:
        return "unknown"


def make_folder(root):
    game = os.path.join(SOURCE, "game")
    link_game_data(game, root, ("scripts", "Fonts", "Shaders", "Textures"))
    os.mkdir(os.path.join(root, "data-common"))
    for name in os.listdir(os.path.join(game, "data-common")):
        os.symlink(os.path.join(game, "data-common", name), os.path.join(root, "data-common", name))


def main():
    found = blocks(PAGE)
    page = os.path.basename(PAGE)
    failures, ran = [], 0
    for index, (line, language, options, text) in enumerate(found):
        if text is None:
            failures.append("%s:%d: the block is never closed" % (page, line))
            continue
        if language == "sh" and "run" in options and (index + 1 >= len(found) or found[index + 1][1] != "gm"):
            failures.append("%s:%d: the ```sh run block is not followed by a ```gm block" % (page, line))
            continue
        if language != "gm":
            continue
        setup = None
        if index > 0 and found[index - 1][1] == "sh" and "run" in found[index - 1][2]:
            setup = found[index - 1]
        status = 0
        for option in options:
            if option.startswith("status="):
                status = int(option[len("status="):])
        mode = "--gl" if "gl" in options else "--game"
        expected = None
        if index + 1 < len(found) and found[index + 1][1] == "output":
            expected = found[index + 1][3]
        root = tempfile.mkdtemp(prefix="doc_snippet_")
        try:
            if "fresh" not in options:
                make_folder(root)
            env = dict(os.environ, XDG_DATA_HOME=root, XDG_CONFIG_HOME=root)
            if setup is not None:
                made = subprocess.run(["bash", "-e", "-c", setup[3]], cwd=root, env=env, capture_output=True,
                                      text=True, errors="replace", timeout=240)
                if made.returncode != 0:
                    failures.append("%s:%d: the ```sh run block ended with status %d\nstandard error:\n%s"
                                    % (page, setup[0], made.returncode, made.stderr))
                    continue
            script = os.path.join(root, "snippet_%d.gm" % line)
            with open(script, "w", encoding="utf-8") as f:
                f.write(text)
            env.setdefault("SDL_AUDIODRIVER", "dummy")
            if mode == "--gl":
                env.update(MARROWBRIGHT_GL_ERRORS="abort")
                env.setdefault("GALLIUM_DRIVER", "llvmpipe")
                env.setdefault("LP_NUM_THREADS", "2")
            # Lines may quote bytes of a file that are not UTF-8.
            p = subprocess.run([GMRUN, mode, script], cwd=root, env=env, capture_output=True, text=True,
                               errors="replace", timeout=240)
        finally:
            shutil.rmtree(root, ignore_errors=True)
        ran += 1
        problems = []
        # A run that prints all it should and then dies (an abort while the
        # program ends) fails as any other status does.
        if p.returncode < 0:
            problems.append("was ended by signal %d (%s), not with status %d"
                            % (-p.returncode, signal_name(-p.returncode), status))
        elif p.returncode != status:
            problems.append("ended with status %d, not %d" % (p.returncode, status))
        if expected is not None and p.stdout != expected:
            problems.append("printed:\n%s--- instead of:\n%s---" % (p.stdout, expected))
        if problems:
            failures.append("%s:%d: %s\nstandard error:\n%s" % (page, line, "\n".join(problems), p.stderr))
    print("%s: %d script blocks run" % (page, ran))
    for failure in failures:
        print("FAIL " + failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
