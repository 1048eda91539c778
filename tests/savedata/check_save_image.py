#!/usr/bin/env python3
"""Reads a save image on its own, with Python's zlib, and checks it.

usage: check_save_image.py IMAGE EXPECTED_PAYLOAD SEED MULTIPLIER ADDEND
Prints one line "version=.. payload=.. stored=.. scrambled=.. compressed=.. year=.. month=.."
and exits 0 when every check passes, 1 with the reason otherwise.
"""
import struct
import sys
import zlib


def fail(reason):
    print("FAIL: " + reason)
    sys.exit(1)


def main():
    image = open(sys.argv[1], "rb").read()
    expected = open(sys.argv[2], "rb").read()
    seed, mul, add = (int(v, 0) for v in sys.argv[3:6])
    if len(image) < 32:
        fail("shorter than the header")
    # The word at 20 is the CRC-32 of the header's other 28 bytes.
    version, checksum, payload_size, stored_size, scrambled, reserved, time_low, time_high = struct.unpack(
        "<8I", image[:32])
    stored = image[32:]
    if version != 1:
        fail("version %d" % version)
    if len(stored) != stored_size:
        fail("stored size %d but %d bytes follow the header" % (stored_size, len(stored)))
    if zlib.crc32(stored) & 0xFFFFFFFF != checksum:
        fail("checksum %08x, computed %08x" % (checksum, zlib.crc32(stored) & 0xFFFFFFFF))
    compressed = stored_size != payload_size
    data = zlib.decompress(stored) if compressed else stored
    if len(data) != payload_size:
        fail("payload size %d, got %d" % (payload_size, len(data)))
    if scrambled:
        key = seed
        out = bytearray(data)
        for i in range(len(out)):
            out[i] ^= key
            key = (key * mul + add) & 0xFF
        data = bytes(out)
    if data != expected:
        fail("payload differs from the expected bytes")
    if reserved != zlib.crc32(image[:20] + image[24:32]) & 0xFFFFFFFF:
        fail("header check %08x, computed %08x" % (reserved, zlib.crc32(image[:20] + image[24:32]) & 0xFFFFFFFF))
    year, month = time_high >> 4, time_high & 0xF
    day, hour, minute, second = time_low >> 27, (time_low >> 22) & 0x1F, (time_low >> 16) & 0x3F, (time_low >> 10) & 0x3F
    if not (2000 <= year <= 3000 and 1 <= month <= 12 and 1 <= day <= 31 and hour < 24 and minute < 60 and second < 61):
        fail("implausible time %d-%d-%d %d:%d:%d" % (year, month, day, hour, minute, second))
    print("version=%d payload=%d stored=%d scrambled=%d compressed=%d year=%d month=%d" %
          (version, payload_size, stored_size, scrambled, int(compressed), year, month))


main()
