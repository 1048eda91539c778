"""Independent readers of what the store services write into the stand-in's
folder, for store_services_test.cpp:

  autosave-check FILE HEX   the cloud auto-save file: 65,540 bytes whose first
                            four (big-endian) are zlib.crc32 of the payload
                            unscrambled (the length-keyed scrambler ported from
                            engine/core/scrambler.h); the payload starts with
                            the bytes HEX and is zero after them
  autosave-damage FILE HOW  rewrites the file: "short" drops its last byte,
                            "long" adds one, "flip" changes one payload byte
  achievements RECORD       the achievements a user's statistics record holds
                            as unlocked, one line each, sorted
"""
import os
import struct
import sys
import zlib

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "data"))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "net"))
from svs_format import scramble  # noqa: E402
from store_records import read_record  # noqa: E402

PAYLOAD = 65536


def autosave_check(path, prefix_hex):
    data = open(path, "rb").read()
    if len(data) != PAYLOAD + 4:
        return "size %d" % len(data)
    payload = scramble(data[4:])
    (crc,) = struct.unpack(">I", data[:4])
    if crc != zlib.crc32(payload):
        return "crc %08x, payload's %08x" % (crc, zlib.crc32(payload))
    prefix = bytes.fromhex(prefix_hex)
    if payload[: len(prefix)] != prefix:
        return "payload starts " + payload[: len(prefix)].hex()
    if any(payload[len(prefix):]):
        return "payload not zero after the prefix"
    return "ok"


def autosave_damage(path, how):
    data = bytearray(open(path, "rb").read())
    if how == "short":
        data = data[:-1]
    elif how == "long":
        data.append(0)
    else:
        data[4 + 1000] ^= 0x10
    open(path, "wb").write(bytes(data))
    return "ok"


def achievements(path):
    record = read_record(path)
    keys = sorted(k[len("achievement."):] for k, v in record.items() if k.startswith("achievement.") and v == "1")
    return "\n".join(keys)


if __name__ == "__main__":
    mode = sys.argv[1]
    if mode == "autosave-check":
        print(autosave_check(sys.argv[2], sys.argv[3]))
    elif mode == "autosave-damage":
        print(autosave_damage(sys.argv[2], sys.argv[3]))
    else:
        print(achievements(sys.argv[2]))
