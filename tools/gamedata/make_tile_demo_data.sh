#!/bin/sh
# Makes the tile-world demo's data with ImageMagick:
#   game/data-common/maps/demo.png       the map: one pixel a logical tile,
#                                        38 x 20 (stone below, soil above it,
#                                        a lake held by soil, sky)
#   game/data-win32/Textures/tile_atlas.tga  four flat 16x16 cells: soil,
#                                        stone, crystal, other ground
# Map colours are the generator's keys: white empty, black soil, grey
# (#808080) stone, blue (#0000FF) water. Rows of the picture count from its
# top: the bottom row is the world's logical row 1.
set -e
command -v convert >/dev/null 2>&1 || {
  echo "$(basename "$0"): needs ImageMagick's convert (Debian package imagemagick; ./build.sh test installs it)" >&2
  exit 1
}
here=$(cd "$(dirname "$0")/../.." && pwd)
mkdir -p "$here/game/data-common/maps" "$here/game/data-win32/Textures"
convert -size 38x20 xc:white +antialias \
  -fill '#808080' -draw 'rectangle 0,16 37,19' \
  -fill '#000000' -draw 'rectangle 0,8 20,15' -draw 'rectangle 21,12 37,15' \
  -fill '#0000FF' -draw 'rectangle 12,9 19,10' \
  -define png:color-type=2 "PNG24:$here/game/data-common/maps/demo.png"
convert -size 64x16 xc:black +antialias \
  -fill '#8B5A2B' -draw 'rectangle 0,0 15,15' \
  -fill '#6E6E6E' -draw 'rectangle 16,0 31,15' \
  -fill '#40E0D0' -draw 'rectangle 32,0 47,15' \
  -fill '#A0522D' -draw 'rectangle 48,0 63,15' \
  -depth 8 -type TrueColor "$here/game/data-win32/Textures/tile_atlas.tga"
