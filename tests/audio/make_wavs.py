#!/usr/bin/env python3
"""Writes hand-made RIFF WAVE files for the sound tests into the given folder.

Each file holds the same 16-bit samples (a ramp) so that the loader's result
can be compared with <name>.raw, the samples as they should come out:
  odd_chunk.wav    an odd-sized chunk (with its pad byte) before "fmt "
  fmt18.WAV        an 18-byte "fmt " chunk (with cbSize), upper-case extension
  short_frame.wav  a data chunk ending in half a frame (stereo)
and the refused ones (no .raw):
  zero_channels.wav, six_channels.wav, fmt4.wav, past_end.wav, no_data.wav,
  rifx.wav, float.wav, bad_align.wav, rate_low.wav
"""
import os
import struct
import sys


def chunk(cid, body):
    pad = b"\0" if len(body) % 2 else b""
    return cid + struct.pack("<I", len(body)) + body + pad


def fmt(channels=1, rate=22050, bits=16, align=None, code=1, extra=b""):
    align = channels * bits // 8 if align is None else align
    return struct.pack("<HHIIHH", code, channels, rate, rate * align, align, bits) + extra


def riff(chunks, magic=b"RIFF"):
    body = b"WAVE" + b"".join(chunks)
    return magic + struct.pack("<I", len(body)) + body


def main(out):
    samples = struct.pack("<200h", *[(i * 331) % 65536 - 32768 for i in range(200)])
    files = {
        "odd_chunk.wav": (riff([chunk(b"LIST", b"abc"), chunk(b"fmt ", fmt()), chunk(b"data", samples)]), samples),
        "fmt18.WAV": (riff([chunk(b"fmt ", fmt(extra=struct.pack("<H", 0))), chunk(b"data", samples)]), samples),
        "short_frame.wav": (riff([chunk(b"fmt ", fmt(channels=2)), chunk(b"data", samples[:-2])]), samples[:-4]),
        "zero_channels.wav": (riff([chunk(b"fmt ", fmt(channels=0, align=0)), chunk(b"data", samples)]), None),
        "six_channels.wav": (riff([chunk(b"fmt ", fmt(channels=6)), chunk(b"data", samples[:384])]), None),
        "fmt4.wav": (riff([chunk(b"fmt ", struct.pack("<HH", 1, 1)), chunk(b"data", samples)]), None),
        "past_end.wav": (riff([chunk(b"fmt ", fmt())]) + b"data" + struct.pack("<I", 100000) + samples, None),
        "no_data.wav": (riff([chunk(b"fmt ", fmt()), chunk(b"junk", samples)]), None),
        "rifx.wav": (riff([chunk(b"fmt ", fmt()), chunk(b"data", samples)], magic=b"RIFX"), None),
        "float.wav": (riff([chunk(b"fmt ", fmt(code=3, bits=32)), chunk(b"data", samples)]), None),
        "bad_align.wav": (riff([chunk(b"fmt ", fmt(align=4)), chunk(b"data", samples)]), None),
        "rate_low.wav": (riff([chunk(b"fmt ", fmt(rate=999)), chunk(b"data", samples)]), None),
    }
    for name, (data, expected) in files.items():
        with open(os.path.join(out, name), "wb") as f:
            f.write(data)
        if expected is not None:
            with open(os.path.join(out, os.path.splitext(name)[0] + ".raw"), "wb") as f:
                f.write(expected)


if __name__ == "__main__":
    main(sys.argv[1])
