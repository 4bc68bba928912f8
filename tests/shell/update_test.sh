#!/usr/bin/env bash
# End-to-end runs of `velmora update` on copies of the bundled sample data:
# the normal run, its output and file, and each bad input or failed write
# with its message and exit status (nothing written on bad input).
# Called as: bash update_test.sh <velmora> <source dir>
set -u
velmora=$(realpath "$1")
source_dir=$2
# shellcheck source=../lib.sh
. "$source_dir/tests/lib.sh"


# --- the normal run, with -C ------------------------------------------------
dir=$(sample good)
expect_status 0 "sample update" "$velmora" update -C "$dir"
grep -qxE 'Last 400 days accuracy = [ 0-9]{3}%' "$work/out" || fail "accuracy line: $(cat "$work/out")"
[ -s "$work/err" ] && fail "stderr is not a terminal, yet got: $(cat "$work/err")"
lines=$(wc -l <"$dir/maph30.prd")
[ "$lines" -eq "$(wc -l <"$dir/djia.dat")" ] || fail "maph30.prd has $lines lines"
[ "$(grep -c $'\r$' "$dir/maph30.prd")" -eq "$lines" ] || fail "maph30.prd lines do not end in CR LF"
grep -qvE '^-?[0-9]+\.[0-9]{6}'$'\r''$' "$dir/maph30.prd" && fail "maph30.prd holds a line that is not %f"
[ "$(ls "$dir" | tr '\n' ' ')" = "djia.dat generations maph30.for maph30.prd maphc30.map " ] || fail "files left behind: $(ls "$dir")"
first=$(cat "$work/out")
cp "$dir/maph30.prd" "$work/first.prd"

# Under the figure its yardstick: the forecast of 0 and drift on the same 400
# days, as fold 0 of the back-test (the sample map's horizon 30, focus 0) scores them.
"$velmora" backtest -C "$dir" --folds 1 --csv "$work/fold0.csv" >/dev/null 2>&1 || fail "back-test of the sample"
IFS=, read -r _ _ _ _ _ _ zero_hits drift_percent drift_hits <<<"$(sed -n 2p "$work/fold0.csv")"
want=$(printf 'Same 400 days with a forecast of 0 = %.0f%%, with a drift of %+.2f%% = %.0f%%' \
  "$(awk "BEGIN { print $zero_hits / 4 }")" "$drift_percent" "$(awk "BEGIN { print $drift_hits / 4 }")")
[ "$(grep -A1 '^Last 400 days accuracy' <<<"$first" | tail -n1)" = "$want" ] ||
  fail "the line under the accuracy figure: '$(grep -A1 '^Last 400' <<<"$first" | tail -n1)', want '$want'"

# Again from the current folder, without -C: the same figures and file.
(cd "$dir" && "$velmora" update >"$work/out" 2>"$work/err") || fail "update in the current folder"
[ "$(cat "$work/out")" = "$first" ] || fail "second run printed $(cat "$work/out")"
cmp -s "$dir/maph30.prd" "$work/first.prd" || fail "second run wrote a different file"

# A missing forecast stream file reads as empty and is written anew.
dir=$(sample no_prd)
rm -f "$dir/maph30.prd"
expect_status 0 "missing maph30.prd" "$velmora" update -C "$dir"
[ "$(wc -l <"$dir/maph30.prd")" -eq "$(wc -l <"$dir/djia.dat")" ] || fail "new maph30.prd"

# --- a stream of another history ----------------------------------------------
# The tie beside the stream tells the program which history it was computed
# for: a close added by hand, or a stream copied from elsewhere, makes the
# window (and every command) recompute it and say so; then it belongs again.
dir=$(sample foreign)
"$velmora" update -C "$dir" >/dev/null 2>&1 || fail "foreign: first update"
cp "$dir/maph30.prd" "$work/tied.prd"
echo "2760.00" >>"$dir/djia.dat"
expect_status 0 "window on a history with a close added" "$velmora" -C "$dir" --headless
grep -qxF "velmora: $dir/maph30.prd was not computed for the history beside it (djia.dat has changed since it was computed (2528 closes then, 2529 now)): its forecasts are recomputed" "$work/err" ||
  fail "window on a history with a close added said: $(cat "$work/err")"
[ "$(wc -l <"$dir/maph30.prd")" -eq 2529 ] || fail "the window did not write the recomputed stream"
expect_status 0 "window again" "$velmora" -C "$dir" --headless
grep -q "maph30.prd" "$work/err" && fail "window again said: $(cat "$work/err")"
# Another folder's stream, with forecasts for the days no update computes.
awk '{ print (NR <= 201 ? "9.000000\r" : $0) }' "$work/tied.prd" >"$dir/maph30.prd"
# A file size limit makes the write fail, as a full disk would: the window
# shows the recomputed forecasts and keeps the file.
(
  trap '' XFSZ
  ulimit -f 4
  "$velmora" -C "$dir" --headless >"$work/out" 2>"$work/err"
) || fail "window that cannot write the recomputed stream: exit status $?"
grep -qF "(maph30.prd has changed since it was written (copied from elsewhere?)): its forecasts are recomputed, those of days 0 to 200 (which no update computes) as 0" "$work/err" &&
  grep -qxF "$dir/generations: cannot write: File too large (keeping maph30.prd as it was, as a generation; nothing was changed); the recomputed forecasts are shown" "$work/err" ||
  fail "window that cannot write the recomputed stream said: $(cat "$work/err")"
[ "$(head -n 1 "$dir/maph30.prd")" = $'9.000000\r' ] || fail "the window replaced a stream it could not write"
expect_status 0 "update of another folder's stream" "$velmora" update -C "$dir"
[ "$(head -n 201 "$dir/maph30.prd" | sort -u)" = $'0.000000\r' ] || fail "the forecasts of days 0 to 200 were kept"

# --- a stream of another map -------------------------------------------------
# The tie covers the map too. velmora learn writes the folder's map with the
# stream recomputed with it, as one unit: the next command finds them tied.
dir=$(sample map)
"$velmora" update -C "$dir" >/dev/null 2>&1 || fail "map: first update"
cp "$dir/maph30.prd" "$work/h30.prd"
expect_status 0 "learn --horizon 10" "$velmora" learn -C "$dir" --horizon 10
grep -qxF "Recomputed $dir/maph30.prd with it" "$work/out" || fail "learn --horizon 10 printed: $(cat "$work/out")"
cmp -s "$dir/maph30.prd" "$work/h30.prd" && fail "learn --horizon 10 left the old map's forecasts"
cp "$dir/maph30.prd" "$work/h10.prd"
cp "$dir/maphc30.map" "$work/h10.map"
expect_status 0 "update after learn" "$velmora" update -C "$dir"
[ -s "$work/err" ] && fail "update after learn said: $(cat "$work/err")"
expect_status 0 "window start after learn" "$velmora" -C "$dir" --headless
[ -s "$work/err" ] && fail "window start after learn said: $(cat "$work/err")"
cmp -s "$dir/maph30.prd" "$work/h10.prd" || fail "the stream learn wrote was not the one update computes"
# A map learned elsewhere and copied in by hand: the window and every command
# recompute the stream and say why, once.
expect_status 0 "learn -o elsewhere" "$velmora" learn -C "$dir" --horizon 30 -o "$work/h30.map"
grep -q "^Recomputed" "$work/out" && fail "learn into another file recomputed the folder's stream"
cp "$work/h30.map" "$dir/maphc30.map"
map_said="velmora: $dir/maph30.prd was not computed for the pattern map beside it (maphc30.map has changed since it was computed (a map learned, copied in or brought back?)): its forecasts are recomputed"
expect_status 0 "window after a map copied in" "$velmora" -C "$dir" --headless
grep -qxF "$map_said" "$work/err" || fail "window after a map copied in said: $(cat "$work/err")"
cmp -s "$dir/maph30.prd" "$work/h10.prd" && fail "the window kept the old map's forecasts"
expect_status 0 "update after the window" "$velmora" update -C "$dir"
[ -s "$work/err" ] && fail "update after the window said: $(cat "$work/err")"
cp "$work/h10.map" "$dir/maphc30.map"
expect_status 0 "update after a map copied in" "$velmora" update -C "$dir"
[ "$(cat "$work/err")" = "velmora update: ${map_said#velmora: }" ] || fail "update after a map copied in said: $(cat "$work/err")"
# A tie from before the map was in it is the map's: nothing recomputed, the
# next write of the stream adds the map.
sed -i '1s/tie 2$/tie 1/; /^map /d' "$dir/maph30.for"
cp "$work/h30.map" "$dir/maphc30.map"
cp "$dir/maph30.for" "$work/old.for"
expect_status 0 "window on a tie from before the map" "$velmora" -C "$dir" --headless
[ -s "$work/err" ] && fail "window on a tie from before the map said: $(cat "$work/err")"
cmp -s "$dir/maph30.for" "$work/old.for" || fail "the window rewrote a tie from before the map"
expect_status 0 "update of a tie from before the map" "$velmora" update -C "$dir"
[ -s "$work/err" ] && fail "update of a tie from before the map said: $(cat "$work/err")"
grep -q "^map " "$dir/maph30.for" || fail "update did not add the map to the tie: $(cat "$dir/maph30.for")"
# learn where no stream can be computed (no history beside the map): the map
# alone, and why.
mkdir -p "$work/maponly"
expect_status 0 "learn into a folder without a history" "$velmora" learn -C "$dir" -o "$work/maponly/maphc30.map"
grep -qxF "velmora learn: $work/maponly/djia.dat: cannot read: No such file or directory; the map is written alone, without the forecast stream $work/maponly/maph30.prd (velmora update computes it)" "$work/err" ||
  fail "learn into a folder without a history said: $(cat "$work/err")"
[ "$(ls "$work/maponly")" = maphc30.map ] || fail "learn into a folder without a history left: $(ls "$work/maponly")"

# --- help and options --------------------------------------------------------
expect_status 0 "update --help" "$velmora" update --help
grep -q -- "-C" "$work/out" || fail "--help does not explain -C"
expect_status 2 "unknown option" "$velmora" update --bogus
# A folder that is not there is a bad option, found before anything is locked or written.
expect_status 2 "-C a missing folder" "$velmora" update -C "$work/nowhere"
[ "$(head -n 1 "$work/err")" = "velmora update: --directory: $work/nowhere: the folder does not exist" ] || fail "-C a missing folder: $(cat "$work/err")"

# --- bad input: one line on stderr, exit 2, nothing written ------------------
sample_data=$(dirname "$velmora")/share/velmora-sample  # SAMPLE in the expected messages
# bad_input <name> <expected stderr> <edit command run in the folder>
bad_input() {
  local name=$1 want=$2 edit=$3
  local d
  d=$(sample "$name")
  (cd "$d" && eval "$edit")
  local before
  before=$(ls -l --time-style=+%s.%N "$d"; head -c 1000000 "$d"/maph30.prd 2>/dev/null | md5sum)
  expect_status 2 "$name" "$velmora" update -C "$d"
  want=${want//-C DIR;/-C @;}  # the words "-C DIR" of a message stay
  want=${want//DIR/$d}
  want=${want//-C @;/-C DIR;}
  want=${want//SAMPLE/$sample_data}
  [ "$(cat "$work/err")" = "$want" ] || fail "$name: stderr \"$(cat "$work/err")\", expected \"$want\""
  [ -s "$work/out" ] && fail "$name: printed $(cat "$work/out")"
  [ "$(ls -l --time-style=+%s.%N "$d"; head -c 1000000 "$d"/maph30.prd 2>/dev/null | md5sum)" = "$before" ] ||
    fail "$name: the folder changed"
}

bad_input bad_close 'DIR/djia.dat: line 17: "12,5" is not a number' \
  "sed -i '17s/.*/12,5/' djia.dat"
# A missing data file is followed by what to do: where the sample data is.
bad_input no_history 'DIR/djia.dat: cannot read: No such file or directory'$'\n''velmora update: to start with the sample data in your own data folder, run `velmora update --user-data`; to use another folder, name it with -C DIR; the sample data is in SAMPLE' "rm djia.dat"
bad_input history_is_folder 'DIR/djia.dat: cannot read: Is a directory' "rm djia.dat; mkdir djia.dat"
bad_input no_map 'DIR/maphc30.map: cannot read: No such file or directory'$'\n''velmora update: learn a pattern map from the history with `velmora learn -C DIR` (it needs at least 660 closes; djia.dat holds 2528), or copy maphc30.map from the sample (SAMPLE/maphc30.map)' "rm maphc30.map"
bad_input map_text 'DIR/maphc30.map: line 3: "0.1x" is not a number' "sed -i '3s/.*/0.1x/' maphc30.map"
bad_input map_no_marker 'DIR/maphc30.map: the file ends before the end marker 22222' \
  "printf '0\r\n100\r\n' > maphc30.map"
bad_input map_too_long 'DIR/maphc30.map: line 2: "20201" describes more cells than the 20200 of the map' \
  "printf '0\r\n20201\r\n22222\r\n0\r\n30\r\n' > maphc30.map"
bad_input map_focus 'DIR/maphc30.map: line 4: focus "202" is outside 0 to 201' \
  "printf '0\r\n20000\r\n22222\r\n202\r\n30\r\n' > maphc30.map"
bad_input map_flook 'DIR/maphc30.map: line 5: flook "-30" is negative' \
  "printf '0\r\n20000\r\n22222\r\n0\r\n-30\r\n' > maphc30.map"
# A bad stream file says how to get past it: update is the command that rewrites it.
fresh_start='velmora update: deleting DIR/maph30.prd starts the forecast stream afresh; the forecasts of the days before 201, which update does not compute, are then lost'
bad_input prd_text 'DIR/maph30.prd: line 2: "-" is not a number'$'\n'"$fresh_start" \
  "printf '1.000000\r\n-\r\n' > maph30.prd"
bad_input endless_history 'DIR/djia.dat: cannot read: larger than 16 MiB' "rm djia.dat; ln -s /dev/zero djia.dat"
bad_input endless_map 'DIR/maphc30.map: cannot read: larger than 16 MiB' "rm maphc30.map; ln -s /dev/zero maphc30.map"
bad_input endless_prd 'DIR/maph30.prd: cannot read: larger than 16 MiB' "rm maph30.prd; ln -s /dev/zero maph30.prd"

# --- a forecast stream file that cannot be written ---------------------------
# A file size limit makes the write fail half way, as a full disk would.
# The generation the update keeps first finds the history and the map kept
# already (by the update before), so that the stream's write is what fails.
dir=$(sample write_fails)
"$velmora" update -C "$dir" >/dev/null 2>&1 || fail "write failure: the first update failed"
rm "$dir/maph30.for"
printf '1.000000\r\n' >"$dir/maph30.prd"
(
  trap '' XFSZ
  ulimit -f 4
  "$velmora" update -C "$dir" >"$work/out" 2>"$work/err"
)
status=$?
[ "$status" -eq 3 ] || fail "write failure: exit status $status, expected 3"
[ "$(cat "$work/err")" = "$dir/maph30.prd: cannot write: File too large (nothing was changed)" ] || fail "write failure: $(cat "$work/err")"
[ "$(cat "$dir/maph30.prd")" = $'1.000000\r' ] || fail "write failure: the old file changed"
[ "$(ls "$dir" | grep -vx generations | wc -l)" -eq 3 ] || fail "write failure: files left behind: $(ls "$dir")"
[ -s "$work/out" ] && fail "write failure: printed $(cat "$work/out")"

finish "velmora update"
