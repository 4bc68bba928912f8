#!/usr/bin/env bash
# The mistakes a new user makes, as a table: what is typed, the lines the
# program prints on stderr (every one of them, in order), the status. Each
# failure says what happened and what to do next, and names from outside are
# escaped. Also: several first starts with --user-data at once.
# Called as: bash mistakes_test.sh <velmora> <source dir>
set -u
velmora=$(realpath "$1")
source_dir=$2
# shellcheck source=../lib.sh
. "$source_dir/tests/lib.sh"

sample_data=$(dirname "$velmora")/share/velmora-sample
empty="$work/empty"
mkdir -p "$empty" "$work/home"
good=$(sample good)
no_map=$(sample no_map)
rm "$no_map/maphc30.map"
short=$(sample short)
head -n 1058 "$source_dir/data/djia.dat" >"$short/djia.dat"
blank=$(sample blank)
: >"$blank/djia.dat"
printf 'Date,Close\n1990-01-02,2810.15\n' >"$work/next.csv"

# mistake <name> <status> <stderr lines, \n between> <command...>: runs the
# command in the empty folder with a home of its own. In the expected lines
# WORK stands for the work folder and SAMPLE for the sample data's folder.
mistake() {
  local name=$1 want_status=$2 want=$3
  shift 3
  expect_status "$want_status" "$name" env -C "$empty" HOME="$work/home" XDG_DATA_HOME= "$@"
  want=$(printf '%b' "$want")
  want=${want//WORK/$work}
  want=${want//SAMPLE/$sample_data}
  [ "$(cat "$work/err")" = "$want" ] || fail "$name: stderr
$(cat "$work/err")
expected
$want"
}

see_help='See `COMMAND --help` for the options.'
help_of() { echo "${see_help/COMMAND/$1}"; }

# --- a next step in every failure -------------------------------------------------
mistake "fresh home" 2 \
  'djia.dat: cannot read: No such file or directory\nvelmora: to start with the sample data in your own data folder, run `velmora --user-data`; to use another folder, name it with -C DIR; the sample data is in SAMPLE' \
  "$velmora" --headless
mistake "no map" 2 \
  'WORK/no_map/maphc30.map: cannot read: No such file or directory\nvelmora update: learn a pattern map from the history with `velmora learn -C WORK/no_map` (it needs at least 660 closes; djia.dat holds 2528), or copy maphc30.map from the sample (SAMPLE/maphc30.map)' \
  "$velmora" update -C "$no_map"
mistake "unknown command" 2 \
  'velmora: "imprt" is not a command; did you mean import?\nvelmora: the commands are update, learn, backtest, import, print-preview, fetch, undo (each has --help); with none, velmora opens the chart' \
  "$velmora" imprt x.csv
mistake "unknown word" 2 \
  'velmora: "hello" is not a command\nvelmora: the commands are update, learn, backtest, import, print-preview, fetch, undo (each has --help); with none, velmora opens the chart' \
  "$velmora" hello
mistake "unknown option" 2 \
  "velmora backtest: unknown option --horizn; did you mean --horizon?\n$(help_of "velmora backtest")" \
  "$velmora" backtest --horizn 3
mistake "option's start" 2 \
  "velmora learn: unknown option --hor; did you mean --horizon?\n$(help_of "velmora learn")" \
  "$velmora" learn --hor=3
mistake "no such folder" 2 \
  "velmora update: --directory: /nonexistent: the folder does not exist\n$(help_of "velmora update")" \
  "$velmora" update -C /nonexistent
mistake "a file for a folder" 2 \
  "velmora learn: --directory: WORK/next.csv: is not a folder\n$(help_of "velmora learn")" \
  "$velmora" learn -C "$work/next.csv"
mistake "too short a history" 2 \
  'WORK/short/djia.dat: too short a history for a back-test: 1058 closes; --horizon 30 --focus 0 needs at least 1059 closes for one fold; with 1058 closes, --horizon 29 or less works' \
  "$velmora" backtest -C "$short"
mistake "empty history" 2 \
  'WORK/blank/djia.dat: too short a history for a back-test: 0 closes; --horizon 30 --focus 0 needs at least 1059 closes for one fold; even --horizon 1 --focus 0 needs 1001 closes' \
  "$velmora" backtest -C "$blank"
# The same mistake, the same words, in every command.
for command in learn backtest; do
  mistake "$command --horizon 0" 2 "velmora $command: --horizon: must be 1 to 5800, not 0\n$(help_of "velmora $command")" \
    "$velmora" "$command" -C "$good" --horizon 0
  mistake "$command --focus x" 2 "velmora $command: --focus: must be 0 to 201, not x\n$(help_of "velmora $command")" \
    "$velmora" "$command" -C "$good" --focus x
done
mistake "--paper" 2 "velmora: --paper: b5 is not a sheet; use letter or a4\n$(help_of velmora)" \
  "$velmora" -C "$good" --headless --paper b5
mistake "--date-format" 2 "velmora import: --date-format: ymd is not a date format; use mdy or dmy\n$(help_of "velmora import")" \
  "$velmora" import "$work/next.csv" --date-format ymd
mistake "import -C with -o" 2 'velmora import: -C names the folder whose djia.dat is written, -o the file itself; give one of them' \
  "$velmora" import "$work/next.csv" -C "$good" -o x.dat
mistake "--timeout abc" 2 "velmora fetch: --timeout: abc is not a number of seconds\n$(help_of "velmora fetch")" \
  "$velmora" fetch -C "$good" --timeout abc
mistake "--printer-timeout 2.5" 2 "velmora: --printer-timeout: 2.5 is not a whole number of seconds\n$(help_of velmora)" \
  "$velmora" -C "$good" --headless --printer-timeout 2.5
mistake "--user-data with -C" 2 'velmora update: --user-data and -C both name the data folder; give one of them' \
  "$velmora" update --user-data -C "$good"

# --- empty names, missing files, escaped names ----------------------------------
mistake "empty --csv" 2 "velmora backtest: --csv: the name is empty\n$(help_of "velmora backtest")" \
  "$velmora" backtest -C "$good" --csv "" --png ""
mistake "empty -o" 2 "velmora import: --output: the name is empty\n$(help_of "velmora import")" \
  "$velmora" import "$work/next.csv" -o ""
mistake "empty print-preview -o" 2 "velmora print-preview: --output: the name is empty\n$(help_of "velmora print-preview")" \
  "$velmora" print-preview PRN -o ""
mistake "missing CSV" 2 'WORK/none.csv: cannot read: No such file or directory' \
  "$velmora" import "$work/none.csv"
mistake "missing stream" 2 'WORK/PRN: cannot read: No such file or directory' \
  "$velmora" print-preview "$work/PRN"
printf '\x89PNG\r\n\x1a\n\0\0\0\rIHDR' >"$work/chart.png"
mistake "a picture for a CSV" 2 'WORK/chart.png: is a PNG picture, not CSV; export the prices as CSV (comma-separated values) and import that file' \
  "$velmora" import "$work/chart.png"
mistake "escaped CSV name" 2 'evil\\x1B[31m.csv: cannot read: No such file or directory' \
  "$velmora" import $'evil\e[31m.csv'
mistake "escaped --csv name" 3 '/x/\\x1B[2J: cannot write: No such file or directory' \
  "$velmora" backtest -C "$good" --folds 1 --csv $'/x/\e[2J'

# --- the report is not the data --------------------------------------------------
appended=$(sample appended)
cp "$source_dir/data/djia.dates" "$appended/"
printf 'Date,Close\n1990-01-02,2810.15\n' >"$work/day.csv"
(cd "$empty" && "$velmora" import "$work/day.csv" -o "$appended/djia.dat" --append >/dev/full 2>"$work/err")
status=$?
[ "$status" -eq 0 ] || fail "import > /dev/full: status $status: $(cat "$work/err")"
grep -qx "standard output: cannot write: No space left on device (the report is lost; $appended/djia.dat was written)" "$work/err" ||
  fail "import > /dev/full said: $(cat "$work/err")"
[ "$(tail -n 1 "$appended/djia.dat" | tr -d '\r')" = "2810.15" ] || fail "import > /dev/full: the close was not added"

# --- --help reads well -----------------------------------------------------------
"$velmora" update --help >"$work/out"
grep -qE '^  --user-data +Work in your own data folder' "$work/out" || fail "--help: $(grep -A1 -- --user-data "$work/out")"

# --- first starts at the same moment ----------------------------------------------
# Each finds the folder filled, whichever made it; no temporary file is left.
home="$work/race"
mkdir -p "$home"
pids=()
for i in 1 2 3 4 5 6; do
  (trap - EXIT; exec env HOME="$home" XDG_DATA_HOME='' "$velmora" update --user-data >"$work/race$i.out" 2>"$work/race$i.err") &
  pids+=($!)
done
made=0
for i in 1 2 3 4 5 6; do
  wait "${pids[$((i - 1))]}"
  status=$?
  [ "$status" -eq 0 ] || fail "start $i at once: status $status: $(cat "$work/race$i.err")"
  grep -qE '^Last 400 days accuracy = ' "$work/race$i.out" || fail "start $i at once: $(cat "$work/race$i.out")"
  grep -q "made your data folder" "$work/race$i.err" && made=$((made + 1))
done
[ "$made" -eq 1 ] || fail "starts at once: $made of them made the folder"
[ "$(ls "$home/.local/share/velmora" | tr '\n' ' ')" = "README.md djia.dat djia.dates generations maph30.for maph30.prd maphc30.map " ] ||
  fail "starts at once left: $(ls "$home/.local/share/velmora")"

finish "mistakes"
