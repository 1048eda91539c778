#!/usr/bin/env python3
"""The save folder for save_games.gm, which runs with XDG_DATA_HOME at DIR/xdg.

  save_games.py make DIR   the save folder with an old save, two folders that
                           are no company's, and a tree with a link to DIR/outside
  save_games.py check DIR  the auto-fixed save image, the split name decoded
                           by the scrambler's Python port, nothing written
                           outside the save folder, the outside folder kept
"""
import os
import struct
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from svs_format import scramble


def make(d):
    saves = os.path.join(d, "xdg", "Marrowbright")
    os.makedirs(os.path.join(saves, "zz_not_hex"))
    os.makedirs(os.path.join(saves, "abcd"))
    open(os.path.join(saves, "Old_Firm"), "wb").write(b"old")
    os.makedirs(os.path.join(saves, "tree", "sub"))
    open(os.path.join(saves, "tree", "sub", "file"), "wb").write(b"x")
    os.makedirs(os.path.join(d, "outside"))
    open(os.path.join(d, "outside", "keep.txt"), "wb").write(b"keep")
    os.symlink(os.path.join(d, "outside"), os.path.join(saves, "tree", "link"))


def fail(why):
    print("save_games check: " + why)
    sys.exit(1)


def check(d):
    saves = os.path.join(d, "xdg", "Marrowbright")
    image = open(os.path.join(saves, "MARROWBRIGHTSAVEGAME"), "rb").read()
    if len(image) != 42:
        fail("the auto-fixed save is %d bytes" % len(image))
    version, crc, payload, stored = struct.unpack("<4I", image[:16])
    if (version, payload, stored) != (1, 10, 10):
        fail("header %r" % ((version, payload, stored),))
    split = open(os.path.join(d, "split_name.txt")).read().strip()
    if len(split) != 22 or scramble(bytes.fromhex(split)) != b"MRB_Stew Co":
        fail("split name %r" % split)
    if os.path.exists(os.path.join(saves, "tree")) or open(os.path.join(d, "outside", "keep.txt")).read() != "keep":
        fail("the tree was not deleted, or what its link names was")
    # Nothing but the save folder and the inputs anywhere under DIR.
    allowed = {"xdg", "outside", "split_name.txt"}
    for name in os.listdir(d):
        if name not in allowed:
            fail("%s written outside the save folder" % name)
    if os.listdir(os.path.join(d, "xdg")) != ["Marrowbright"]:
        fail("xdg holds %r" % os.listdir(os.path.join(d, "xdg")))
    for root, dirs, files in os.walk(saves):
        for name in dirs + files:
            if root != saves and os.path.relpath(root, saves).split(os.sep)[0] not in os.listdir(saves):
                fail("%s outside" % os.path.join(root, name))
    hostile = {"%2E.%2Fx", "a%2Fb", "%2E.%5C..%5Cx", "%2Ehidden", "a%0Ab"}
    present = set(os.listdir(saves))
    if not hostile <= present:
        fail("missing %r in %r" % (hostile - present, present))


if __name__ == "__main__":
    {"make": make, "check": check}[sys.argv[1]](sys.argv[2])
