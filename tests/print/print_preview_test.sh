#!/usr/bin/env bash
# velmora print-preview from the command line: output names, the PNG's size,
# a stray byte reported with its offset and exit status 2, and a missing
# stream named with the system's reason.
# Called as: bash print_preview_test.sh <velmora> <source dir>
set -u
velmora=$(realpath "$1")
source_dir=$2
# shellcheck source=../lib.sh
. "$source_dir/tests/lib.sh"
cd "$work"

# Two line ends, ESC A 4, one band of two columns, CR LF, form feed.
printf '\r\n\r\n\033A\004\033L\002\000\360\360\r\n\014' > PRN
"$velmora" print-preview PRN || fail "valid stream rejected"
[ -f PRN.png ] || fail "default output is not PRN.png"
# IHDR: width and height, big-endian, at bytes 16-23.
size=$(od -An -tu1 -j16 -N8 PRN.png | tr -s ' ' | sed 's/^ //')
[ "$size" = "0 0 11 244 0 0 15 120" ] || fail "PNG is not 3060 x 3960: $size"

"$velmora" print-preview PRN -o page.png || fail "-o rejected"
[ -f page.png ] || fail "-o page.png not written"

printf '\r\n\033A\004Z' > stray
status=0
"$velmora" print-preview stray 2> err || status=$?
[ "$status" = 2 ] || fail "stray byte: exit status $status, not 2"
grep -qx 'stray: offset 5: unexpected byte 0x5A' err || fail "stray byte message: $(cat err)"
[ ! -e stray.png ] || fail "a PNG was written for a bad stream"

printf '\033L\005\000\200' > cut
status=0
"$velmora" print-preview cut 2> err || status=$?
[ "$status" = 2 ] || fail "cut command: exit status $status"
grep -qx 'cut: offset 0: unexpected end of file' err || fail "cut command message: $(cat err)"

# A missing stream: one line naming the file and the system's reason, no PNG.
status=0
"$velmora" print-preview missing 2> err || status=$?
[ "$status" = 2 ] || fail "missing file: exit status $status"
[ "$(cat err)" = "missing: cannot read: No such file or directory" ] ||
  fail "missing file message: $(cat err)"
[ ! -e missing.png ] || fail "a PNG was written for a missing stream"
finish print-preview
