#!/usr/bin/env bash
# The window follows its folder, under a private Xvfb: another program (velmora
# fetch from a local HTTP server, tests/shell/fetch_server.py on 127.0.0.1)
# adds closes while the window is open; the window reloads them, moves today's
# view to the new newest day and says so in its title, and it goes on taking
# keys; a view elsewhere keeps its date; a change of the dates alone is seen,
# and a history that starts earlier keeps the viewed date; a new pattern map
# is seen and the stream recomputed with it. Where inotify
# cannot watch the folder (the fault shim makes inotify_add_watch fail as at
# the kernel's limit), the window says so once and still follows.
# Skipped (status 77) without Xvfb, xdotool or python3.
# Called as: bash window_follow_test.sh <velmora> <source dir> <fault shim>
set -u
velmora=$(realpath "$1")
source_dir=$2
shim=$(realpath "$3")
# shellcheck source=../lib.sh
. "$source_dir/tests/lib.sh"
need Xvfb xdotool python3

# Nothing may leave the machine, and no proxy may stand between fetch and the server.
unset http_proxy https_proxy HTTP_PROXY HTTPS_PROXY ALL_PROXY all_proxy
export no_proxy=127.0.0.1,localhost NO_PROXY=127.0.0.1,localhost
start_server http
port=$http_port

# fetch_new <folder> <date,close...>: the server's series is the folder's
# last twelve dated closes and the given rows; velmora fetch takes it.
fetch_new() {
  local dir=$1
  shift
  {
    echo "Date,Close"
    paste -d, <(grep -E '^[0-9]{4}-' "$dir/djia.dates") <(tr -d '\r' <"$dir/djia.dat") | tail -n 12
    printf '%s\n' "$@"
  } >"$work/srv/series.csv"
  "$velmora" fetch -C "$dir" --url "http://127.0.0.1:$port/file/series.csv" >"$work/fetch.out" 2>&1 ||
    fail "the fetch of $*: $(cat "$work/fetch.out")"
  fetched_ms=$(date +%s%3N)
}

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

# The sample with one more close (a fetch would take the sample itself for no history).
d=$(sample data)
cp "$source_dir/data/djia.dates" "$d/"
printf 'Date,Close\n1990-01-02,2810.15\n' >"$work/one.csv"
"$velmora" import "$work/one.csv" -o "$d/djia.dat" --append >/dev/null 2>&1 || fail "the first close's import"

start_xvfb
if ! start_window "$work/out" "$velmora" -C "$d"; then
  echo "FAIL: no window appeared" >&2
  cat "$work/out" >&2
  exit 1
fi
xdotool mousemove 0 0  # off the window: the title names the viewed day
wait_title "1990-01-02, the newest day"
fetch_new "$d" 1990-01-03,2809.73 1990-01-04,2796.08 1990-01-05,2773.25
wait_title "Velmora Trendwarden — 3 new closes, newest 1990-01-05"
echo "the title named the new closes $(($(date +%s%3N) - fetched_ms)) ms after the fetch ended"
wait_title "1990-01-05, the newest day"
# Keys go on, and the view elsewhere keeps its day when more closes come.
xdotool windowfocus --sync "$window" 2>/dev/null || xdotool windowfocus "$window"
xdotool type --delay 50 "l"
wait_title "1990-01-04, 1 trading day back"
fetch_new "$d" 1990-01-08,2794.37
wait_title "Velmora Trendwarden — 1 new close, newest 1990-01-08"
wait_title "1990-01-04, 2 trading days back"
# The dates alone change: taken away, the title loses the date; back again
# (as a fetch dating a history without them), it has it again.
mv "$d/djia.dates" "$work/djia.dates"
wait_title "Velmora Trendwarden — the data files changed; reloaded"
wait_title "Velmora Trendwarden — 2 trading days back"
mv "$work/djia.dates" "$d/djia.dates"
wait_title "Velmora Trendwarden — the data files changed; reloaded"
wait_title "Velmora Trendwarden — 1990-01-04, 2 trading days back"
# A history replaced by one with three older closes before its first: the
# viewed date stays, and no close is new.
{
  printf 'Date,Close\n1979-12-27,838.91\n1979-12-28,838.74\n1979-12-31,838.74\n'
  grep -E '^[0-9]{4}-' "$d/djia.dates" | tr -d '\r' | paste -d, - <(tr -d '\r' <"$d/djia.dat")
} >"$work/older.csv"
"$velmora" import "$work/older.csv" -o "$d/djia.dat" >/dev/null 2>&1 || fail "the replacing import"
wait_title "Velmora Trendwarden — the data files changed; reloaded"
wait_title "Velmora Trendwarden — 1990-01-04, 2 trading days back"
# Another pattern map put in place: the stream is recomputed with it, and why is said.
"$velmora" learn -C "$d" --horizon 10 -o "$work/h10.map" >/dev/null 2>&1 || fail "the map to put in place"
mv "$work/h10.map" "$d/maphc30.map"
wait_title "Velmora Trendwarden — the data files changed; reloaded"
wait_title "Velmora Trendwarden — 1990-01-04, 2 trading days back"
grep -qF "velmora: $d/maph30.prd was not computed for the pattern map beside it" "$work/out" ||
  fail "a new map: the window said $(cat "$work/out")"
xdotool type --delay 50 "x"
app_status
[ "$status" = 1 ] || fail "the run ended with status '${status:-still running}', want 1"
grep -q "cannot watch" "$work/out" && fail "inotify was not used: $(cat "$work/out")"

# inotify at its limit: said once, and the window looks at the files instead.
# (Under the sanitizer build the shim comes first; the sanitizer must not mind.)
if ! start_window "$work/out" env LD_PRELOAD="$shim" VELMORA_FAULTS="inotify::ENOSPC" \
  ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}verify_asan_link_order=0" "$velmora" -C "$d"; then
  echo "FAIL: no window appeared with inotify failing" >&2
  cat "$work/out" >&2
  exit 1
fi
wait_title "1990-01-08, the newest day"
fetch_new "$d" 1990-01-09,2745.53
wait_title "Velmora Trendwarden — 1 new close, newest 1990-01-09"
xdotool windowfocus --sync "$window" 2>/dev/null || xdotool windowfocus "$window"
xdotool type --delay 50 "x"
app_status
[ "$status" = 1 ] || fail "the run without inotify ended with status '${status:-still running}', want 1"
[ "$(grep -c "^velmora: cannot watch $d for changes: the user's inotify watches are all taken (sysctl fs.inotify.max_user_watches); the window looks at its files every 40 ms instead$" "$work/out")" = 1 ] ||
  fail "the fallback was not said once: $(cat "$work/out")"
finish "the window follows its folder"
