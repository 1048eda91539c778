#!/bin/sh
# Makes the sample's map with ImageMagick: one pixel a logical tile (32 world
# units), 40 x 21, the picture's top row the world's top: stone below, soil
# over it, a hill, and a soil ledge held by one pillar. The generator's
# colour keys: white empty, black soil, grey (#808080) stone, cyan (#00FFFF)
# the player's start. The map is checked in; running the sample needs neither
# this script nor ImageMagick (Debian package imagemagick, which
# ./build.sh test installs).
set -e
command -v convert >/dev/null 2>&1 || {
  echo "$(basename "$0"): needs ImageMagick's convert (Debian package imagemagick; ./build.sh test installs it)" >&2
  exit 1
}
cd "$(dirname "$0")"
mkdir -p data-common/maps
convert -size 40x21 xc:white +antialias \
  -fill '#808080' -draw 'rectangle 0,18 39,20' \
  -fill '#000000' -draw 'rectangle 0,13 39,17' -draw 'rectangle 28,10 39,12' \
  -draw 'rectangle 10,8 17,8' -draw 'rectangle 10,9 10,12' \
  -fill '#00FFFF' -draw 'point 4,12' \
  -define png:color-type=2 "PNG24:data-common/maps/first.png"
