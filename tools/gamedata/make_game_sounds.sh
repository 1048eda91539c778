#!/bin/sh
# Makes the sounds the game ships in game/data-win32/ (there is no original
# data), with sox and oggenc (Debian packages sox and vorbis-tools):
#
#   Music_BGM_01.ogg   the boot music: eight seconds of a plucked arpeggio over a
#                      soft drone, 22050 Hz mono, Ogg Vorbis (streamed, looped)
#   Chime.wav          a short bell-like chime, 22050 Hz mono 16-bit PCM
#
# Run from anywhere: ./tools/gamedata/make_game_sounds.sh
set -eu
for tool in sox oggenc; do
  command -v "$tool" >/dev/null 2>&1 || {
    echo "$(basename "$0"): needs $tool (Debian packages sox and vorbis-tools; ./build.sh test installs them)" >&2
    exit 1
  }
done
out="$(cd "$(dirname "$0")/../../game" && pwd)/data-win32"
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
mkdir -p "$out"
fmt="-r 22050 -b 16 -c 1"

# Sixteen plucked notes of half a second: C, E, G, B, then A, C, E, G, twice.
i=0
for note in C4 E4 G4 B4 A3 C4 E4 G4 C4 E4 G4 B4 A3 C4 E4 G4; do
  sox -n $fmt "$tmp/n$(printf %02d $i).wav" synth 0.5 pluck "$note" vol 0.6 fade 0 0.5 0.3
  i=$((i + 1))
done
sox "$tmp"/n*.wav "$tmp/melody.wav"
sox -n $fmt "$tmp/drone.wav" synth 8 sine C3 sine G3 vol 0.15
sox -m "$tmp/melody.wav" "$tmp/drone.wav" "$tmp/bgm.wav" norm -3
oggenc -Q -q 0 -o "$out/Music_BGM_01.ogg" "$tmp/bgm.wav"

sox -n $fmt "$out/Chime.wav" synth 0.8 sine E6 sine B6 fade 0 0.8 0.75 vol 0.4 norm -6
