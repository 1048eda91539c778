#!/bin/sh
# Localisation tables for loc_tables.gm: UTF-8 text turned into UTF-16LE by
# iconv behind a byte-order mark written by printf.
#   loc_tables.sh make DIR    writes the tables into DIR/data-common
#   loc_tables.sh check DIR   nothing to check afterwards
set -e
[ "$1" = make ] || exit 0
out="$2/data-common"
mkdir -p "$out"
table() {  # table NAME: UTF-8 text on standard input
  { printf '\377\376'; iconv -f UTF-8 -t UTF-16LE; } > "$out/$1"
}
# Keyed, CR LF: a comment, an empty line, quotes, a spaces-only key, a
# TAB-led row, Japanese and accented text, backslash-n, keys with
# fullwidth characters and one beyond one byte, and no line break at the end.
printf '#comment\r\nKEY1\tn1\tn2\tn3\tHello\tBonjour\r\n\r\n"QUOTED"\tx\tx\tx\t"quoted text"\t"\r\n   \tx\tx\tx\tspaces key\r\n\tTABLED\tx\tx\tnot stored\r\nJP\tx\tx\tx\t日本語のテキスト\tcafé crème\r\nNL\tx\tx\tx\tline\\nbreak\tz\r\nID＃　\tx\tx\tx\tfullwidth\r\nK日\tx\tx\tx\twide key\r\nLAST\tx\tx\tx\tlast\tdropped' | table keyed.txt
# Keyed, LF only: the empty line ends the table.
printf 'KEY1\tx\tx\tx\tHi again\nNEW\tx\tx\tx\tnew one\n\nAFTER\tx\tx\tx\tnot loaded\n' | table lf.txt
# Numbered, CR LF.
printf 'zero\tnull\r\n#c\r\n\tone-b\r\ntwo\r\n' | table numbered.txt
# What a writer gets wrong, each said in a LOCDB line and loaded as ever: a
# table from iconv -t UTF-16 (its own mark, no line), one without a mark, one
# left in UTF-8 with its mark, one in big-endian UTF-16 with its mark, an
# empty file and a folder in a table's place.
printf 'title\tx\tx\tx\tTitel\r\n' | iconv -f UTF-8 -t UTF-16 > "$out/marked.txt"
printf 'title\tx\tx\tx\tTitel\r\n' | iconv -f UTF-8 -t UTF-16LE > "$out/nomark.txt"
printf '\357\273\277title\tx\tx\tx\tTitel\r\n' > "$out/utf8.txt"
{ printf '\376\377'; printf 'title\tx\tx\tx\tTitel\r\n' | iconv -f UTF-8 -t UTF-16BE; } > "$out/be.txt"
: > "$out/empty.txt"
mkdir -p "$out/folder.txt"
# A key beyond ASCII.
printf 'größe\tx\tx\tx\tGröße\r\n' | table umlaut.txt
# A UTF-8 file that began with its editor's mark, turned by iconv -t UTF-16:
# a second mark right after the first. And two tables joined by cat: the
# second one's mark begins a key.
printf '\357\273\277title\tx\tx\tx\tTitel\r\nB\tx\tx\tx\tbe\r\n' | iconv -f UTF-8 -t UTF-16 > "$out/editor.txt"
printf 'second\tx\tx\tx\tZweite\r\n' | iconv -f UTF-8 -t UTF-16 > "$out/second.txt"
cat "$out/marked.txt" "$out/second.txt" > "$out/joined.txt"
