#!/usr/bin/env bash
# Remakes the seed inputs of the fuzz harnesses (corpus/<harness>/) with
# standard tools: ImageMagick, cjpeg, gzip and Python. The committed seeds were
# made by this script; rerun it only to change them.
#   tests/fuzz/make_seeds.sh [corpus folder]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
out=${1:-$here/corpus}
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
mkdir -p "$out"/{tga,bmp,png,jpeg,jpeg_texture,gzip,dds,crunch,font}

# One small picture with every channel varying, alpha included.
convert -seed 3 -size 7x5 plasma:fractal \( -size 7x5 gradient:white-black \) -alpha off \
  -compose CopyOpacity -composite "$tmp/src.png"

convert "$tmp/src.png" -type TrueColorAlpha "$out/tga/rgba32.tga"
convert "$tmp/src.png" -type TrueColorAlpha -orient TopLeft "$out/tga/rgba32_top.tga"
convert "$tmp/src.png" -type TrueColor "$out/tga/rgb24.tga"
convert "$tmp/src.png" -depth 5 "$out/tga/rgb16.tga"
convert "$tmp/src.png" +dither -colors 13 -type Palette "$out/tga/palette.tga"
convert "$tmp/src.png" -type Grayscale "$out/tga/grey.tga"

convert "$tmp/src.png" -alpha off +dither -colors 12 -type Palette BMP3:"$out/bmp/pal4.bmp"
convert "$tmp/src.png" +dither -colors 40 -type Palette -compress None BMP3:"$out/bmp/pal8.bmp"
convert "$tmp/src.png" -type TrueColor BMP3:"$out/bmp/rgb24.bmp"
convert "$tmp/src.png" -define bmp3:alpha=true BMP3:"$out/bmp/rgba32.bmp"
convert "$tmp/src.png" -type TrueColorAlpha BMP:"$out/bmp/v5.bmp"
convert "$tmp/src.png" -depth 5 -define bmp:subtype=RGB555 BMP3:"$out/bmp/rgb16.bmp"

convert "$tmp/src.png" -depth 8 PNG32:"$out/png/rgba8.png"
convert "$tmp/src.png" -depth 16 PNG64:"$out/png/rgba16.png"
convert "$tmp/src.png" +dither -colors 9 PNG8:"$out/png/palette.png"
convert "$tmp/src.png" -monochrome PNG:"$out/png/mono.png"
convert "$tmp/src.png" -interlace PNG PNG32:"$out/png/interlaced.png"
convert "$tmp/src.png" -colorspace Gray -depth 8 PNG:"$out/png/grey.png"

convert "$tmp/src.png" -alpha off "$tmp/src.ppm"
convert -size 17x9 plasma:fractal "$tmp/big.ppm"
cjpeg -quality 80 "$tmp/src.ppm" > "$out/jpeg/baseline.jpg"
cjpeg -quality 80 -progressive "$tmp/big.ppm" > "$out/jpeg/progressive.jpg"
cjpeg -grayscale "$tmp/src.ppm" > "$out/jpeg/grey.jpg"
cjpeg -sample 1x1 -restart 1 "$tmp/big.ppm" > "$out/jpeg/restart_444.jpg"
cjpeg -optimize -sample 2x2 "$tmp/big.ppm" > "$out/jpeg/optimized_420.jpg"

# The gzip harness: a selector byte (0 TGA, 1 BMP, 2 PNG or JPEG, 3 none),
# then the gzip twin.
twin() { { printf "\\x$1"; gzip -9 -n -c "$2"; } > "$3"; }
twin 00 "$out/tga/rgba32.tga" "$out/gzip/tga.gz.in"
twin 01 "$out/bmp/rgb24.bmp" "$out/gzip/bmp.gz.in"
twin 02 "$out/png/rgba8.png" "$out/gzip/png.gz.in"
twin 02 "$out/jpeg/baseline.jpg" "$out/gzip/jpeg.gz.in"
cat "$out/tga/rgb24.tga" "$out/tga/rgb24.tga" | gzip -1 -n -c > "$tmp/two"
gzip -n -c "$out/bmp/pal4.bmp" >> "$tmp/two"
{ printf '\x03'; cat "$tmp/two"; } > "$out/gzip/two_members.gz.in"

python3 "$here/../engine/dds/make_dds.py" "$tmp/dds" > /dev/null
for f in "$tmp"/dds/*.dds; do cp "$f" "$out/dds/"; done
crunch_fixtures="$here/../engine/data/crunch"
cp "$crunch_fixtures"/{odd6_dxt1,grad64_dxt1}.dds "$out/dds/"
cp "$crunch_fixtures"/{odd6_dxt1,grad64_dxt1,alpha64_dxt5,alpha64_dxt5_xgbr}.crn "$out/crunch/"

python3 "$here/../tyx/make_fonts.py" "$tmp/fonts" > /dev/null
cp "$tmp"/fonts/*.fnt "$out/font/"

# Sound: sox and oggenc.
mkdir -p "$out"/{wav,ogg,collada,frame_list,loc_db,config_xml,gm_source,snapshot}
sox -n -r 8000 -c 1 -b 16 "$out/wav/mono.wav" synth 0.01 sine 440
sox -n -r 22050 -c 2 -b 16 "$out/wav/stereo.wav" synth 0.004 sine 300 sine 500
# Ogg: serial numbers fixed (-s) so that the seeds are remade byte for byte;
# channel counts 1, 2 and 6, rates 8 to 48 kHz, comments, a file without
# samples, and chained files (one layout, and a link that changes it).
sox -R -n -r 11025 -c 1 -b 16 "$tmp/tone.wav" synth 0.05 sine 880
oggenc -Q -q 0 -s 1 -o "$out/ogg/mono.ogg" "$tmp/tone.wav"
sox -R -n -r 8000 -c 2 -b 16 "$tmp/tone2.wav" synth 0.05 sine 300 sine 500
oggenc -Q -q 0 -s 2 -o "$out/ogg/stereo.ogg" "$tmp/tone2.wav"
sox -R -n -r 48000 -c 6 -b 16 "$tmp/tone6.wav" synth 0.02 sine 300 sine 400 sine 500 sine 600 sine 700 sine 800
oggenc -Q -q -1 -s 3 -o "$out/ogg/surround.ogg" "$tmp/tone6.wav"
sox -R -n -r 44100 -c 2 -b 16 "$tmp/tone44.wav" synth 0.03 sine 300 sine 500 vol 0.5
oggenc -Q -q 2 -s 4 -c "ARTIST=sox" -c "TITLE=Two tones" -c "LOOPSTART=100" -o "$out/ogg/comments.ogg" "$tmp/tone44.wav"
oggenc -Q -r -R 8000 -C 1 -s 5 -o "$out/ogg/empty.ogg" /dev/null
oggenc -Q -q 0 -s 6 -o "$tmp/mono_b.ogg" "$tmp/tone.wav"
cat "$out/ogg/mono.ogg" "$tmp/mono_b.ogg" > "$out/ogg/chained.ogg"
cat "$out/ogg/mono.ogg" "$out/ogg/stereo.ogg" > "$out/ogg/chained_layouts.ogg"

# Models, Config.xml and script source from the repository's own test data.
cp "$here"/../geometry/data/collada/{nested,phong,texcoord_stride2,objects,texture_diffuse}.dae "$out/collada/"
python3 "$here/make_collada_seeds.py" "$out/collada"
cp "$here"/../engine/data/config/Config.xml "$out/config_xml/"
cp "$here"/../script/gm/{arithmetic,arrays,colours,assignment}.gm "$out/gm_source/"
python3 "$here/../game/tiles/tile_snapshot.py" make "$out/snapshot/world.snap"

# Frame lists (a 32-bit offset, then the text) and localisation tables
# (UTF-16LE, tab-separated).
python3 - "$out" <<'PY'
import struct, sys
out = sys.argv[1]
for name, offset, text in [("ranges", 0, "1-5,7:3,2"), ("down", 10, "9-3:2,x,4"), ("signs", -3, "+4,-2,12:1")]:
    open(f"{out}/frame_list/{name}.txt", "wb").write(struct.pack("<i", offset) + text.encode())
rows = ["KEY\tEnglish\tFrançais", "HELLO\tHello\tBonjour", "BYE\tGoodbye\tAu revoir"]
open(f"{out}/loc_db/plain.txt", "wb").write("\ufeff".encode("utf-16-le") + "\r\n".join(rows).encode("utf-16-le"))
numbered = ["0\tZERO\tnull", "1\tONE\tun", "7\tSEVEN\tsept"]
open(f"{out}/loc_db/numbered.txt", "wb").write("\ufeff".encode("utf-16-le") + "\n".join(numbered).encode("utf-16-le"))
PY

# Script-value streams and data packs, written by the struct writer of the
# serializer tests (svs_format.py). The serializer harness reads a first byte
# (bit 0: wide ids) before the stream.
mkdir -p "$out"/{serializer,data_pack}
python3 - "$out" "$here/../game/data" <<'PY'
import struct, sys
sys.path.insert(0, sys.argv[2])
from svs_format import Array, Color, I64, Raw, Table, Typed, Vec, Vec4, WStr, Writer, make_pack
out = sys.argv[1]
shared = Array(["soup", "stew"])
top = Table()
top.pairs = [("self", top), ("names", shared), ("again", shared), ("i", 7), ("f", 2.5), ("v", Vec(1, 2, 3)),
             ("q", Vec4(1, 2, 3, 4)), ("l", I64(1 << 40)), ("w", WStr([0x65E5, 0x41])), ("r", Raw(b"\x01\x02")),
             ("c", Color(1, 2, 3, 4)), ("ints", Typed(12, [1, -2])), ("floats", Typed(13, [0.5])),
             ("longs", Typed(14, [-5])), ("nothing", None)]
values = {"table": top, "int": 5, "string": "soup", "array": Array([1, "a", None, 2.5]),
          "nested": Table([("a", Table([("b", Array([Table()]))]))])}
for name, value in values.items():
    open(f"{out}/serializer/{name}.bin", "wb").write(b"\x00" + Writer().stream(value))
wide = Writer(first_id=65530)  # ids pass 65535 inside the stream
open(f"{out}/serializer/wide_ids.bin", "wb").write(b"\x01" + wide.stream(Array([str(i) for i in range(12)])))
# Four streams of one reader, each an array of 2^20 nulls: 16 bytes a stream
# that would make 16 MB of elements each.
nulls, arrays = Writer(), [Array([None] * (1 << 20)) for _ in range(4)]
for a in arrays:
    nulls.stream(a)
open(f"{out}/serializer/null_arrays.bin", "wb").write(b"\x00" + bytes(nulls.out))
for name in ("table", "array", "nested"):
    open(f"{out}/data_pack/{name}.pack", "wb").write(make_pack(values[name]))
PY

# Compiled script libraries: the script seeds compiled by gmrun
# (system.Compile(path, 0, 1) writes path + "m" and runs it); GMRUN names the
# program (default build/bin/gmrun).
gmrun=${GMRUN:-$here/../../build/bin/gmrun}
mkdir -p "$out/gm_library"
for f in "$out"/gm_source/*.gm; do
  name=$(basename "$f" .gm)
  cp "$f" "$tmp/$name.gm"
  echo "system.Compile(\"/raw/$tmp/$name.gm\", 0, 1);" > "$tmp/compile_$name.gm"
  (cd "$tmp" && "$gmrun" --game "compile_$name.gm" > /dev/null)
  cp "$tmp/$name.gmm" "$out/gm_library/$name.gmm"
done

# The screenshot library's JPEG textures read the same files as the picture loader.
mkdir -p "$out/jpeg_texture"
cp "$out"/jpeg/*.jpg "$out/jpeg_texture/"

# Datagrams (a 16-bit little-endian length before each) of every packet kind,
# headers in network order: id, sequence, kind << 13 | length.
mkdir -p "$out/net_datagrams"
python3 - "$out/net_datagrams" <<'PY'
import struct, sys
out = sys.argv[1]
PING, PONG, ACK, HANDSHAKE, FRAGMENT, SESSION = 0xDF7F7ED9, 0xFF7B3397, 0x3F311A86, 0xA1C48B37, 0x4CF2C6B7, 0x341E42FF
def packet(ident, kind, payload, seq=0):
    return struct.pack(">IHH", ident, seq, (kind << 13) | (8 + len(payload))) + payload
def datagrams(*ds):
    return b"".join(struct.pack("<H", len(d)) + d for d in ds)
seeds = {
    "control": datagrams(packet(PING, 0, struct.pack(">I", 1234)), packet(PONG, 0, struct.pack(">I", 1234))),
    "acks": datagrams(packet(ACK, 1, struct.pack(">6H", 1, 2, 3, 7, 65535, 0))),
    "reliable": datagrams(*(packet(0x10, 3, bytes(range(i, i + 12)), seq=i) for i in range(1, 6))),
    "unreliable": datagrams(packet(0x20, 2, b"hello"), packet(0x20, 2, b"")),
    "handshake": datagrams(packet(HANDSHAKE, 3, struct.pack(">HHII", 1, 2, 3, 4))),
    "fragments": datagrams(*(packet(FRAGMENT, 3, struct.pack(">IHH", 0x30, i, 3) + bytes(40), seq=i + 1)
                             for i in range(3))),
    "session": datagrams(packet(SESSION, 4, struct.pack(">II", 1, 0))),
    "two_in_one": datagrams(packet(0x10, 3, b"ab", seq=1) + packet(0x20, 2, b"cd") + packet(ACK, 1, b"\0\1")),
}
for name, data in seeds.items():
    open(f"{out}/{name}.bin", "wb").write(data)
PY

# Pack archives made by packtool (PACKTOOL, default build/bin/packtool) of a
# few small files, plain, entry-compressed and image-compressed; the harness
# input is a 16-bit little-endian index length, the index, then the data file.
packtool=${PACKTOOL:-$here/../../build/bin/packtool}
mkdir -p "$out/pack_file" "$tmp/packin/sub"
printf 'soup of the day' > "$tmp/packin/a.txt"
printf '%0200d' 7 > "$tmp/packin/sub/b.bin"
cp "$out/tga/rgb16.tga" "$tmp/packin/c.tga"
for mode in plain:"" entries:"-e" image:"-z"; do
  name=${mode%%:*}; option=${mode#*:}
  "$packtool" $option "$tmp/pack_$name" "$tmp/packin" > /dev/null
  index=$(ls "$tmp"/pack_$name.pki*); packdata=$(ls "$tmp"/pack_$name.pkd*)
  python3 -c 'import struct,sys; i=open(sys.argv[1],"rb").read(); d=open(sys.argv[2],"rb").read(); open(sys.argv[3],"wb").write(struct.pack("<H",len(i))+i+d)' \
    "$index" "$packdata" "$out/pack_file/$name.bin"
done

# Save images: a 32-byte little-endian header (version 1, CRC-32 of the stored
# bytes, payload size, stored size, scrambled flag, the CRC-32 of the header's
# other bytes, the packed time), then the stored bytes, plain or zlib.
mkdir -p "$out/save_image"
python3 - "$out/save_image" <<'PY'
import struct, sys, zlib
out = sys.argv[1]
def image(payload, compress=False, scrambled=1, check=True):
    stored = zlib.compress(payload, 9) if compress else payload
    words = [1, zlib.crc32(stored), len(payload), len(stored), scrambled, 0, (12 << 27) | (9 << 22), (2026 << 4) | 5]
    head = struct.pack("<8I", *words)
    if check:
        words[5] = zlib.crc32(head[:20] + head[24:])
    return struct.pack("<8I", *words) + stored
text = b"soup of the day, " * 20
seeds = {"plain": image(text[:40]), "compressed": image(text, compress=True), "unscrambled": image(text[:9], scrambled=0),
         "before_check": image(text[:24], check=False), "one_byte": image(b"\x07")}
for name, data in seeds.items():
    open(f"{out}/{name}.sav", "wb").write(data)
PY

# Messages to the handlers (net_messages.cpp): the machine's role (bit 0:
# host), then each message: handler index, sender and length form, the
# claimed length, a 16-bit count and the bytes after the header.
mkdir -p "$out/net_messages"
python3 - "$out/net_messages" <<'PY'
import struct, sys, zlib
out = sys.argv[1]
LIST, LIST_STATES, GAME_STATE, CLIENT_STATE, INPUT, GUEST_INPUT, RELOAD, ACTIVITY, MAP, MESH_LINK, MESH_USERS, CHUNK = range(12)
ANN, BOB, STRANGER = 0, 1, 2
def message(handler, sender, body, claimed=None):
    form = sender | (0x80 if claimed is not None else 0)
    return struct.pack("<BBHH", handler, form, claimed or 0, len(body)) + body
def players(count, slots, states=None):
    ids = struct.pack("<4Q", *(0x0110000100000001 + i for i in range(4)))
    body = struct.pack("<IIII", 0, 100, count, 0) + ids + ids
    body += struct.pack("<4H", *(slots + [0xFFFF] * (4 - len(slots))))
    if states is not None:
        body += struct.pack("<4H", *states)
        body += bytes(608 - len(body))
    return body
def inp(frame, delay=6, guest=None):
    body = struct.pack("<I", frame) + bytes(38) + bytes([delay]) + bytes(1)
    if guest is not None:
        body += bytes(4) + struct.pack("<Q", guest)
    return body
def chunks(tid, value, data, inflated=0, piece=1000):
    return [struct.pack("<IIII", tid, value, len(data), inflated) + data[i:i + piece] for i in range(0, len(data), piece)]
mapdata = zlib.compress(bytes(65808), 9)
seeds = {
    "lockstep_client": b"\x00" + b"".join(message(INPUT, BOB, inp(f)) for f in range(8)),
    "guest_inputs_host": b"\x01" + b"".join(message(GUEST_INPUT, BOB, inp(f, guest=0x0110000100000003)) for f in range(4)),
    "player_lists": b"\x00" + message(LIST, ANN, players(3, [0, 1, 2])) + message(LIST_STATES, ANN, players(2, [0, 1], [4, 0, 0, 0])) +
        message(LIST, ANN, players(0, [])),
    "reload_activity": b"\x01" + message(RELOAD, ANN, struct.pack("<II", 1, 0)) + message(ACTIVITY, ANN, b"hosting\0" + bytes(184)),
    "states": b"\x00" + message(CLIENT_STATE, BOB, bytes(144)) + message(GAME_STATE, ANN, struct.pack("<II", 1, 4) + b"abcd", claimed=16),
    "mesh": b"\x00" + message(MESH_LINK, BOB, bytes(44)) + message(MESH_USERS, BOB, bytes(164)),
    "big_map_data": b"\x00" + b"".join(message(CHUNK, BOB, c) for c in chunks(0x4D843545, 0, mapdata, inflated=65808)),
    "big_two_transfers": b"\x01" + b"".join(message(CHUNK, s, c) for s in (BOB, STRANGER) for c in chunks(0x77, s, bytes(range(256)) * 9)),
}
for name, data in seeds.items():
    open(f"{out}/{name}.bin", "wb").write(data)
PY

# Store stand-in datagrams (store_datagrams.cpp): "VSP1", the channel, the
# sender's id and token (little-endian), the payload; a 16-bit length before
# each. Pal's id and token are the harness's; the first byte's bit 0 accepts
# pal's session early.
mkdir -p "$out/store_datagrams"
python3 - "$out/store_datagrams" <<'PY'
import struct, sys
out = sys.argv[1]
PAL, TOKEN = 0x0110000100000007, 0x1122334455667788
def datagram(payload, channel=0, sender=PAL, token=TOKEN):
    return b"VSP1" + struct.pack("<IQQ", channel, sender, token) + payload
def datagrams(*ds):
    return b"".join(struct.pack("<H", len(d)) + d for d in ds)
seeds = {
    "accepted": datagrams(datagram(b"\x01hello"), datagram(b"", channel=1), datagram(bytes(1200))),
    "forged": datagrams(datagram(b"x", sender=0x0110000100000099), datagram(b"y", token=1), b"VSP2" + bytes(20)),
    "held": datagrams(*(datagram(bytes([i])) for i in range(70))),
}
for name, data in seeds.items():
    open(f"{out}/{name}.bin", "wb").write(data)
PY
