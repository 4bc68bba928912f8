#!/usr/bin/env bash
# F11 and Alt+Enter in the real window under Xvfb: each switches between the
# window and the full screen, and neither reaches the program as a key. The
# help screen shows it: any key would end it, so after h, F11 and Alt+Enter a
# dump of the window (xwd) must still show the help screen of the headless run
# of h alone. A small window manager (evilwm) carries out the switch, as the
# desktop's does. Skipped (status 77) without Xvfb, evilwm,
# xdotool or xwd.
# Called as: bash fullscreen_test.sh <velmora> <source dir> <xwd_compare>
set -u
velmora=$(realpath "$1")
source_dir=$2
xwd_compare=$3
wm_pid=""
cleanup_more() {
  [ -n "$wm_pid" ] && kill "$wm_pid" 2>/dev/null
}
# shellcheck source=../lib.sh
. "$source_dir/tests/lib.sh"
need Xvfb evilwm xdotool xwd
# Every failure here ends the test: the steps build on each other.
stop() {
  fail "$*"
  [ -f "$work/window.out" ] && cat "$work/window.out" >&2
  exit 1
}

sample data >/dev/null

# The headless runs first: F11's key codes (0, 133) would end the help screen.
"$velmora" -C "$work/data" --headless --keys 'h' --screenshot "$work/help.png" >/dev/null 2>&1
"$velmora" -C "$work/data" --headless --keys 'h\0\x85' --screenshot "$work/f11.png" >/dev/null 2>&1
cmp -s "$work/help.png" "$work/f11.png" && stop "F11's key codes would not show on the help screen"

start_xvfb
evilwm >"$work/wm.log" 2>&1 &
wm_pid=$!
# The window manager is ready once it has announced itself on the root window.
for _ in $(seq 100); do
  xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
  kill -0 "$wm_pid" 2>/dev/null || stop "evilwm did not start: $(cat "$work/wm.log")"
  sleep 0.1
done

start_window "$work/window.out" "$velmora" -C "$work/data" || stop "no window appeared"

# The window's size, waited for until it is `want` (or 5 s pass).
size_becomes() {
  local want=$1 size=""
  for _ in $(seq 50); do
    size=$(xdotool getwindowgeometry "$window" 2>/dev/null | sed -n 's/.*Geometry: //p')
    [ "$size" = "$want" ] && return 0
    sleep 0.1
  done
  echo "window size $size, want $want" >&2
  return 1
}

sleep 0.5  # the start-up draws the first chart
size_becomes 1280x960 || stop "the window did not open at twice the screen's size"
xdotool windowfocus --sync "$window" 2>/dev/null || xdotool windowfocus "$window"
xdotool type --delay 50 h
sleep 0.3
xdotool key --delay 50 F11
size_becomes 1400x1000 || stop "F11 did not fill the screen"
xdotool key --delay 50 alt+Return
size_becomes 1280x960 || stop "Alt+Enter did not return to the window"
xdotool key --delay 50 alt+KP_Enter
size_becomes 1400x1000 || stop "Alt+Enter on the keypad did not fill the screen"
xdotool key --delay 50 F11
size_becomes 1280x960 || stop "F11 did not return to the window"
sleep 0.3
xwd -id "$window" -silent >"$work/window.xwd"
"$xwd_compare" "$work/window.xwd" "$work/help.png" ||
  fail "the window left the help screen: a fullscreen key reached the program"
xdotool type --delay 50 x
app_status
[ "$status" = "1" ] || fail "the window run ended with status '${status:-still running}', want 1"
finish "F11 and Alt+Enter switch the full screen and are not keys of the program"
