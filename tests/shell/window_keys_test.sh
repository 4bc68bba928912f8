#!/usr/bin/env bash
# The window's own answers under a private Xvfb, driven with xdotool: the
# title names the day under the pointer (date, close, forecast); Home, Page
# Down, Left, Right, the wheel, a drag and Page Up leave the screen the
# letter keys l ; L : give; the --keys escapes for those keys do the same
# headless; the window has its icon (_NET_WM_ICON); p and u say in the title
# what they did; a menu start that made the data folder says so there.
# Skipped (status 77) without Xvfb, xdotool or xprop.
# Called as: bash window_keys_test.sh <velmora> <source dir>
set -u
velmora=$(realpath "$1")
source_dir=$2
spy_pid=""
cleanup_more() {
  [ -n "$spy_pid" ] && kill "$spy_pid" 2>/dev/null
}
# shellcheck source=../lib.sh
. "$source_dir/tests/lib.sh"
need Xvfb xdotool xprop

dash=$'\u2014'
data=$(sample data)
cp "$source_dir/data/djia.dates" "$data/"
mkdir -p "$work/run" "$work/headless"

# --- headless: each escape does what its letter keys do -----------------------
# screen_of <folder to run in> <keys>: the screenshot's path after the keys.
screen_of() {
  local out
  out="$work/headless/$(printf '%s' "$2" | md5sum | cut -c1-12).png"
  (cd "$1" && "$velmora" -C "$data" --headless --keys "$2" --screenshot "$out" >/dev/null 2>&1)
  echo "$out"
}
home_letters=$(printf 'L%.0s' $(seq 75))  # L stops at the oldest day the chart shows: 2527 - 301
while read -r escapes letters; do
  cmp -s "$(screen_of "$work/headless" "$escapes")" "$(screen_of "$work/headless" "$letters")" ||
    fail "--keys '$escapes' shows another screen than '$letters'"
done <<CASES
\\{Left} l
LL\\{Right} LL;
\\{PageUp} L
LLL\\{PageDown} LLL:
LL\\{End} LLt
\\{Home} $home_letters
\\{Home}\\{PageUp}\\{Left} $home_letters
CASES
"$velmora" -C "$data" --headless --keys '\{Up}' >"$work/bad.out" 2>&1
[ $? = 2 ] && grep -q "unknown key name" "$work/bad.out" || fail "--keys '\\{Up}': $(cat "$work/bad.out")"

# --- the window ---------------------------------------------------------------
start_xvfb
# Off where the windows open: a window that opens under the pointer names
# the day under it.
xdotool mousemove 0 0

# spy_titles: from now on every title the window takes is logged (a notice
# lasts only seconds, and a busy machine may not look in time).
spy_titles() {
  [ -n "$spy_pid" ] && kill "$spy_pid" 2>/dev/null
  xprop -spy -id "$window" _NET_WM_NAME >"$work/titles.log" 2>/dev/null &
  spy_pid=$!
}

# wait_title <text> [prefix]: until the window's title is or was <text> (or
# begins with it), up to 60 s for a busy machine.
wait_title() {
  local title="" quoted="\"$1"
  [ "${2:-}" = prefix ] || quoted="$quoted\""
  for _ in $(seq 600); do
    grep -qF -- "= $quoted" "$work/titles.log" 2>/dev/null && return 0
    title=$(xdotool getwindowname "$window" 2>/dev/null)
    if [ "${2:-}" = prefix ]; then [[ "$title" == "$1"* ]] && return 0; else [ "$title" = "$1" ] && return 0; fi
    sleep 0.1
  done
  fail "the title is '$title', want '$1'${2:+...}"
  return 1
}

# wait_title_now <text>: until the window's title is <text> now.
wait_title_now() {
  local title=""
  for _ in $(seq 600); do
    title=$(xdotool getwindowname "$window" 2>/dev/null)
    [ "$title" = "$1" ] && return 0
    sleep 0.1
  done
  fail "the title is '$title', want '$1'"
}

# quit_status: waits (up to 60 s) for the program to end after x; its status in $status.
quit_status() {
  app_status || { kill "$app_pid" 2>/dev/null; wait "$app_pid"; app_pid=""; }  # hung: stopped here
  # The server takes the window down when it sees the program gone: until
  # then a search for the next program's window would find this one.
  for _ in $(seq 300); do
    [ -z "$(xdotool search --onlyvisible --class velmora 2>/dev/null)" ] && break
    sleep 0.1
  done
}

# The window starts from the folder the printer file PRN goes to.
cd "$work/run" || exit 1
if ! start_window "$work/window.out" "$velmora" -C "$data" --screenshot "$work/window.png"; then
  echo "FAIL: no window appeared" >&2
  cat "$work/window.out" >&2
  exit 1
fi
spy_titles
wait_title_now "Velmora Trendwarden $dash 1989-12-29, the newest day $dash accuracy 86 % (no change 80 %, drift 84 %)"

xprop -id "$window" _NET_WM_ICON >"$work/icon.txt" 2>&1
grep -q 'Icon (64 x 64)' "$work/icon.txt" ||
  fail "the window has no 64x64 icon: $(head -c 200 "$work/icon.txt")"

# The window's scale: screen pixel (x, y) is at window pixel (x, y) * scale.
eval "$(xdotool getwindowgeometry --shell "$window")"
scale=$((WIDTH / 640))
[ "$scale" -ge 1 ] || { echo "FAIL: window width $WIDTH" >&2; exit 1; }
point() { xdotool mousemove --window "$window" $(($1 * scale + scale / 2)) $(($2 * scale + scale / 2)); }

# Screen x 600 is 5 columns left of the viewed day's (610): day 2527 - 5.
point 600 200
day=2522
date=$(sed -n "$((day + 1))p" "$data/djia.dates" | tr -d '\r')
close=$(sed -n "$((day + 1))p" "$data/djia.dat" | tr -d '\r')
forecast=$(sed -n "$((day + 1))p" "$data/maph30.prd" | tr -d '\r')
wait_title_now "$(printf 'Velmora Trendwarden %s %s: close %.2f, forecast %+.2f%%' "$dash" "$date" "$close" "$forecast")"

xdotool windowfocus --sync "$window" 2>/dev/null || xdotool windowfocus "$window"
xdotool key --delay 50 Home Next Next Left Left Left Right
xdotool click --repeat 2 --delay 50 4   # the wheel: two notches up (older),
xdotool click 5                          # one down
point 300 300
xdotool mousedown 1
point 320 300                           # 20 pixels right: 10 days older
xdotool mouseup 1
xdotool key --delay 50 Prior
letters="${home_letters}::lll;ll;llllllllllL"

xdotool type "p"
wait_title "Velmora Trendwarden $dash printed to PRN"
[ -s "$work/run/PRN" ] || fail "p wrote no PRN in the folder the window started in"
xdotool type "u"
wait_title "Velmora Trendwarden $dash forecasts updated, last 400 days accuracy 86 % (no change 80 %, drift 84 %)"
xdotool type "x"
quit_status
[ "$status" = 1 ] || fail "the window run ended with status $status, want 1: $(cat "$work/window.out")"
cmp -s "$work/window.png" "$(screen_of "$work/headless" "${letters}pu")" ||
  fail "the window's keys, wheel and drag left another screen than --keys '${letters}pu'"

# --- a menu start that makes the data folder says so in the title -------------
home="$work/home"
mkdir -p "$home"
xdotool mousemove 0 0
if start_window "$work/menu.out" env HOME="$home" XDG_DATA_HOME= "$velmora" --user-data; then
  spy_titles
  wait_title "Velmora Trendwarden $dash made your data folder $home/.local/share/velmora with the sample data from " prefix
  [ -s "$home/.local/share/velmora/README.md" ] || fail "the new data folder has no README.md"
  wait_title_now "Velmora Trendwarden $dash 1989-12-29, the newest day $dash accuracy 86 % (no change 80 %, drift 84 %)"  # the notice goes after a few seconds
  xdotool windowfocus "$window"
  xdotool type "x"
  quit_status
else
  fail "no window for the menu start: $(cat "$work/menu.out")"
fi
finish "window keys, pointer, icon and notices"
