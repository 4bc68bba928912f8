#!/usr/bin/env bash
# End-to-end runs of `velmora import`: a whole import writes the history and
# its dates; --append adds the new days, and every refusal or failed write
# leaves both files byte-identical; `update` then names the newest day's date.
# Called as: bash import_test.sh <velmora> <source dir>
set -u
velmora=$(realpath "$1")
source_dir=$2
# shellcheck source=../lib.sh
. "$source_dir/tests/lib.sh"


expect_err() {  # expect_err <name> <exact stderr>
  [ "$(cat "$work/err")" = "$2" ] || fail "$1: stderr was: $(cat "$work/err")"
}

# Keeps copies of the two files, then checks that they are unchanged.
keep() { cp "$d/djia.dat" "$work/kept.dat"; cp "$d/djia.dates" "$work/kept.dates" 2>/dev/null || rm -f "$work/kept.dates"; }
unchanged() {
  cmp -s "$d/djia.dat" "$work/kept.dat" || fail "$1: djia.dat changed"
  if [ -f "$work/kept.dates" ]; then
    cmp -s "$d/djia.dates" "$work/kept.dates" || fail "$1: djia.dates changed"
  else
    [ -e "$d/djia.dates" ] && fail "$1: djia.dates appeared"
  fi
  ls "$d" | grep -q tmp && fail "$1: a temporary file was left: $(ls "$d")"
}

d="$work/data"
mkdir -p "$d"
cp "$source_dir/data/maphc30.map" "$d/"

# --- a whole import: the sample's last 600 days as Yahoo exports them ----------
{
  echo "Date,Open,High,Low,Close,Adj Close,Volume"
  paste -d, <(tr -d "\r" <"$source_dir/data/djia.dates" | head -n -3 | tail -n 600) <(tail -n 602 "$source_dir/data/djia.dat" | head -n 600) \
    | awk -F, '{ print $1 ",1,1,1," $2 "," $2 ",100" }'
} >"$work/yahoo.csv"
expect_status 0 "whole import" "$velmora" import "$work/yahoo.csv" -o "$d/djia.dat"
# The sample's map forecasts it: said, with what a map of its own needs.
[ "$(cat "$work/err")" = "velmora import: $d/maphc30.map is the sample's map, learned from the 1980s: a map of this history's own needs at least 660 closes, it holds 600" ] ||
  fail "whole import: stderr $(cat "$work/err")"
[ "$(wc -l <"$d/djia.dat")" -eq 600 ] || fail "whole import: $(wc -l <"$d/djia.dat") closes"
[ "$(tail -n 1 "$d/djia.dates")" = "# 600 closes, last close $(sed -n 2526p "$source_dir/data/djia.dat"), check $(tail -n1 "$d/djia.dates" | sed 's/.*check //')" ] \
  || fail "whole import: record line $(tail -n 1 "$d/djia.dates")"
[ "$(sed -n 600p "$d/djia.dates" | tr -d '\r')" = "1989-12-27" ] || fail "whole import: last date $(sed -n 600p "$d/djia.dates")"

# The folder has a map: its forecast stream follows the new history, as update
# would write it.
[ "$(wc -l <"$d/maph30.prd")" -eq 600 ] || fail "whole import: maph30.prd has $(wc -l <"$d/maph30.prd") lines"
grep -qx "Recomputed the forecasts in $d/maph30.prd, as velmora update does" "$work/out" &&
  grep -qxE 'Last 400 days accuracy = [ 0-9]{3}%' "$work/out" || fail "whole import: said $(cat "$work/out")"
cp "$d/maph30.prd" "$work/imported.prd"
"$velmora" update -C "$d" >"$work/update.out" 2>&1
cmp -s "$d/maph30.prd" "$work/imported.prd" || fail "whole import: update wrote another stream"
# The figure and its yardsticks, as update says them.
[ "$(grep -A1 '^Last 400 days accuracy' "$work/out")" = "$(grep -A1 '^Last 400 days accuracy' "$work/update.out")" ] ||
  fail "whole import: said $(cat "$work/out"), update said $(cat "$work/update.out")"

# --- a history long enough to learn from, over the sample's map -----------------
# A map is learned from it in the same write (the one velmora learn learns),
# the stream computed with it, and said; undo brings the sample's map back.
l="$work/learns"
mkdir -p "$l"
cp "$source_dir/data/maphc30.map" "$l/"
{
  echo "Date,Close"
  paste -d, <(tr -d "\r" <"$source_dir/data/djia.dates" | grep -v '^#') <(tr -d "\r" <"$source_dir/data/djia.dat") | tail -n 700
} >"$work/long.csv"
expect_status 0 "a history to learn from" "$velmora" import "$work/long.csv" -o "$l/djia.dat"
grep -qx "Learned $l/maphc30.map from the new history (700 closes) in place of the sample's map, as velmora learn does (horizon 30, focus 0): the forecasts and their accuracy are the new map's" "$work/out" &&
  [ ! -s "$work/err" ] || fail "a history to learn from: said $(cat "$work/out" "$work/err")"
# The map is named before the figures it gave.
[ "$(grep -nE '^(Learned|Recomputed|Last 400 days accuracy|Same 400 days)' "$work/out" | cut -d' ' -f1 | cut -d: -f2 | tr '\n' ' ')" = "Learned Recomputed Last Same " ] ||
  fail "a history to learn from: the lines in the wrong order: $(cat "$work/out")"
"$velmora" learn -C "$l" -o "$work/learned.map" >/dev/null 2>&1
cmp -s "$l/maphc30.map" "$work/learned.map" || fail "a history to learn from: not the map velmora learn learns"
cp "$l/maph30.prd" "$work/learned.prd"
"$velmora" update -C "$l" >"$work/update.out" 2>&1
cmp -s "$l/maph30.prd" "$work/learned.prd" || fail "a history to learn from: update wrote another stream"
[ "$(grep -A1 '^Last 400 days accuracy' "$work/out")" = "$(grep -A1 '^Last 400 days accuracy' "$work/update.out")" ] ||
  fail "a history to learn from: said $(cat "$work/out"), update said $(cat "$work/update.out")"
before_import=$("$velmora" undo -C "$l" --list | awk '$5 == "import" { print $1 }')
"$velmora" undo -C "$l" "$before_import" >/dev/null 2>&1 && [ ! -e "$l/djia.dat" ] &&
  cmp -s "$l/maphc30.map" "$source_dir/data/maphc30.map" || fail "a history to learn from: undo left $(ls "$l")"

# --- --append: the two newest days, with an overlap that agrees ----------------
{
  echo "Date,Open,High,Low,Close,Adj Close,Volume"
  echo "1989-12-29,1,1,1,2753.20,2753.20,100"
  echo "1989-12-28,1,1,1,2732.30,2732.30,100"
  echo "1989-12-27,1,1,1,$(sed -n 2526p "$source_dir/data/djia.dat"),0,100"
  echo "1989-12-26,1,1,1,null,null,null"
} >"$work/new.csv"
expect_status 0 "append" "$velmora" import "$work/new.csv" -o "$d/djia.dat" --append
grep -q "^Added 2 closes (1989-12-28 to 1989-12-29) to $d/djia.dat, now 602 closes from " "$work/out" \
  || fail "append: said $(cat "$work/out")"
[ "$(tail -n 2 "$d/djia.dat" | tr -d '\r' | tr '\n' ' ')" = "2732.30 2753.20 " ] || fail "append: $(tail -n 2 "$d/djia.dat")"
[ "$(wc -l <"$d/maph30.prd")" -eq 602 ] || fail "append: maph30.prd has $(wc -l <"$d/maph30.prd") lines"
expect_status 0 "append again" "$velmora" import "$work/new.csv" -C "$d" --append
grep -q "^Nothing to add: .* the last date of $d/djia.dat$" "$work/out" || fail "append again (-C): said $(cat "$work/out")"

# --- a file that does not cover the history is refused without --replace -------
# Fewer closes, a later start or an earlier end: status 2 naming --append and
# --replace, nothing written. A file covering it (the same and one day more)
# replaces it; --replace makes a short one the history, and undo brings the
# old one back. (On a copy: the history goes on below as it is.)
main_folder=$d
d="$work/cover"
cp -r "$main_folder" "$d"
rows() { tr -d '\r' <"$d/djia.dates" | grep -v '^#' | paste -d, - <(tr -d '\r' <"$d/djia.dat"); }
while IFS='|' read -r name filter; do
  { echo "Date,Close"; rows | eval "$filter"; } >"$work/shrink.csv"
  keep
  expect_status 2 "$name" "$velmora" import "$work/shrink.csv" -o "$d/djia.dat"
  grep -q "^$work/shrink.csv: holds [0-9]* closes (.*) and does not cover the 602 closes of $d/djia.dat (1987-08-14 to 1989-12-29); --append adds its rows after the history's last date, --replace makes it the whole history (velmora undo then brings the old one back)$" "$work/err" ||
    fail "$name: said $(cat "$work/err")"
  unchanged "$name"
done <<'TABLE'
two rows|tail -n 2
a later start|tail -n +2
an earlier end|head -n -1
the same days, one missing inside|sed 300d
TABLE
{ echo "Date,Close"; rows; echo "1990-01-02,2800.00"; } >"$work/cover.csv"
expect_status 0 "a covering file" "$velmora" import "$work/cover.csv" -o "$d/djia.dat"
[ "$(wc -l <"$d/djia.dat")" -eq 603 ] || fail "a covering file: $(wc -l <"$d/djia.dat") closes"
cp "$d/djia.dat" "$work/covered.dat"
expect_status 0 "--replace" "$velmora" import "$work/new.csv" -o "$d/djia.dat" --replace
[ "$(wc -l <"$d/djia.dat")" -eq 3 ] || fail "--replace: $(wc -l <"$d/djia.dat") closes"
expect_status 0 "undo of --replace" "$velmora" undo -C "$d"
cmp -s "$d/djia.dat" "$work/covered.dat" || fail "undo of --replace: $(wc -l <"$d/djia.dat") closes"
expect_status 2 "--replace with --append" "$velmora" import "$work/new.csv" -o "$d/djia.dat" --replace --append
d=$main_folder

# update names the newest day's date.
"$velmora" learn -C "$d" --all >/dev/null 2>&1
# A map of the user's own, from the history a new import replaces: named, with what to run.
cp "$d/djia.dat" "$d/djia.dates" "$work/"
expect_status 0 "import over the user's map" "$velmora" import "$work/yahoo.csv" -o "$d/djia.dat" --replace
[ "$(cat "$work/err")" = "velmora import: $d/maphc30.map was learned from the replaced history: \`velmora learn -C $d\` learns one from this history, and \`velmora backtest -C $d\` shows how a map fares on it" ] ||
  fail "import over the user's map: stderr $(cat "$work/err")"
cp "$work/djia.dat" "$work/djia.dates" "$d/"
"$velmora" update -C "$d" >/dev/null 2>&1
expect_status 0 "update" "$velmora" update -C "$d"
grep -qx "Newest day: 1989-12-29 (day 601, close 2753.20)" "$work/out" || fail "update: said $(cat "$work/out")"

# --- no map: no forecast yet; a replaced history's stream file goes -----------
m="$work/no_map"
mkdir -p "$m"
cp "$source_dir/data/maph30.prd" "$m/"
expect_status 0 "no map" "$velmora" import "$work/yahoo.csv" -o "$m/djia.dat"
[ -e "$m/maph30.prd" ] && fail "no map: the replaced history's maph30.prd stayed"
grep -qx "velmora import: no forecast exists yet: $m has no maphc30.map; $m/maph30.prd, the forecasts of the replaced history, was removed" "$work/err" &&
  grep -q "^velmora import: learn a pattern map from the history with \`velmora learn -C $m\` (it needs at least 660 closes; djia.dat holds 600), or copy maphc30.map from the sample" "$work/err" ||
  fail "no map: said $(cat "$work/err")"
cp "$source_dir/data/maph30.prd" "$m/"
expect_status 0 "no map, append" "$velmora" import "$work/new.csv" -o "$m/djia.dat" --append
cmp -s "$m/maph30.prd" "$source_dir/data/maph30.prd" || fail "no map, append: maph30.prd changed"
# Another name than djia.dat is not the folder's history: its stream stays.
expect_status 0 "other name" "$velmora" import "$work/yahoo.csv" -o "$m/other.dat"
cmp -s "$m/maph30.prd" "$source_dir/data/maph30.prd" || fail "other name: maph30.prd changed"

# --- refusals: each leaves both files as they were ----------------------------
keep
printf 'Date,Close\n1989-12-28,2732.31\n1990-01-02,2810.15\n' >"$work/differs.csv"
expect_status 2 "disagreeing close" "$velmora" import "$work/differs.csv" -o "$d/djia.dat" --append
expect_err "disagreeing close" "$work/differs.csv: line 2: \"1989-12-28\" closes at 2732.31 here but at 2732.30 in $d/djia.dat"
unchanged "disagreeing close"

printf 'Date,Close\n' >"$work/header.csv"
for mode in "" --append; do
  expect_status 2 "header only $mode" "$velmora" import "$work/header.csv" -o "$d/djia.dat" $mode
  expect_err "header only $mode" "$work/header.csv: holds no close (0 rows without a value)"
  unchanged "header only $mode"
done

# Monthly closes, as a month-start export gives them, replace nothing and add nothing.
{ echo "Date,Close"; for y in 1990 1991; do for m in 01 02 03 04 05 06 07 08 09 10 11 12; do echo "$y-$m-01,2800"; done; done; } >"$work/monthly.csv"
for mode in "" --append; do
  expect_status 2 "monthly $mode" "$velmora" import "$work/monthly.csv" -o "$d/djia.dat" $mode
  expect_err "monthly $mode" "$work/monthly.csv: holds monthly closes, not daily ones: 23 of its 24 rows from 1990-01-01 to 1991-12-01 come more than 5 days after the row before, most often 31 days; the forecaster needs daily closes, one a trading day: export or fetch the daily series"
  unchanged "monthly $mode"
done

printf 'Date,Close\n1990-01-02,\033]0;owned\007%s\n' "$(head -c 300 /dev/zero | tr '\0' 9)" >"$work/escape.csv"
expect_status 2 "escape bytes" "$velmora" import "$work/escape.csv" -o "$d/djia.dat"
expect_err "escape bytes" "$work/escape.csv: line 2: \"\\x1B]0;owned\\x07999999999999999999999999999999...\" is not a number"
unchanged "escape bytes"

echo "2760.00" >>"$d/djia.dat"  # a close added by hand: the dates no longer belong
keep
printf 'Date,Close\n1990-01-02,2810.15\n' >"$work/next.csv"
expect_status 2 "stale dates" "$velmora" import "$work/next.csv" -o "$d/djia.dat" --append
expect_err "stale dates" "$work/next.csv: line 2: \"1990-01-02\" closes at 2810.15 here but close 603 of $d/djia.dat, the first after its last dated day (1989-12-29), is 2760.00: the closes without a date must be the file's next rows, in order; remove the 1 undated close from $d/djia.dat (line 603) and append again, or import the whole history without --append"
unchanged "stale dates"
expect_status 0 "update with stale dates" "$velmora" update -C "$d"
expect_err "update with stale dates" "$d/djia.dates: was written for 602 closes; $d/djia.dat holds 603; the dates are not used
velmora update: $d/maph30.prd was not computed for the history beside it (djia.dat has changed since it was computed (602 closes then, 603 now)): its forecasts are recomputed"
grep -q "Newest day" "$work/out" && fail "update with stale dates named a date"
# The file's next row holds the close added by hand: it dates it, then appends.
printf 'Date,Close\n1989-12-29,2753.20\n1990-01-02,2760.00\n1990-01-03,2810.15\n' >"$work/dated.csv"
expect_status 0 "undated close dated" "$velmora" import "$work/dated.csv" -o "$d/djia.dat" --append
grep -qxF "$d/djia.dat: its last close had no date; dated it 1990-01-02 from the file's row, which agrees with it to the cent" "$work/err" \
  || fail "undated close dated: said $(cat "$work/err")"
[ "$(tail -n 3 "$d/djia.dates" | head -n 2 | tr -d '\r' | tr '\n' ' ')" = "1990-01-02 1990-01-03 " ] \
  || fail "undated close dated: $(tail -n 3 "$d/djia.dates")"
rm "$d/djia.dates"
keep
expect_status 2 "no dates" "$velmora" import "$work/next.csv" -o "$d/djia.dat" --append
expect_err "no dates" "$d/djia.dates: does not exist; --append needs the dates of $d/djia.dat (import the whole history once without --append to make them)"
unchanged "no dates"

# --- a history sent to a device gets no dates file ------------------------------
# (through a link in the work folder, so that nothing outside it can be replaced)
ln -s /dev/null "$work/device.dat"
expect_status 0 "device" "$velmora" import "$work/new.csv" -o "$work/device.dat"
grep -qx "$work/device.dat: is not a regular file: no dates file written" "$work/err" \
  || fail "device: said $(cat "$work/err")"
[ -e "$work/device.dates" ] && fail "device: wrote a dates file"

# --- a dates file that cannot be written: both files are kept as they were ---
expect_status 0 "import again" "$velmora" import "$work/yahoo.csv" -o "$d/djia.dat" --replace
keep
rm "$d/djia.dates"
mkdir "$d/djia.dates"
expect_status 3 "dates not writable" "$velmora" import "$work/new.csv" -o "$d/djia.dat" --replace
grep -q "^$d/djia.dates: cannot write: " "$work/err" || fail "dates not writable: said $(cat "$work/err")"
cmp -s "$d/djia.dat" "$work/kept.dat" || fail "dates not writable: djia.dat changed"
rmdir "$d/djia.dates"

# --- a stream that cannot be written: the history and its dates stay too ------
keep
rm -f "$d/maph30.prd"
mkdir "$d/maph30.prd"
expect_status 3 "stream not writable" "$velmora" import "$work/new.csv" -o "$d/djia.dat" --replace
grep -qx "$d/maph30.prd: cannot write: Is a directory (nothing was changed)" "$work/err" || fail "stream not writable: said $(cat "$work/err")"
unchanged "stream not writable"
rmdir "$d/maph30.prd"

finish "import"
