#!/usr/bin/env bash
# The program in a real SDL window under Xvfb, keys typed into it with
# xdotool. A dump of the window (xwd) while it waits for the next key must
# show, pixel for pixel at the window's scale, the screen of the headless run
# of the same keys; and the screen it ends with after x must equal the
# headless run's too. Skipped (status 77) without Xvfb, xdotool
# or xwd.
# Called as: bash window_test.sh <velmora> <source dir> <xwd_compare>
set -u
velmora=$(realpath "$1")
source_dir=$2
xwd_compare=$3
# shellcheck source=../lib.sh
. "$source_dir/tests/lib.sh"
need Xvfb xdotool xwd

sample data >/dev/null
keys="LlL;h"  # moves, then the help screen; Enter closes it, x ends

"$velmora" -C "$work/data" --headless --keys "${keys}\\r" --screenshot "$work/waiting.png" \
  >/dev/null 2>&1

start_xvfb

if ! start_window "$work/window.out" "$velmora" -C "$work/data" --screenshot "$work/window.png"; then
  echo "FAIL: no window appeared" >&2
  cat "$work/window.out" >&2
  exit 1
fi
sleep 0.5  # the start-up draws the first chart
xdotool windowfocus --sync "$window" 2>/dev/null || xdotool windowfocus "$window"
xdotool type --delay 50 "$keys"
xdotool key --delay 50 Return
# The redraw after the help screen, then the wait for a key: dumped until it
# shows (up to 60 s, for a busy machine), then compared once more to say why.
for _ in $(seq 600); do
  xwd -id "$window" -silent >"$work/window.xwd"
  "$xwd_compare" "$work/window.xwd" "$work/waiting.png" >/dev/null 2>&1 && break
  sleep 0.1
done
xdotool type --delay 50 "x"
app_status
if [ "$status" != "1" ]; then
  echo "FAIL: the window run ended with status '${status:-still running}', want 1" >&2
  cat "$work/window.out" >&2
  exit 1
fi

"$velmora" -C "$work/data" --headless --keys "${keys}\\rx" --screenshot "$work/headless.png" \
  >"$work/headless.out" 2>&1
headless_status=$?
if [ "$headless_status" != "1" ]; then
  echo "FAIL: the headless run ended with status $headless_status, want 1" >&2
  exit 1
fi
if ! "$xwd_compare" "$work/window.xwd" "$work/waiting.png"; then
  echo "FAIL: the window shows something else than the headless screen of the same keys" >&2
  exit 1
fi
# Both PNGs come from the same writer: equal pixels give equal bytes.
if ! cmp -s "$work/window.png" "$work/headless.png"; then
  echo "FAIL: the window's screen differs from the headless run of the same keys" >&2
  cp "$work/window.png" "${TMPDIR:-/tmp}/velmora-window-test.png"
  exit 1
fi
echo "PASS: the window and its screen agree with the headless run after keys '$keys' Enter (and x)"
