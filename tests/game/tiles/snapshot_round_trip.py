#!/usr/bin/env python3
"""Checks tile world snapshots written, read back and written again.

  snapshot_round_trip.py FOLDER

FOLDER holds manifest.txt (one line a world: n, width, height, random seed,
total water levels, total gas, crystals the reader listed) and for each world
aN.bin (the snapshot of the world) and bN.bin (the snapshot of the world read
back from aN.bin). Every number is big-endian:

  0  i16 width, i16 height (logical, without the margin)
  4  i32 seed, 8 f32 ground height, 12 i32 total size
  16 i32 objects N, 20 i32 water M, 24 i32 gas G
  28 N x u64 (flags << 32 | tile index), M x u32 (level << 28 | index),
     G x u32 (level << 24 | index)

The reader skips an object whose origin tile already holds one (the margin
walls or an object placed before), lists crystals instead of placing them,
and refuses gas on a tile covered by an object with a collision side or the
oxygen attribute. An object's edge attributes follow its neighbours, so they
are not compared. Prints "ok N snapshots" or the first differences.
"""
import collections
import os
import struct
import sys

KEPT = {3, 4, 5, 6, 7, 8, 12}
CRYSTAL = 7
EDGES = 0xF << 19  # the edge attributes L, R, U, D (0x8000 .. 0x40000) in the flags word


def parse(path):
    with open(path, 'rb') as f:
        data = f.read()
    w, h, seed, ground, total, n, m, g = struct.unpack_from('>hhifiiii', data, 0)
    if total != len(data) or 28 + 8 * n + 4 * m + 4 * g != total:
        raise ValueError('%s: size %d, total %d, counts %d %d %d' % (path, len(data), total, n, m, g))
    at = 28
    objects = [struct.unpack_from('>Q', data, at + 8 * i)[0] for i in range(n)]
    at += 8 * n
    water = [struct.unpack_from('>I', data, at + 4 * i)[0] for i in range(m)]
    at += 4 * m
    gas = [struct.unpack_from('>I', data, at + 4 * i)[0] for i in range(g)]
    return dict(w=w, h=h, seed=seed, ground=ground,
                objects=[(o >> 32, o & 0xFFFFFFFF) for o in objects],
                water={r & 0x0FFFFFFF: r >> 28 for r in water}, water_records=len(water),
                gas={r & 0xFFFFFF: r >> 24 for r in gas}, gas_records=len(gas))


def check(n, w, h, seed, water_total, gas_total, crystals, a, b):
    errors = []
    width, height = 2 * (w + 2), 2 * (h + 2)
    tiles = width * height
    for name, s in (('a', a), ('b', b)):
        if (s['w'], s['h']) != (w, h):
            errors.append('%s: size %dx%d, not %dx%d' % (name, s['w'], s['h'], w, h))
        for flags, index in s['objects']:
            if index >= tiles or flags & 15 not in KEPT:
                errors.append('%s: object %08x at %d' % (name, flags, index))
        if any(i >= tiles for i in list(s['water']) + list(s['gas'])):
            errors.append('%s: a record off the grid' % name)
        if s['water_records'] != len(s['water']) or s['gas_records'] != len(s['gas']):
            errors.append('%s: a tile written twice' % name)
        if any(v == 0 for v in list(s['water'].values()) + list(s['gas'].values())):
            errors.append('%s: an empty record' % name)
    if a['seed'] != seed:
        errors.append('seed %d, the world had %d' % (a['seed'], seed))
    if a['ground'] != b['ground']:
        errors.append('ground %r read back as %r' % (a['ground'], b['ground']))
    if sum(a['water'].values()) != water_total:
        errors.append('water %d of the world\'s %d levels' % (sum(a['water'].values()), water_total))
    if sum(a['gas'].values()) != gas_total:
        errors.append('gas %d of the world\'s %d' % (sum(a['gas'].values()), gas_total))
    if a['water'] != b['water']:
        errors.append('water read back differs')

    def margin(x, y):
        return x < 2 or x >= width - 2 or y < 2 or y >= height - 2

    cover = collections.defaultdict(list)
    for flags, index in b['objects']:
        x, y = index % width, index // width
        for dx in (0, 1):
            for dy in (0, 1):
                if x + dx < width and y + dy < height:
                    cover[(x + dx, y + dy)].append(flags)

    def occupied(index):
        x, y = index % width, index // width
        return margin(x, y) or (x, y) in cover

    # The edge attributes follow the neighbours, which the reader places anew.
    a_objects = collections.Counter((f & ~EDGES, i) for f, i in a['objects'] if f & 15 != CRYSTAL)
    b_objects = collections.Counter((f & ~EDGES, i) for f, i in b['objects'])
    if b_objects - a_objects:
        errors.append('objects read back that were not written: %s' % ['%08x@%d (written %s)' % (f, i, ['%08x' % g for g, j in a['objects'] if j == i]) for f, i in (b_objects - a_objects).elements()])
    for flags, index in (a_objects - b_objects).elements():
        if not occupied(index):
            errors.append('object %08x at free tile %d was lost' % (flags, index))
    if sum(1 for o in a['objects'] if o[0] & 15 == CRYSTAL) != crystals:
        errors.append('%d crystals listed' % crystals)

    def refuses_gas(index):
        x, y = index % width, index // width
        return margin(x, y) or any((f >> 4) & 0xF or (f >> 4) & 0x2000 for f in cover.get((x, y), []))

    for index, level in a['gas'].items():
        if b['gas'].get(index) != level and not (index not in b['gas'] and refuses_gas(index)):
            errors.append('gas %d at %d read back as %s' % (level, index, b['gas'].get(index)))
    if set(b['gas']) - set(a['gas']):
        errors.append('gas read back that was not written')
    return ['world %d: %s' % (n, e) for e in errors]


def main():
    folder = sys.argv[1]
    errors = []
    count = 0
    with open(os.path.join(folder, 'manifest.txt')) as f:
        for line in f:
            n, w, h, seed, water, gas, crystals = (int(v) for v in line.split())
            a = parse(os.path.join(folder, 'a%d.bin' % n))
            b = parse(os.path.join(folder, 'b%d.bin' % n))
            errors += check(n, w, h, seed, water, gas, crystals, a, b)
            count += 1
    if errors:
        print('\n'.join(errors[:20]))
        return 1
    print('ok %d snapshots' % count)
    return 0


if __name__ == '__main__':
    sys.exit(main())
