#!/usr/bin/env bash
# The window's title under Xvfb on the sample data: the newest day's date at
# start, the viewed day's date and offset after a key. Skipped (status 77)
# without Xvfb or xdotool.
# Called as: bash window_title_test.sh <velmora> <source dir>
set -u
velmora=$(realpath "$1")
source_dir=$2
# shellcheck source=../lib.sh
. "$source_dir/tests/lib.sh"
need Xvfb xdotool

mkdir -p "$work/data"
cp "$source_dir"/data/djia.dat "$source_dir"/data/djia.dates "$source_dir"/data/maphc30.map \
  "$source_dir"/data/maph30.prd "$work/data/"
chmod u+w "$work"/data/*

start_xvfb

if ! start_window "$work/out" "$velmora" -C "$work/data"; then
  echo "FAIL: no window appeared" >&2
  cat "$work/out" >&2
  exit 1
fi

# wait_title <text>: until the window's title is <text> (up to 60 s, for a busy machine).
wait_title() {
  local title=""
  for _ in $(seq 600); do
    [ -z "$window" ] && window=$(xdotool search --onlyvisible --class velmora 2>/dev/null | head -n1)
    [ -n "$window" ] && title=$(xdotool getwindowname "$window" 2>/dev/null)
    [ "$title" = "$1" ] && return 0
    sleep 0.1
  done
  echo "FAIL: the title is '$title', want '$1'" >&2
  cat "$work/out" >&2
  exit 1
}

xdotool mousemove 0 0  # off the window: the title names the viewed day, not the one under the pointer
wait_title "Velmora Trendwarden — 1989-12-29, the newest day — accuracy 86 % (no change 80 %, drift 84 %)"
xdotool windowfocus --sync "$window" 2>/dev/null || xdotool windowfocus "$window"
xdotool type --delay 50 "LL"
wait_title "Velmora Trendwarden — 1989-10-04, 60 trading days back"
xdotool type --delay 50 "x"
app_status
[ "$status" = 1 ] || { echo "FAIL: the run ended with status '${status:-still running}', want 1" >&2; exit 1; }
echo "PASS: the window's title follows the viewed day"
