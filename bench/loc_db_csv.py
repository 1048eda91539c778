#!/usr/bin/env python3
"""Python's csv module on the table of bench/loc_db.cpp (10,000 rows: a key,
three note columns, six languages; UTF-16 with a byte-order mark, CR LF):
reads it into a dict and looks every key up in every language, for
comparison with bench_loc_db."""
import csv
import os
import tempfile
import time

ROWS, LANGUAGES = 10000, 6
path = os.path.join(tempfile.gettempdir(), "bench_loc_db_py.txt")
with open(path, "w", encoding="utf-16", newline="") as f:
    for row in range(ROWS):
        cells = ["KEY_%05d" % row, "note", "note", "note"]
        cells += ["\u00c9t\u00e9 text %d in language %d" % (row, language) for language in range(1, LANGUAGES + 1)]
        f.write("\t".join(cells) + "\r\n")


def load_and_look_up():
    table = {}
    with open(path, encoding="utf-16", newline="") as f:
        for cells in csv.reader(f, delimiter="\t"):
            table[cells[0]] = cells[4:]
    units = 0
    for row in range(ROWS):
        texts = table["KEY_%05d" % row]
        for language in range(LANGUAGES):
            units += len(texts[language])
    return units


times = []
for _ in range(10):
    t = time.perf_counter()
    load_and_look_up()
    times.append(time.perf_counter() - t)
best = min(times)
print("load and look up: %.1f ms (%.0f rows/s)" % (best * 1e3, ROWS / best))
