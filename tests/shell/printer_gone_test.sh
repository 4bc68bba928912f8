#!/usr/bin/env bash
# A printer that goes away while `p` writes (standard output piped into a
# reader that quits, a FIFO whose reader quits) ends like every other printer
# failure: "printer opening error", the reason on stderr, status 3, and the
# screenshot still written. A |COMMAND printer still starts with SIGPIPE at
# its default, so pipelines inside it end as usual.
# Called as: bash printer_gone_test.sh <velmora> <source dir>
set -u
velmora=$(realpath "$1")
source_dir=$(realpath "$2")
data=$source_dir/data
reader_pid=
cleanup_more() { [ -n "$reader_pid" ] && kill "$reader_pid" 2>/dev/null; }
# shellcheck source=../lib.sh
. "$source_dir/tests/lib.sh"

# Standard output into a reader that takes one byte (the page is 154,568).
"$velmora" -C "$data" --headless --keys p --printer /dev/stdout --screenshot "$work/stdout.png" \
  2>"$work/err" | head -c 1 >/dev/null
status=${PIPESTATUS[0]}
[ "$status" -eq 3 ] || fail "stdout: exit status $status, expected 3"
grep -q "velmora: printer /dev/stdout: .*Broken pipe" "$work/err" || fail "stdout: stderr $(cat "$work/err")"
[ -s "$work/stdout.png" ] || fail "stdout: no screenshot"

# A FIFO whose reader quits after one byte.
mkfifo "$work/fifo"
head -c 1 "$work/fifo" >/dev/null &
reader_pid=$!
"$velmora" -C "$data" --headless --keys p --printer "$work/fifo" --screenshot "$work/fifo.png" \
  >"$work/out" 2>"$work/err"
status=$?
[ "$status" -eq 3 ] || fail "fifo: exit status $status, expected 3"
grep -qx "printer opening error" "$work/out" || fail "fifo: stdout $(cat "$work/out")"
grep -q "Broken pipe" "$work/err" || fail "fifo: stderr $(cat "$work/err")"
[ -s "$work/fifo.png" ] || fail "fifo: no screenshot"

# The command's processes do not inherit an ignored SIGPIPE (signal 13: bit 12 of SigIgn).
"$velmora" -C "$data" --headless --keys p \
  --printer "|cat >/dev/null; grep SigIgn /proc/self/status >$work/sigign" >/dev/null 2>&1 ||
  fail "printing to a command: exit status $?"
ignored=$(awk '{ print $2 }' "$work/sigign")
[ $((0x$ignored & 0x1000)) -eq 0 ] || fail "the printer command starts with SIGPIPE ignored (SigIgn $ignored)"

finish "printer gone"
