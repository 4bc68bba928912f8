#!/usr/bin/env bash
# Where the batch commands' outputs go, decided by what each path is: data
# sent to standard output carries no report; a history's dates go beside it
# under one naming rule; --append needs a regular history; a picture or page
# that cannot be written whole leaves the old one.
# Called as: bash outputs_test.sh <velmora> <source dir>
set -u
velmora=$(realpath "$1")
source_dir=$2
# shellcheck source=../lib.sh
. "$source_dir/tests/lib.sh"

printf 'Date,Close\n2024-01-02,100.5\n2024-01-03,101\n2024-01-04,102.25\n' >"$work/p.csv"

# --- data on standard output, reports on stderr --------------------------------
# <name> <file the command writes when named> <command with OUT for the output>:
# the bytes sent to standard output are exactly those of the file.
d=$(sample stdout)
cp "$source_dir/data/djia.dates" "$d/"
while IFS='|' read -r name command; do
  [ -n "$name" ] || continue
  eval "${command//OUT/$work/$name.file}" >"$work/$name.out" 2>"$work/$name.err" ||
    fail "$name into a file: $(cat "$work/$name.err")"
  eval "${command//OUT//dev/stdout}" >"$work/$name.stdout" 2>"$work/$name.err2" ||
    fail "$name into standard output: $(cat "$work/$name.err2")"
  cmp -s "$work/$name.file" "$work/$name.stdout" ||
    fail "$name: standard output is not the file's bytes: $(tail -n 2 "$work/$name.stdout")"
  [ -s "$work/$name.err2" ] || fail "$name: the report was not on stderr"
done <<TABLE
import|"$velmora" import "$work/p.csv" -o OUT
learn|"$velmora" learn -C "$d" -o OUT
backtest_csv|"$velmora" backtest -C "$d" --folds 1 --csv OUT
backtest_png|"$velmora" backtest -C "$d" --folds 1 --png OUT
TABLE
# The same through a redirection: the file the shell opened holds the closes alone.
"$velmora" import "$work/p.csv" -o /dev/stdout >"$work/redirected.dat" 2>"$work/err" || fail "import > file"
[ "$(cat "$work/redirected.dat")" = $'100.5\r\n101\r\n102.25\r' ] || fail "import > file: $(cat "$work/redirected.dat")"
grep -q "^Wrote 3 closes" "$work/err" || fail "import > file: no report on stderr: $(cat "$work/err")"

# --- the dates naming rule --------------------------------------------------------
# <name> | <history named with -o> | <expected status> | <dates file expected, or - for none>
d=$(sample naming)
cp "$source_dir/data/djia.dates" "$d/"
cp "$d/djia.dates" "$work/djia.dates.before"
while IFS='|' read -r name output want dates; do
  [ -n "$name" ] || continue
  expect_status "$want" "naming: $name" "$velmora" import "$work/p.csv" -o "$d/$output"
  if [ "$dates" = - ]; then
    grep -q "its dates would go to $d/$output.dates, which belongs to $d/$output.dat" "$work/err" ||
      fail "naming: $name: said $(cat "$work/err")"
    [ -e "$d/$output" ] && fail "naming: $name: wrote $output"
  else
    [ -s "$d/$dates" ] || fail "naming: $name: no $dates"
  fi
  cmp -s "$d/djia.dates" "$work/djia.dates.before" || fail "naming: $name: djia.dates changed"
done <<TABLE
N beside N.dat is refused|djia|2|-
X.dat has X.dates|other.dat|0|other.dates
N without N.dat has N.dates|prices|0|prices.dates
TABLE

# --- what a path is, not how it is spelled ----------------------------------------
if [ -d /dev/shm ] && [ -w /dev/shm ]; then
  shm=$(mktemp -d /dev/shm/velmora-outputs.XXXXXX)
  expect_status 0 "import into /dev/shm" "$velmora" import "$work/p.csv" -o "$shm/djia.dat"
  [ -s "$shm/djia.dates" ] || fail "import into /dev/shm: no dates beside the history"
  expect_status 0 "--user-data in /dev/shm" env XDG_DATA_HOME="$shm/x" HOME=/nonexistent \
    "$velmora" import "$work/p.csv" --user-data
  [ -s "$shm/x/velmora/djia.dates" ] || fail "--user-data in /dev/shm: no dates beside the history"
  rm -rf "$shm"
else
  skip_part "/dev/shm is not a writable folder here"
fi

# --- --append needs a regular history ------------------------------------------------
# Each ends at once with 2 (a timeout stands guard against a wait on a pipe).
mkfifo "$work/fifo"
while IFS='|' read -r name output; do
  [ -n "$name" ] || continue
  timeout 20 "$velmora" import "$work/p.csv" --append -o "$output" </dev/null 2>"$work/err" | cat >/dev/null
  status=${PIPESTATUS[0]}
  [ "$status" -eq 2 ] || fail "--append into $name: status $status, want 2"
  grep -q "is not a regular file; --append adds to a history file" "$work/err" ||
    fail "--append into $name: said $(cat "$work/err")"
done <<TABLE
standard output (a pipe)|/dev/stdout
a FIFO|$work/fifo
a device|/dev/null
TABLE

# --- a picture or page that cannot be written whole keeps the old one ----------------
# A file size limit stands in for a full disk.
d=$(sample full)
head -c 4096 /dev/urandom >"$work/good"
printf '\x1bL\x01\x00\xff\r\n' >"$work/stream.prn"
while IFS='|' read -r name file command; do
  [ -n "$name" ] || continue
  cp "$work/good" "$work/$file"
  (
    trap '' XFSZ
    ulimit -f 1
    eval "$command" >/dev/null 2>"$work/err"
  )
  status=$?
  [ "$status" -eq 3 ] || fail "$name on a full disk: status $status, want 3"
  grep -q "$file: cannot write: File too large" "$work/err" || fail "$name on a full disk: said $(cat "$work/err")"
  cmp -s "$work/good" "$work/$file" || fail "$name on a full disk: the old file was replaced"
  ls "$work/$file".tmp* >/dev/null 2>&1 && fail "$name on a full disk: a temporary file was left"
done <<TABLE
screenshot|shot.png|"$velmora" -C "$d" --headless --screenshot "$work/shot.png"
print-preview PNG|page.png|"$velmora" print-preview "$work/stream.prn" -o "$work/page.png"
backtest PNG|bt.png|"$velmora" backtest -C "$d" --folds 1 --png "$work/bt.png"
TABLE

finish "outputs"
