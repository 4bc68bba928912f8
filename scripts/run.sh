#!/usr/bin/env bash
# Starts the interactive program on a data folder: in a window where there is a
# display; otherwise says so and makes a headless screenshot instead.
set -u
velmora=$1
data=$2
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ] || [ -n "${SDL_VIDEODRIVER:-}" ]; then
  exec "$velmora" -C "$data"
fi
out=${TMPDIR:-/tmp}/velmora-chart.png
echo "No display is available (DISPLAY is not set): making a headless screenshot instead."
"$velmora" -C "$data" --headless --screenshot "$out"
status=$?
if [ $status -eq 0 ]; then
  echo "The chart of the newest day is in $out"
fi
exit $status
