#!/usr/bin/env python3
"""Runs every script-console command the pages print, as the console runs it.

usage: console_commands.py SOURCE_DIR GMRUN

A console command is inline code that begins with "gm " (`gm print(3 + 4);`)
in README.md, the pages under docs/ and the text files under game/ (inside
fenced blocks and scripts too, where a comment may quote one). Each is typed
into the game's script console through KDebug.ConsoleExecuteInput under
`gmrun --console`, from a scratch folder laid out as the game's working folder:
the console hands the rest of the line after the command word to the machine,
which compiles and runs it. A command that does not compile makes the console
say "[error] Returned N."; the check then fails, naming the page, the line and
the command, with what the compiler said. The syntax line `gm <code>` (the
command word and a placeholder) is no command and is not run.
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile

from game_folder import link_game_data

SOURCE, GMRUN = (os.path.abspath(a) for a in sys.argv[1:3])
# A fence as run_doc_snippets.py reads one: three or more backticks and an
# info string without backticks; the closing fence is at least as long.
FENCE = re.compile(r"^(`{3,})([^`]*)$")
PLACEHOLDER = re.compile(r"^gm <[^<>]*>$")


def code_spans(text):
    """(offset, content) of every inline code span of a run of Markdown text:
    a run of backticks opens one and the next run of the same length closes
    it; line breaks inside read as blanks, and one blank at each end goes when
    both ends have one."""
    spans, at = [], 0
    opener = re.compile(r"`+")
    while True:
        m = opener.search(text, at)
        if not m:
            return spans
        ticks = m.group(0)
        close = re.compile(r"(?<!`)" + ticks + r"(?!`)")
        c = close.search(text, m.end())
        if not c:
            at = m.end()
            continue
        content = text[m.end():c.start()].replace("\n", " ")
        if len(content) > 2 and content[0] == " " and content[-1] == " " and content.strip():
            content = content[1:-1]
        spans.append((m.start(), content))
        at = c.end()


def commands_of_markdown(path):
    """(line, command) of every console command of a Markdown page: code spans
    of its paragraphs (a blank line ends one), and of each line inside its
    fenced blocks."""
    with open(path, encoding="utf-8") as f:
        lines = f.read().split("\n")
    found, paragraph, start, fence = [], [], 0, None

    def flush():
        text = "\n".join(paragraph)
        for offset, content in code_spans(text):
            found.append((start + text.count("\n", 0, offset), content))

    for number, line in enumerate(lines, 1):
        m = FENCE.match(line)
        if fence is None and m:
            flush()
            paragraph, fence = [], m.group(1)
            continue
        if fence is not None:
            if line.strip() == "`" * len(line.strip()) and len(line.strip()) >= len(fence):
                fence = None
            else:
                found.extend((number, content) for _, content in code_spans(line))
            continue
        if not line.strip():
            flush()
            paragraph = []
            continue
        if not paragraph:
            start = number
        paragraph.append(line)
    flush()
    return [(n, c) for n, c in found if c.startswith("gm ")]


def commands_of_text(path):
    """(line, command) of the code spans of each line of a script or other
    text file."""
    with open(path, encoding="utf-8", errors="replace") as f:
        return [(number, content) for number, line in enumerate(f, 1) for _, content in code_spans(line)
                if content.startswith("gm ")]


def pages():
    yield os.path.join(SOURCE, "README.md")
    for top in ("docs", "game"):
        for folder, dirs, files in os.walk(os.path.join(SOURCE, top)):
            dirs.sort()
            for name in sorted(files):
                if name.endswith((".md", ".gm", ".txt", ".sh")):
                    yield os.path.join(folder, name)


def gm_string(text):
    return '"' + text.replace("\\", "\\\\").replace('"', '\\"') + '"'


def run(command):
    """The console lines and standard error of the command typed once."""
    root = tempfile.mkdtemp(prefix="console_command_")
    try:
        link_game_data(os.path.join(SOURCE, "game"), root, ("scripts", "Fonts", "Shaders", "Textures", "data-common"))
        script = os.path.join(root, "type_command.gm")
        with open(script, "w", encoding="utf-8") as f:
            f.write("KDebug.ConsoleExecuteInput(%s, 1);\n" % gm_string(command))
        env = dict(os.environ, XDG_DATA_HOME=root, XDG_CONFIG_HOME=root)
        env.setdefault("SDL_AUDIODRIVER", "dummy")
        p = subprocess.run([GMRUN, "--console", script], cwd=root, env=env, capture_output=True, text=True,
                           timeout=240)
    finally:
        shutil.rmtree(root, ignore_errors=True)
    console = [line[len("console "):] for line in p.stdout.split("\n") if line.startswith("console ")]
    return console, p.stderr


def main():
    failures, ran = [], 0
    for path in pages():
        page = os.path.relpath(path, SOURCE)
        found = commands_of_markdown(path) if path.endswith(".md") else commands_of_text(path)
        for line, command in found:
            if PLACEHOLDER.match(command):
                continue
            console, errors = run(command)
            ran += 1
            if "0 -|# " + command not in console:
                failures.append("%s:%d: `%s` was not typed into the console; it said:\n%s\nstandard error:\n%s"
                                % (page, line, command, "\n".join(console), errors))
            elif any(c.startswith("3 ") and "[error] Returned " in c for c in console):
                failures.append("%s:%d: `%s` does not compile in the console:\n%s\nstandard error:\n%s"
                                % (page, line, command, "\n".join(console), errors))
    print("%d console commands typed" % ran)
    for failure in failures:
        print("FAIL " + failure)
    return 1 if failures or ran == 0 else 0


if __name__ == "__main__":
    sys.exit(main())
