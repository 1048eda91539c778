"""An independent reader and writer of serialized script values and data
packs, with struct and zlib only, for the data script cases.

Python values stand for script values: int (32-bit), float, str (a script
string; equal texts are one object, as the machine interns them), None, and
the classes below. Tables are Table objects (identity = the object), arrays
Python lists wrapped in Array.
"""
import os
import re
import struct
import zlib

VERSION = 20


def version_word(version):
    return struct.pack(">I", ord("G") | ord("S") << 8 | ord("v") << 16 | (version & 0xFF) << 24)


class Table:
    def __init__(self, pairs=None):
        self.pairs = list(pairs or [])


class Array:
    def __init__(self, items=None):
        self.items = list(items or [])


class Typed:
    """array_int (12), array_float (13) or array_int64 (14)."""

    def __init__(self, tag, items):
        self.tag, self.items = tag, list(items)


class Vec:
    def __init__(self, *xyz):
        self.v = tuple(xyz)


class Vec4:
    def __init__(self, *xyzw):
        self.v = tuple(xyzw)


class I64:
    def __init__(self, v):
        self.v = v


class WStr:
    def __init__(self, units):
        self.units = list(units)


class Raw:
    def __init__(self, data):
        self.data = bytes(data)


class Color:
    def __init__(self, *rgba):
        self.v = tuple(rgba)


class VertexArray:
    def __init__(self, capacity, count, code, layout, usage, box, manager_id, data, buffers=1):
        self.capacity, self.count, self.code, self.layout, self.usage = capacity, count, code, layout, usage
        self.box, self.manager_id, self.data, self.buffers = box, manager_id, data, buffers


def tag_of(v):
    if v is None:
        return 10
    if isinstance(v, bool) or isinstance(v, int):
        return 0
    if isinstance(v, float):
        return 1
    if isinstance(v, str):
        return 5
    return {Vec: 2, Vec4: 3, Table: 4, Array: 6, I64: 7, WStr: 8, Raw: 9, Color: 11, VertexArray: 250}.get(
        type(v), None) or v.tag


class Writer:
    def __init__(self, first_id=1):
        self.out = bytearray()
        self.next_id = first_id
        self.wide = False
        self.ids = {}

    def stream(self, value, version=VERSION):
        self.out += version_word(version)
        self.value(value)
        return bytes(self.out)

    def _id(self, i, wide):
        self.out += struct.pack(">I" if wide else ">H", i)

    def _ref(self, key):
        if key in self.ids:
            self._id(self.ids[key], self.wide)
            return False
        wide = self.wide
        i = self.next_id
        self.next_id += 1
        if self.next_id > 65535:
            self.wide = True
        self.ids[key] = i
        self._id(i, wide)
        return True

    def value(self, v):
        t = tag_of(v)
        self.out += struct.pack(">H", t)
        self.payload(t, v)

    def side(self, one, t, v):
        if one:
            self.payload(t, v)
        else:
            self.value(v)

    def payload(self, t, v):
        o = self.out
        if t == 0:
            o += struct.pack(">i", v)
        elif t == 1:
            o += struct.pack(">f", v)
        elif t in (2, 3):
            o += struct.pack(">%df" % len(v.v), *v.v)
        elif t == 4:
            if self._ref(("t", id(v))):
                o += struct.pack(">I", len(v.pairs))
                if v.pairs:
                    kt = {tag_of(k) for k, _ in v.pairs}
                    vt = {tag_of(x) for _, x in v.pairs}
                    one_k, one_v = len(kt) == 1, len(vt) == 1
                    o += struct.pack(">H", (1 if one_k else 0) | (2 if one_v else 0))
                    if one_k:
                        o += struct.pack(">H", kt.pop())
                    if one_v:
                        o += struct.pack(">H", vt.pop())
                    for k, x in v.pairs:
                        self.side(one_k, tag_of(k), k)
                        self.side(one_v, tag_of(x), x)
        elif t == 5:
            if self._ref(("s", v)):
                b = v.encode("utf-8", "surrogateescape")
                o += struct.pack(">I", len(b)) + b + b"\0"
        elif t == 6:
            if self._ref(("a", id(v))):
                o += struct.pack(">I", len(v.items))
                if v.items:
                    tags = {tag_of(x) for x in v.items}
                    one = len(tags) == 1
                    o += struct.pack(">H", 1 if one else 0)
                    if one:
                        o += struct.pack(">H", next(iter(tags)))
                    for x in v.items:
                        self.side(one, tag_of(x), x)
        elif t == 7:
            o += struct.pack(">q", v.v)
        elif t == 8:
            o += struct.pack(">H%dH" % len(v.units), len(v.units), *v.units)
        elif t == 9:
            o += struct.pack(">I", len(v.data)) + v.data
        elif t == 11:
            o += struct.pack(">4H", *v.v)
        elif t in (12, 13, 14):
            if self._ref(("y", id(v))):
                fmt = {12: "i", 13: "f", 14: "q"}[t]
                o += struct.pack(">I%d%s" % (len(v.items), fmt), len(v.items), *v.items)
        elif t == 250:
            o += struct.pack(">IIBBBB4f", v.capacity, v.count, v.buffers, v.code, v.layout, v.usage, *v.box)
            self._id(v.manager_id, self.wide)
            o += v.data


class Reader:
    """Decodes a stream into plain Python values: tables as dicts of
    (key, value) lists keyed by id, arrays as lists; shared objects are the
    same Python object."""

    def __init__(self, data):
        self.d, self.p = data, 0
        self.next_id, self.wide, self.objs = 1, False, {}

    def take(self, fmt):
        r = struct.unpack_from(">" + fmt, self.d, self.p)
        self.p += struct.calcsize(">" + fmt)
        return r if len(r) > 1 else r[0]

    def stream(self):
        word = self.d[:4]
        self.p = 4
        return word, self.value()

    def _id(self):
        return self.take("I" if self.wide else "H")

    def _enter(self, obj):
        self.objs[self.next_id] = obj
        self.next_id += 1
        if self.next_id > 65535:
            self.wide = True

    def value(self):
        return self.payload(self.take("H"))

    def payload(self, t):
        if t == 0:
            return self.take("i")
        if t == 1:
            return self.take("f")
        if t == 2:
            return Vec(*self.take("3f"))
        if t == 3:
            return Vec4(*self.take("4f"))
        if t in (4, 5, 6, 12, 13, 14):
            i = self._id()
            if i in self.objs:
                return self.objs[i]
            if t == 5:
                n = self.take("I")
                s = self.d[self.p:self.p + n].decode("utf-8", "surrogateescape")
                self.p += n + 1
                self._enter(s)
                return s
            if t in (12, 13, 14):
                n = self.take("I")
                items = [self.take({12: "i", 13: "f", 14: "q"}[t]) for _ in range(n)]
                obj = Typed(t, items)
                self._enter(obj)
                return obj
            obj = Table() if t == 4 else Array()
            self._enter(obj)
            n = self.take("I")
            if n == 0:
                return obj
            if t == 4:
                flags = self.take("H")
                kt = self.take("H") if flags & 1 else None
                vt = self.take("H") if flags & 2 else None
                for _ in range(n):
                    k = self.payload(kt) if kt is not None else self.value()
                    x = self.payload(vt) if vt is not None else self.value()
                    obj.pairs.append((k, x))
            else:
                one = self.take("H") == 1
                et = self.take("H") if one else None
                obj.items = [self.payload(et) if one else self.value() for _ in range(n)]
            return obj
        if t == 7:
            return I64(self.take("q"))
        if t == 8:
            n = self.take("H")
            return WStr(self.take("%dH" % n) if n > 1 else ([self.take("H")] if n == 1 else []))
        if t == 9:
            n = self.take("I")
            b = self.d[self.p:self.p + n]
            self.p += n
            return Raw(b)
        if t == 11:
            return Color(*self.take("4H"))
        if t == 250:
            cap, count, bufs, code, layout, usage, *box = self.take("IIBBBB4f")
            mid = self._id()
            size = {0: 16, 1: 32, 2: 48, 3: 24, 4: 40, 5: 32, 6: 16}.get(code, 0)
            data = self.d[self.p:self.p + count * size]
            self.p += count * size
            return VertexArray(cap, count, code, layout, usage, box, mid, data, bufs)
        return None


# --- packs -----------------------------------------------------------------------

def scrambler_constants():
    here = os.path.dirname(os.path.abspath(__file__))
    text = open(os.path.join(here, "..", "..", "..", "engine", "core", "scrambler.h")).read()
    get = lambda name: int(re.search(r"%s = (0x[0-9A-Fa-f]+)" % name, text).group(1), 16)
    return get("kBufferScrambleSeed"), get("kBufferScrambleM"), get("kBufferScrambleS"), get("kBufferScrambleA")


def scramble(data):
    """The length-keyed scrambler: its own inverse."""
    seed, m, s, a = scrambler_constants()
    n = len(data)
    out = bytearray(data)
    for i in range(n):
        k = (n + seed + i) & 0xFF
        key = ((((k * k * m) & 0xFF) - s) * k + a) & 0xFF
        out[i] ^= key
    return bytes(out)


def make_pack(value):
    body = zlib.compress(Writer().stream(value), 9)
    return scramble(struct.pack(">I", zlib.crc32(body)) + body)


def open_pack(pack):
    """(checksum, decoded value) of a pack, or raises."""
    plain = scramble(pack)
    stored = struct.unpack(">I", plain[:4])[0]
    if zlib.crc32(plain[4:]) != stored:
        raise ValueError("checksum")
    word, value = Reader(zlib.decompress(plain[4:])).stream()
    if word != version_word(VERSION):
        raise ValueError("version")
    return stored, value
