#!/usr/bin/env bash
# End-to-end runs of `velmora backtest` (and of the drift line of `velmora
# learn`) on copies of the bundled sample data: the table, the CSV and PNG
# files, fold 0 against learn's accuracy lines, several horizons at once, and
# each error with its message and exit status.
# Called as: bash backtest_test.sh <velmora> <source dir>
set -u
velmora=$(realpath "$1")
source_dir=$2
# shellcheck source=../lib.sh
. "$source_dir/tests/lib.sh"

# A fresh copy of the sample history alone in $work/$1 (the back-test reads
# only djia.dat, and the test checks it writes nothing beside it).
sample() {
  rm -rf "${work:?}/$1"
  mkdir -p "$work/$1"
  cp "$source_dir/data/djia.dat" "$work/$1/"
  echo "$work/$1"
}

cd "$work" || exit 1  # the outputs below are named relative to the work folder

# --- the sample history: table, CSV, PNG ------------------------------------
dir=$(sample good)
expect_status 0 "sample back-test" "$velmora" backtest -C "$dir" --csv folds.csv --png folds.png
[ -s "$work/err" ] && fail "stderr is not a terminal, yet got: $(cat "$work/err")"
grep -qx 'Walk-forward back-test of the pattern map: horizon 30, focus 0, 4 folds of 400 judged days' "$work/out" ||
  fail "title: $(head -1 "$work/out")"
grep -qx '(5 folds asked for; the history holds 4: a fold needs 400 training days before its window)' "$work/out" ||
  fail "no note on the folds the history lacks"
rows=$(grep -cE '^ +[0-9]+  [0-9]+-[0-9]+ +199-[0-9]+ ' "$work/out")
[ "$rows" -eq 4 ] || fail "$rows fold rows in the table"
grep -qE '^   0  2098-2497    199-2067      86\.5%  82\.8-89\.5% ' "$work/out" || fail "fold 0 row: $(cat "$work/out")"
for name in map 'forecast of 0' drift; do
  grep -qE "^  $name +[0-9.]+%  95% interval [0-9.]+-[0-9.]+%$" "$work/out" || fail "no pooled line for $name"
done
grep -qE '^Verdict: the map beats the best baseline, drift \(McNemar p = [0-9.]+: of [0-9]+ days where only one hit, the map hit [0-9]+\)\.$' \
  "$work/out" || fail "verdict: $(tail -1 "$work/out")"
[ "$(ls "$dir")" = "djia.dat" ] || fail "files written into the data folder: $(ls "$dir")"

# The CSV: the header, then one row per fold, newest first; hits out of 400.
[ "$(head -1 "$work/folds.csv")" = "fold,window_first,window_last,training_first,training_last,map_hits,zero_hits,drift_percent,drift_hits" ] ||
  fail "CSV header: $(head -1 "$work/folds.csv")"
[ "$(sed -n 2p "$work/folds.csv")" = "0,2098,2497,199,2067,346,321,0.41,337" ] || fail "CSV fold 0: $(sed -n 2p "$work/folds.csv")"
[ "$(cut -d, -f1-5 "$work/folds.csv" | tail -n +2 | tr '\n' ' ')" = "0,2098,2497,199,2067 1,1698,2097,199,1667 2,1298,1697,199,1267 3,898,1297,199,867 " ] ||
  fail "CSV fold layout: $(cat "$work/folds.csv")"
grep -qvE '^[0-9]+,[0-9]+,[0-9]+,[0-9]+,[0-9]+,[0-9]+,[0-9]+,-?[0-9]+\.[0-9]{2},[0-9]+$' <(tail -n +2 "$work/folds.csv") &&
  fail "CSV row not in its format: $(cat "$work/folds.csv")"

# The PNG: 640x480, 4-bit palette colour, like the screenshots.
[ "$(od -An -tx1 -j12 -N14 "$work/folds.png" | tr -d ' \n')" = "4948445200000280000001e00403" ] ||
  fail "folds.png is not a 640x480 4-bit indexed PNG"
cmp -s "$work/folds.png" "$source_dir/tests/chart/golden/backtest_sample.png" || fail "folds.png differs from the golden picture"

# --- several horizons: one row each, each equal to a single run ---------------
# 1-60 with repeats: 60 rows; horizon 1 without a verdict; the others judged
# allowing for the 59 tested.
expect_status 0 "--horizons" "$velmora" backtest -C "$dir" --horizons 60,1-60,5-5,30,30 --csv horizons.csv --png horizons.png
grep -qx 'Walk-forward back-test of the pattern map at 60 horizons: focus 0, 5 folds of 400 judged days asked for' "$work/out" ||
  fail "--horizons title: $(head -1 "$work/out")"
grep -qx '(the history holds 4 folds at every horizon: a fold needs 400 training days before its window)' "$work/out" ||
  fail "--horizons: no note on the folds: $(cat "$work/out")"
[ "$(grep -E '^ +[0-9]+ +4  ' "$work/out" | awk '{print $1}' | tr '\n' ' ')" = "$(seq -s ' ' 1 60) " ] ||
  fail "--horizons rows: $(cat "$work/out")"
grep -qE '^      1      4 +[0-9.]+%  .* +-  cannot be judged: the range of one day is a single change$' \
  "$work/out" || fail "--horizons row 1: $(grep -E '^ +1 ' "$work/out")"
grep -qE '^     30      4   83\.9%  82\.0-85\.6%        79\.6%  77\.6-81\.5%     80\.9%  78\.9-82\.8% +0\.00022 +0\.012  better than drift$' \
  "$work/out" || fail "--horizons row 30: $(grep -E '^ +30 ' "$work/out")"
grep -qx 'Verdict: Allowing for the 59 horizons tested, the map does better than drift at horizons 18, 20 to 28 and 30; at the other horizons it cannot be told from the better simple forecast. Horizon 1 cannot be judged: one day ahead the range is a single change, which a forecast hits only by matching it exactly.' \
  "$work/out" || fail "--horizons verdict: $(grep '^Verdict' "$work/out")"
grep -q "by Holm's method" "$work/out" || fail "--horizons: the table does not say how the p-values are adjusted"
[ "$(head -1 "$work/horizons.csv")" = "horizon,folds,judged_days,map_hits,map_low,map_high,zero_hits,zero_low,zero_high,drift_hits,drift_low,drift_high,baseline,map_only,other_only,p_value,adjusted_p_value,verdict,reason" ] ||
  fail "--horizons CSV header: $(head -1 "$work/horizons.csv")"
grep -qE '^1,4,1600,([0-9.]+,){9}(zero|drift),[0-9]+,[0-9]+,[0-9.e-]+,,cannot_be_judged,"one day ahead the range is a single change, which a forecast hits only by matching it exactly"$' \
  "$work/horizons.csv" || fail "--horizons CSV row 1: $(grep '^1,' "$work/horizons.csv")"
# Horizon 30's row holds the single run's hits summed over its folds.
sums=$(awk -F, 'NR > 1 { m += $6; z += $7; d += $9 } END { print m "," z "," d }' "$work/folds.csv")
[ "$(awk -F, '$1 == 30 { print $4 "," $7 "," $10 }' "$work/horizons.csv")" = "$sums" ] ||
  fail "--horizons CSV row 30 is not the single run's: $(grep '^30,' "$work/horizons.csv") against $sums"
[ "$(tail -n +2 "$work/horizons.csv" | cut -d, -f1 | tr '\n' ' ')" = "$(seq -s ' ' 1 60) " ] || fail "--horizons CSV: $(cat "$work/horizons.csv")"
cmp -s "$work/horizons.png" "$source_dir/tests/chart/golden/backtest_horizons.png" ||
  fail "horizons.png differs from the golden picture"

# One day ahead, a single run gives no verdict either, and says why.
expect_status 0 "--horizon 1" "$velmora" backtest -C "$dir" --horizon 1 --folds 1
grep -qx 'Verdict: none: horizon 1 cannot be judged, as one day ahead the range is a single change, which a forecast hits only by matching it exactly (every forecaster scores near 0 %); judge horizons of 2 days or more.' \
  "$work/out" || fail "--horizon 1: $(tail -1 "$work/out")"

# Bad lists and horizons the history cannot hold: the first stderr line, status 2, nothing written.
how='(give horizons 1 to 5800 separated by commas, or a range such as 1-60)'
while IFS='|' read -r list message; do
  expect_status 2 "--horizons $list" "$velmora" backtest -C "$dir" --horizons "$list" --csv bad.csv
  [ "$(head -1 "$work/err")" = "$message" ] || fail "--horizons $list: $(cat "$work/err")"
  [ -s "$work/out" ] && fail "--horizons $list: printed $(cat "$work/out")"
  [ -e "$work/bad.csv" ] && fail "--horizons $list: wrote the CSV"
done <<CASES
abc|velmora backtest: --horizons: "abc" is not a horizon $how
5,,10|velmora backtest: --horizons: an empty item in "5,,10" $how
|velmora backtest: --horizons: an empty item in "" $how
1-x|velmora backtest: --horizons: "x" is not a horizon $how
-5|velmora backtest: --horizons: "-5" is not a horizon $how
0,5|velmora backtest: --horizons: horizon 0 is outside 1 to 5800
1-5801|velmora backtest: --horizons: horizon 5801 is outside 1 to 5800
60-1|velmora backtest: --horizons: the range 60-1 runs backwards; write 1-60
5,900|$dir/djia.dat: too short a history for a back-test at horizon 900: 2528 closes; with --focus 0 it needs at least 2799 closes for one fold; the longest horizon that fits is 764
$(printf '1-5800,%.0s' {1..3000})5|$dir/djia.dat: too short a history for a back-test at horizon 765: 2528 closes; with --focus 0 it needs at least 2529 closes for one fold; the longest horizon that fits is 764
CASES
expect_status 2 "--horizons with --horizon" "$velmora" backtest -C "$dir" --horizons 5,10 --horizon 5
[ "$(head -1 "$work/err")" = "velmora backtest: --horizon excludes --horizons" ] || fail "--horizons with --horizon: $(cat "$work/err")"

# --- with the history's dates beside it, the table names the windows' dates ---
dir=$(sample dated)
cp "$source_dir/data/djia.dates" "$dir/"
expect_status 0 "dated back-test" "$velmora" backtest -C "$dir"
grep -q '1988-04-20' "$work/out" && grep -q '1989-11-15' "$work/out" ||
  fail "dated table lacks the window dates: $(cat "$work/out")"

# --- fold 0 against learn's accuracy lines on the same history ----------------
fold0=$(sed -n 2p "$work/folds.csv")
IFS=, read -r _ _ _ _ _ map_hits zero_hits drift_percent drift_hits <<<"$fold0"
expect_status 0 "learn" "$velmora" learn -C "$dir" -o "$work/learned.map"
tail -3 "$work/out" >"$work/learn_lines"
{
  printf 'Last 400 days accuracy with the learned map = %3.0f%%\n' "$(awk "BEGIN { print $map_hits / 4 }")"
  printf 'Last 400 days accuracy with a forecast of 0 = %3.0f%%\n' "$(awk "BEGIN { print $zero_hits / 4 }")"
  printf 'Last 400 days accuracy with a drift of %+.2f%% = %3.0f%%\n' "$drift_percent" "$(awk "BEGIN { print $drift_hits / 4 }")"
} >"$work/want_lines"
cmp -s "$work/learn_lines" "$work/want_lines" ||
  fail "learn's last three lines $(cat "$work/learn_lines") do not match fold 0: $(cat "$work/want_lines")"

# --- options ------------------------------------------------------------------
expect_status 0 "--folds 2" "$velmora" backtest -C "$dir" --folds 2 --horizon 10 --focus 5
grep -q 'asked for' "$work/out" && fail "--folds 2: a note on missing folds"
[ "$(grep -cE '^ +[0-9]+  [0-9]+-[0-9]+ ' "$work/out")" -eq 2 ] || fail "--folds 2: $(cat "$work/out")"
grep -q 'horizon 10, focus 5, 2 folds' "$work/out" || fail "--folds 2: title $(head -1 "$work/out")"
expect_status 0 "--help" "$velmora" backtest --help
grep -q -- "--folds" "$work/out" || fail "--help does not explain --folds"
for bad in "--folds 0" "--folds 16" "--horizon 0" "--focus 202" "--bogus" "--csv"; do
  # shellcheck disable=SC2086
  expect_status 2 "$bad" "$velmora" backtest -C "$dir" $bad
  [ -s "$work/out" ] && fail "$bad: printed $(cat "$work/out")"
done

# --- a progress bar on a terminal (script gives the program one) ---------------
if command -v script >/dev/null; then
  for cmd in "backtest --folds 2" "update"; do
    dir=$(sample "bar")
    cp "$source_dir/data/maphc30.map" "$dir/"
    script -qec "'$velmora' $cmd -C '$dir'" /dev/null >"$work/tty" 2>&1
    case $cmd in backtest*) label="Back-testing" ;; *) label="Updating forecasts" ;; esac
    grep -q "$label \[#\{40\}\] 100%" "$work/tty" || fail "$cmd: no progress bar on a terminal: $(head -c 300 "$work/tty")"
  done
else
  skip_part "the progress bar (no script command)"
fi

# --- bad input: one line on stderr, exit 2, nothing written ---------------------
dir=$(sample short)
head -n 1058 "$source_dir/data/djia.dat" >"$dir/djia.dat"
expect_status 2 "short history" "$velmora" backtest -C "$dir" --csv short.csv --png short.png
[ "$(cat "$work/err")" = "$dir/djia.dat: too short a history for a back-test: 1058 closes; --horizon 30 --focus 0 needs at least 1059 closes for one fold; with 1058 closes, --horizon 29 or less works" ] ||
  fail "short history: $(cat "$work/err")"
[ -s "$work/out" ] && fail "short history: printed $(cat "$work/out")"
[ -e "$work/short.csv" ] || [ -e "$work/short.png" ] && fail "short history: a file was written"
head -n 1059 "$source_dir/data/djia.dat" >"$dir/djia.dat"
expect_status 0 "one fold" "$velmora" backtest -C "$dir"
grep -q '1 fold of 400 judged days' "$work/out" || fail "one fold: $(head -1 "$work/out")"

dir=$(sample missing)
rm "$dir/djia.dat"
expect_status 2 "no history" "$velmora" backtest -C "$dir"
[ "$(head -n1 "$work/err")" = "$dir/djia.dat: cannot read: No such file or directory" ] || fail "no history: $(cat "$work/err")"

# --- outputs that cannot be written: the table stands, status 3 -----------------
dir=$(sample unwritable)
expect_status 3 "CSV into a missing folder" "$velmora" backtest -C "$dir" --csv nowhere/folds.csv
grep -q '^Verdict: ' "$work/out" || fail "CSV failure: no table"
[ "$(cat "$work/err")" = "nowhere/folds.csv: cannot write: No such file or directory" ] || fail "CSV failure: $(cat "$work/err")"
expect_status 3 "PNG into a missing folder" "$velmora" backtest -C "$dir" --png nowhere/folds.png
[ "$(cat "$work/err")" = "nowhere/folds.png: cannot write: No such file or directory" ] || fail "PNG failure: $(cat "$work/err")"

finish "velmora backtest"
