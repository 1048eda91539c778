#!/usr/bin/env python3
"""Key recording files, written and read apart from the engine.

  keyrecord_tool.py write DIR    writes the playback fixtures into DIR
  keyrecord_tool.py decode FILE  prints the frames a player of FILE plays, one
                                 a line: button bits, LEFT_UD, LEFT_LR, pressures

A file is a run of little-endian 32-bit records: an idle run is one header
word with the count in its high 16 bits; an input frame is a header with the
button bits in its low 16 bits, two floats (LEFT_UD, LEFT_LR) and a word of
four pressure bytes (L1, L2, R1, R2 from the least significant). A record
plays only once the header after it has been read.
"""
import os
import struct
import sys


def idle(n):
    return struct.pack('<I', n << 16)


def frame(bits, ud, lr, pressures):
    return struct.pack('<IffI', bits, ud, lr, pressures)


def write(folder):
    files = {
        'one.bin': frame(1, 0.0, 0.0, 0),
        'idle3.bin': idle(3) + frame(0x8001, 0.5, -0.25, 0x04030201) + idle(1),
        'two.bin': frame(1, 0.0, 0.0, 0) + frame(2, 0.0, 0.0, 0) + idle(1),
        'truncated.bin': idle(2) + frame(4, 1.0, 0.0, 0)[:6],
        'empty.bin': b'',
        'stub.bin': b'\x01\x00',
    }
    for name, data in files.items():
        with open(os.path.join(folder, name), 'wb') as f:
            f.write(data)
    # An old recording that a failed new one must leave whole.
    locked = os.path.join(folder, 'locked')
    os.makedirs(locked)
    with open(os.path.join(locked, 'rec.bin'), 'wb') as f:
        f.write(frame(7, 0.0, 0.0, 0) + idle(1))


def decode(path):
    with open(path, 'rb') as f:
        data = f.read()
    words = [struct.unpack_from('<I', data, 4 * i)[0] for i in range(len(data) // 4)]
    lines = []
    i = 0
    while i < len(words):
        header = words[i]
        count = header >> 16
        if count:
            if i + 1 >= len(words):
                break  # nothing after it: never played
            lines += ['0 0.000000 0.000000 0'] * count
            i += 1
            continue
        if i + 4 >= len(words):
            break
        ud, lr = struct.unpack('<ff', struct.pack('<II', words[i + 1], words[i + 2]))
        lines.append('%d %f %f %d' % (header & 0xFFFF, ud, lr, words[i + 3]))
        i += 4
    print('\n'.join(lines))


if __name__ == '__main__':
    if sys.argv[1] == 'write':
        write(sys.argv[2])
    else:
        decode(sys.argv[2])
