#!/bin/sh
# Makes the sample's map with ImageMagick: one pixel a logical tile (32 world
# units), 40 x 21, the picture's top row the world's top: stone below, soil
# over it, a hill, and a soil ledge held by one pillar. The generator's
# colour keys: white empty, black soil, grey (#808080) stone, cyan (#00FFFF)
# the player's start.
set -e
cd "$(dirname "$0")"
mkdir -p data-common/maps
convert -size 40x21 xc:white +antialias \
  -fill '#808080' -draw 'rectangle 0,18 39,20' \
  -fill '#000000' -draw 'rectangle 0,13 39,17' -draw 'rectangle 28,10 39,12' \
  -draw 'rectangle 10,8 17,8' -draw 'rectangle 10,9 10,12' \
  -fill '#00FFFF' -draw 'point 4,12' \
  -define png:color-type=2 "PNG24:data-common/maps/first.png"
