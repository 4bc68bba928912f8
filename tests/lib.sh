# Shared by the end-to-end test scripts (sourced after `set -u`): a work
# folder removed at exit, failures counted, fresh copies of the sample data.
# The sourcing script sets velmora and source_dir first. A script that must
# undo more at exit defines cleanup_more before sourcing this file.

work=$(mktemp -d)
cleanup() {
  if declare -F cleanup_more >/dev/null; then cleanup_more; fi
  chmod -R u+w "$work" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

# sample <name>: a fresh, writable copy of the sample data in $work/<name>;
# prints the folder.
sample() {
  rm -rf "${work:?}/$1"
  mkdir -p "$work/$1"
  cp "$source_dir/data/djia.dat" "$source_dir/data/maphc30.map" "$work/$1/"
  if [ -f "$source_dir/data/maph30.prd" ]; then cp "$source_dir/data/maph30.prd" "$work/$1/"; fi
  chmod u+w "$work/$1"/*
  echo "$work/$1"
}

# finish <what>: the verdict and the exit status.
finish() {
  if [ "$failures" -ne 0 ]; then
    echo "$failures failure(s)" >&2
    exit 1
  fi
  echo "$1: all checks passed"
  exit 0
}

# start_window <out> <command...>: starts the program in the background on
# $DISPLAY, its output in <out>, and waits (up to 30 s) until its window shows;
# sets app_pid and window. Now and then, with several X servers starting at
# once, SDL cannot open a just-started display (the program says "cannot reach
# the display" and ends): that start is repeated, at most three times, so the
# test judges the window rather than the start. Returns 1 when no window came.
start_window() {
  local out=$1 attempt
  shift
  for attempt in 1 2 3; do
    "$@" >"$out" 2>&1 &
    app_pid=$!
    window=""
    for _ in $(seq 300); do
      window=$(xdotool search --onlyvisible --class velmora 2>/dev/null | head -n1)
      [ -n "$window" ] && return 0
      kill -0 "$app_pid" 2>/dev/null || break
      sleep 0.1
    done
    kill -0 "$app_pid" 2>/dev/null && return 1  # running without a window
    wait "$app_pid" 2>/dev/null
    app_pid=""
    grep -q "cannot reach the display" "$out" || return 1
    echo "note: start $attempt could not reach the display; starting again" >&2
  done
  return 1
}

# start_xvfb: a private X server on a display number it picks itself
# (-displayfd reports it once the server accepts connections), so there is no
# race with other X servers; sets xvfb_pid and DISPLAY and waits until a client
# gets through. -noreset: the server keeps its state (the pointer's place) and
# takes connections even when its last client has left. Returns 1, with the server's log on stderr, when it did not start.
start_xvfb() {
  local number=""
  Xvfb -displayfd 3 -screen 0 1400x1000x24 -nolisten tcp -noreset 3>"$work/displayfd" >"$work/xvfb.log" 2>&1 &
  xvfb_pid=$!
  for _ in $(seq 300); do
    number=$(head -n1 "$work/displayfd" 2>/dev/null | tr -dc 0-9)
    [ -n "$number" ] && break
    kill -0 "$xvfb_pid" 2>/dev/null || break
    sleep 0.1
  done
  if [ -z "$number" ]; then
    cat "$work/xvfb.log" >&2
    return 1
  fi
  export DISPLAY=":$number"
  unset WAYLAND_DISPLAY SDL_VIDEODRIVER
  for _ in $(seq 100); do
    xdotool getmouselocation >/dev/null 2>&1 && break
    sleep 0.1
  done
}
