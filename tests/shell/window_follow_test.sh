#!/usr/bin/env bash
# The window follows its folder, under a private Xvfb: another program (an
# import --append) adds closes while the window is open; the window reloads
# them and its title says so, and it goes on taking keys; a change of the
# dates alone is seen, and a history that starts elsewhere keeps the viewed
# date. Skipped (status 77) without Xvfb or xdotool.
# Called as: bash window_follow_test.sh <velmora> <source dir>
set -u
velmora=$(realpath "$1")
source_dir=$2
# shellcheck source=../lib.sh
. "$source_dir/tests/lib.sh"
need Xvfb xdotool

d=$(sample data)
cp "$source_dir/data/djia.dates" "$d/"
start_xvfb
if ! start_window "$work/out" "$velmora" -C "$d"; then
  echo "FAIL: no window appeared" >&2
  cat "$work/out" >&2
  exit 1
fi
xdotool mousemove 0 0  # off the window: the title names the viewed day

# wait_title <text>: until the window's title holds <text> (up to 60 s, for a busy machine).
wait_title() {
  local title=""
  for _ in $(seq 600); do
    title=$(xdotool getwindowname "$window" 2>/dev/null)
    case $title in *"$1"*) return 0 ;; esac
    sleep 0.1
  done
  fail "the title is '$title', want it to hold '$1'; output: $(cat "$work/out")"
  return 1
}

wait_title "1989-12-29, the newest day"
printf 'Date,Close\n1990-01-02,2810.15\n1990-01-03,2809.73\n1990-01-04,2796.08\n' >"$work/new.csv"
"$velmora" import "$work/new.csv" -o "$d/djia.dat" --append >/dev/null 2>&1 || fail "the other program's import"
wait_title "Velmora Trendwarden — 3 new closes, newest 1990-01-04"
wait_title "1990-01-04, the newest day"
# Keys go on, and the view elsewhere keeps its day when more closes come.
xdotool windowfocus --sync "$window" 2>/dev/null || xdotool windowfocus "$window"
xdotool type --delay 50 "l"
wait_title "1990-01-03, 1 trading day back"
printf 'Date,Close\n1990-01-05,2773.25\n' >"$work/more.csv"
"$velmora" import "$work/more.csv" -o "$d/djia.dat" --append >/dev/null 2>&1 || fail "the second import"
wait_title "Velmora Trendwarden — 1 new close, newest 1990-01-05"
wait_title "1990-01-03, 2 trading days back"
# The dates alone change: taken away, the title loses the date; back again
# (as a fetch dating a history without them), it has it again.
mv "$d/djia.dates" "$work/djia.dates"
wait_title "Velmora Trendwarden — the data files changed; reloaded"
wait_title "Velmora Trendwarden — 2 trading days back"
mv "$work/djia.dates" "$d/djia.dates"
wait_title "Velmora Trendwarden — the data files changed; reloaded"
wait_title "Velmora Trendwarden — 1990-01-03, 2 trading days back"
# A history replaced by one with three older closes before its first: the
# viewed date stays, and no close is new.
{
  printf 'Date,Close\n1979-12-27,838.91\n1979-12-28,838.74\n1979-12-31,838.74\n'
  grep -E '^[0-9]{4}-' "$d/djia.dates" | tr -d '\r' | paste -d, - <(tr -d '\r' <"$d/djia.dat")
} >"$work/older.csv"
"$velmora" import "$work/older.csv" -o "$d/djia.dat" >/dev/null 2>&1 || fail "the replacing import"
wait_title "Velmora Trendwarden — the data files changed; reloaded"
wait_title "Velmora Trendwarden — 1990-01-03, 2 trading days back"
xdotool type --delay 50 "x"
app_status
[ "$status" = 1 ] || fail "the run ended with status '${status:-still running}', want 1"
finish "the window follows its folder"
