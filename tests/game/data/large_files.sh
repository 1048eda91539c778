#!/bin/sh
# Files within their readers' limits that are larger than the engine's pool
# has room for, for large_files.gm and large_twins.gm: a 16 x 16 map picture
# made by ImageMagick followed by zeros to 600 MiB (sparse: truncate), a gzip
# twin made by gzip that inflates to exactly 1 GiB, one that inflates to
# 1 GiB and one byte, and the 1 GiB twin with a one-byte member after it (so
# that the size its last member declares is 1).
#   large_files.sh make DIR    writes them into DIR
#   large_files.sh check DIR   nothing to check afterwards
set -e
[ "$1" = make ] || exit 0
mkdir -p "$2/maps" "$2/data-common"
convert -size 16x16 xc:white -fill black -draw 'rectangle 0,10 15,15' "PNG32:$2/maps/long.png"
truncate -s 600M "$2/maps/long.png"
head -c 1073741824 /dev/zero | gzip -1 > "$2/data-common/exact.bin.gz"
head -c 1073741825 /dev/zero | gzip -1 > "$2/data-common/past.bin.gz"
printf x | gzip > "$2/one.gz"
cat "$2/data-common/exact.bin.gz" "$2/one.gz" > "$2/data-common/joined.bin.gz"
rm "$2/one.gz"
