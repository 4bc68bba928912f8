#!/usr/bin/env bash
# A printer that goes away while `p` writes (standard output piped into a
# reader that quits, a FIFO whose reader quits) ends like every other printer
# failure: "printer opening error", the reason on stderr, status 3, and the
# screenshot still written. A printer that blocks (a FIFO nobody opens, one
# opened but never read) is ended by SIGINT and SIGTERM the same way, the run
# then ending by the signal. A |COMMAND printer still starts with SIGPIPE at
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

# A printer that blocks: SIGINT or SIGTERM while the open (no reader) or the
# write (a reader that never reads) waits. The signal is sent once the
# program is blocked in that call, as /proc/PID/syscall shows: openat (257)
# with the printer's flags, or write (1) to a descriptor beyond stderr.
mkfifo "$work/unread"
exec 7<>"$work/unread"  # a reader that never reads: the write fills the pipe and waits
for case in "open;$work/fifo;^257 [^ ]+ [^ ]+ 0x80241 ;while waiting for the printer to open" \
            "write;$work/unread;^1 0x([3-9a-f]|[1-9a-f][0-9a-f]+) ;while the page was being sent"; do
  IFS=';' read -r blocked printer call reason <<<"$case"
  for signal in INT TERM; do
    name="$signal during the $blocked"
    rm -f "$work/blocked.png"
    env --default-signal=INT "$velmora" -C "$data" --headless --keys lp --printer "$printer" \
      --screenshot "$work/blocked.png" >"$work/out" 2>"$work/err" &
    pid=$!
    seen=""
    for _ in $(seq 600); do
      seen=$(cat "/proc/$pid/syscall" 2>/dev/null)
      [[ $seen =~ $call ]] && break
      kill -0 "$pid" 2>/dev/null || break
      sleep 0.05
    done
    [[ $seen =~ $call ]] || fail "$name: the program never blocked there (${seen%% *})"
    kill -s "$signal" "$pid"
    wait "$pid"
    status=$?
    want=$([ "$signal" = INT ] && echo 130 || echo 143)
    [ "$status" -eq "$want" ] || fail "$name: exit status $status, expected $want"
    grep -qx "printer opening error" "$work/out" || fail "$name: stdout $(cat "$work/out")"
    grep -qx "velmora: printer $printer: stopped by SIG$signal $reason" "$work/err" ||
      fail "$name: stderr $(cat "$work/err")"
    [ -s "$work/blocked.png" ] || fail "$name: no screenshot"
  done
done
exec 7<&-

finish "printer gone"
