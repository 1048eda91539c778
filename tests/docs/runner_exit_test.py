#!/usr/bin/env python3
"""The docs runner judges a block by how its run ends: a run that prints all
its expected output and is then ended by a signal (an abort while the program
ends) fails the page; the same output with status 0 passes.

usage: runner_exit_test.py SOURCE_DIR
"""
import os
import subprocess
import sys
import tempfile

SOURCE = os.path.abspath(sys.argv[1])
RUNNER = os.path.join(SOURCE, "tests", "docs", "run_doc_snippets.py")
PAGE = "A page.\n\n```gm gl\nprint(1);\n```\n\n```output\n1\n```\n"
# A stand-in for gmrun: the block's output, then the given end.
STAND_IN = "#!%s\nimport os, sys\nprint(1)\nsys.stdout.flush()\n%s\n"


def run(folder, name, end):
    program = os.path.join(folder, name)
    with open(program, "w") as f:
        f.write(STAND_IN % (sys.executable, end))
    os.chmod(program, 0o755)
    page = os.path.join(folder, "page.md")
    with open(page, "w") as f:
        f.write(PAGE)
    return subprocess.run([sys.executable, RUNNER, SOURCE, program, page], capture_output=True, text=True,
                          timeout=240)


def main():
    failures = []
    with tempfile.TemporaryDirectory(prefix="runner_exit_") as folder:
        aborted = run(folder, "aborts", "os.abort()")
        if aborted.returncode == 0 or "SIGABRT" not in aborted.stdout:
            failures.append("a block whose run aborts after its output did not fail, naming the signal:\n"
                            + aborted.stdout)
        clean = run(folder, "ends", "sys.exit(0)")
        if clean.returncode != 0:
            failures.append("a block whose run ends with status 0 failed:\n" + clean.stdout + clean.stderr)
    for failure in failures:
        print("FAIL " + failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
