#!/usr/bin/env bash
# The files a command changes as one unit (history, dates, forecast stream)
# under injected faults: a second name for an old file that cannot be made, a
# rename that fails part way, a kept file that cannot be put back. Each ends
# with status 3 and either every file byte-identical, the message saying
# "nothing was changed", or, when an old file could not be put back, the
# message naming where it is kept, that copy whole.
# Called as: bash unit_faults_test.sh <velmora> <source dir> <fault shim>
set -u
velmora=$(realpath "$1")
source_dir=$2
shim=$(realpath "$3")
# shellcheck source=../lib.sh
. "$source_dir/tests/lib.sh"
# Under the sanitizer build the shim comes first; the sanitizer must not mind.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}verify_asan_link_order=0"

# The sample's whole history as a CSV, its last close revised: it covers the
# history, so importing it replaces the history.
{
  echo "Date,Close"
  paste -d, <(tr -d '\r' <"$source_dir/data/djia.dates" | grep -v '^#') "$source_dir/data/djia.dat" | sed '$ s/,.*/,2760.00/'
} >"$work/revised.csv"

sums() { (cd "$1" && md5sum -- * 2>/dev/null); }

# faulty <name> <status> <VELMORA_FAULTS>: imports the revised CSV into a
# fresh copy of the sample under the faults; $d is the folder.
faulty() {
  d=$(sample "$1")
  cp "$source_dir/data/djia.dates" "$d/"
  before=$(sums "$d")
  VELMORA_FAULTS=$3 LD_PRELOAD=$shim "$velmora" import "$work/revised.csv" -o "$d/djia.dat" >"$work/out" 2>"$work/err"
  local status=$?
  [ "$status" -eq "$2" ] || fail "$1: exit status $status, expected $2; stderr: $(cat "$work/err")"
}

# Refusals and failures that leave every file as it was.
while IFS='|' read -r name faults failing; do
  faulty "$name" 3 "$faults"
  grep -q "^$d/$failing: cannot write: .*(.*nothing was changed)$" "$work/err" || fail "$name: said $(cat "$work/err")"
  [ "$(sums "$d")" = "$before" ] || fail "$name: the files changed: $(ls "$d")"
done <<'CASES'
no hard links, no room for a copy|link::EPERM,open:.old:ENOSPC|djia.dat
a full folder|link::ENOSPC|djia.dat
no hard links, and the dates cannot be renamed|link::EPERM,rename:/djia.dates.tmp:EIO|djia.dates
the stream cannot be renamed|rename:/maph30.prd.tmp:EIO|maph30.prd
CASES

# Without hard links the kept copies stand in: the import goes through.
faulty "no hard links" 0 "link::EPERM"
[ "$(tail -n 1 "$d/djia.dat" | tr -d "\r")" = "2760.00" ] || fail "no hard links: djia.dat ends $(tail -n 1 "$d/djia.dat")"
[ "$(ls "$d" | wc -l)" -eq 6 ] && [ -d "$d/generations" ] || fail "no hard links: files left behind: $(ls "$d")"  # with the stream's tie

# The dates cannot be renamed and the old history cannot be put back: the
# old history stays under its second name, and the message says where.
faulty "a kept history that cannot be put back" 3 "rename:/djia.dates.tmp:EIO,rename:.old:EIO"
kept=$(ls "$d" | grep '^djia\.dat\.old[0-9]*-[0-9]*$')
[ -n "$kept" ] && cmp -s "$d/$kept" "$source_dir/data/djia.dat" || fail "put back failed: no whole kept copy: $(ls "$d")"
grep -qx "$d/djia.dates: cannot write: Input/output error; the old $d/djia.dat could not be put back (Input/output error) and is kept as $d/$kept; they are also kept in generation $(ls "$d/generations" | tail -n1); the next velmora command in that folder tries again to put them back" "$work/err" ||
  fail "put back failed: said $(cat "$work/err")"
grep -q "nothing was changed" "$work/err" && fail "put back failed: said nothing was changed"
cmp -s "$d/djia.dates" "$source_dir/data/djia.dates" || fail "put back failed: the dates changed"
# While the old history cannot be put back, the next command stops, saying so.
before=$(sums "$d")
VELMORA_FAULTS="rename:.old:EIO" LD_PRELOAD=$shim "$velmora" update -C "$d" >"$work/out" 2>"$work/err"
status=$?
[ "$status" -eq 3 ] && [ "$(sums "$d")" = "$before" ] &&
  grep -qx "velmora update: $d/velmora.unit: cannot write: a write cut short could not be undone; the old $d/djia.dat could not be put back (Input/output error) and is kept as $d/$kept; they are also kept in generation $(ls "$d/generations" | tail -n1); every velmora command here stops with this message until they are back: make the folder and its files writable again, and the next velmora command there puts them back" "$work/err" ||
  fail "put back failed again: status $status, said $(cat "$work/err")"
# The next command, the fault gone, puts the old history back before it reads.
"$velmora" -C "$d" --headless >"$work/out" 2>"$work/err" || fail "after a failed put back: the next start ended $?"
grep -qx "velmora: a write in $d was cut short (a crash or a power cut) and is undone: djia.dat is as before it" "$work/err" ||
  fail "after a failed put back: said $(cat "$work/err")"
cmp -s "$d/djia.dat" "$source_dir/data/djia.dat" || fail "after a failed put back: the old history is not back"
[ -e "$d/$kept" ] || [ -e "$d/velmora.unit" ] && fail "after a failed put back: left $(ls "$d")"

[ "$failures" -eq 0 ] || exit 1
