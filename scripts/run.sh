#!/usr/bin/env bash
# Starts the interactive program on a data folder: in a window where there is a
# display; otherwise says so and makes a headless screenshot instead. Further
# arguments go to the program (make run RUN_ARGS="..."). Quitting with x
# (status 1) is the program's normal end, so it ends this script with 0; any
# other status is passed on.
set -u
velmora=$1
data=$2
shift 2
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ] || [ -n "${SDL_VIDEODRIVER:-}" ]; then
  "$velmora" -C "$data" "$@"
  status=$?
  [ $status -eq 1 ] && exit 0
  exit $status
fi
out=${TMPDIR:-/tmp}/velmora-chart.png
echo "No display is available (DISPLAY is not set): making a headless screenshot instead."
"$velmora" -C "$data" --headless --screenshot "$out" "$@"
status=$?
[ $status -eq 1 ] && status=0  # the keys given ended with x
if [ $status -eq 0 ]; then
  echo "The chart is in $out"
fi
exit $status
