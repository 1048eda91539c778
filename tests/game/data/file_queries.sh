#!/bin/sh
# Files for file_queries.gm: a PNG and a JPEG made by ImageMagick, and the
# PNG's first seven bytes cut off by head.
#   file_queries.sh make DIR    writes them into DIR
#   file_queries.sh check DIR   nothing to check afterwards
set -e
[ "$1" = make ] || exit 0
convert -size 3x2 xc:red "$2/picture.png"
convert -size 3x2 xc:red "$2/picture.jpg"
head -c 7 "$2/picture.png" > "$2/short.png"
