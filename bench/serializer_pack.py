#!/usr/bin/env python3
"""Python's pickle and zlib (level 9) on the records of
bench/serializer_pack.cpp (100,000 records of mixed values), both ways, for
comparison with bench_serializer_pack."""
import pickle
import time
import zlib

RECORDS = 100000
soup = "soup of the day, with bread and a glass of water"
sample = {i: {"name": "item %d" % i, "price": i * 0.25, "count": i, "flags": [i, i + 1, i + 2], "note": soup,
              "code": "code %d" % (i % 1000)} for i in range(RECORDS)}


def best(f, n=3):
    times = []
    for _ in range(n):
        t = time.perf_counter()
        r = f()
        times.append(time.perf_counter() - t)
    return min(times), r


pack_time, packed = best(lambda: zlib.compress(pickle.dumps(sample, pickle.HIGHEST_PROTOCOL), 9))
unpack_time, _ = best(lambda: pickle.loads(zlib.decompress(packed)))
print("pickled %.1f MB, packed %.1f MB" % (len(pickle.dumps(sample, pickle.HIGHEST_PROTOCOL)) / 1e6, len(packed) / 1e6))
print("pickle + zlib 9: %.0f ms; zlib + unpickle: %.0f ms" % (pack_time * 1e3, unpack_time * 1e3))
