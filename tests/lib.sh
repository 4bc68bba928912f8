# Shared by the end-to-end test scripts (sourced after `set -u`): a work
# folder removed at exit, failures and skipped parts counted, fresh copies of
# the sample data, a run with its status checked, and for the window tests a
# private X server and the program's window. The sourcing script sets velmora
# and source_dir first. A script that must undo more at exit defines
# cleanup_more before sourcing this file; the program started by start_window
# (app_pid), the X server of start_xvfb (xvfb_pid) and the servers of
# start_server (server_pids) are stopped here, by PID.
#
# A test that cannot run here (a tool missing, root needed) ends with status
# 77, which CTest shows as skipped (SKIP_RETURN_CODE in tests/CMakeLists.txt);
# a test that ran only in part ends the same way once every part that ran has
# passed. CI (.ci/run) fails on any skip.

work=$(mktemp -d)
# The script's own shell: a background job's forked shell inherits the EXIT
# trap, and a signal that reaches it before it runs its command would end it
# through cleanup, removing the work folder under the running script.
script_pid=$BASHPID
app_pid=""
xvfb_pid=""
server_pids=()
cleanup() {
  [ "$BASHPID" = "$script_pid" ] || return 0
  if declare -F cleanup_more >/dev/null; then cleanup_more; fi
  [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
  local pid
  for pid in "${server_pids[@]}"; do kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null; done
  chmod -R u+w "$work" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

skipped=0
# skip <reason>: the whole test cannot run here; ends it as skipped.
skip() {
  echo "SKIP: $*"
  exit 77
}

# need <tool...>: skips the test unless every tool is installed.
need() {
  local tool
  for tool; do
    command -v "$tool" >/dev/null || skip "$tool is not installed"
  done
}

# skip_part <what>: a part of the test cannot run here; the others go on, and
# the verdict is "skipped" unless something failed.
skip_part() {
  echo "SKIP: $*"
  skipped=$((skipped + 1))
}

# expect_status <status> <name> <command...>: runs the command, keeping its
# stdout in $work/out and its stderr in $work/err; a failure when it ends
# with another status.
expect_status() {
  local want=$1 name=$2
  shift 2
  "$@" >"$work/out" 2>"$work/err"
  local got=$?
  [ "$got" -eq "$want" ] || fail "$name: exit status $got, expected $want; stderr: $(head -c 400 "$work/err")"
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

# finish <what>: the verdict and the exit status (0 passed, 1 failed, 77 some
# part skipped).
finish() {
  if [ "$failures" -ne 0 ]; then
    echo "$failures failure(s)" >&2
    exit 1
  fi
  if [ "$skipped" -ne 0 ]; then
    echo "$1: every check that ran passed; $skipped part(s) skipped"
    exit 77
  fi
  echo "$1: all checks passed"
  exit 0
}

# start_window <out> <command...>: starts the program in the background on
# $DISPLAY, its output in <out>, and waits (up to 30 s) until its window shows;
# sets app_pid and window. Now and then, with several X servers starting at
# once, SDL cannot open a just-started display (the program says "cannot reach
# the display" and ends): that start is repeated, at most three times, so the
# test judges the window rather than the start. The window is found by the
# program's process id (_NET_WM_PID; the command must exec the program, as
# env does), so a window an earlier run has not yet taken down is never taken
# for it. Returns 1 when no window came.
start_window() {
  local out=$1 attempt
  shift
  for attempt in 1 2 3; do
    "$@" >"$out" 2>&1 &
    app_pid=$!
    window=""
    for _ in $(seq 300); do
      window=$(xdotool search --all --onlyvisible --pid "$app_pid" --class velmora 2>/dev/null | head -n1)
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

# app_status: waits (up to 60 s, for a busy machine) for the program that
# start_window started to end; its exit status in $status, or "" (and status
# 1) when it still runs, which cleanup then stops.
app_status() {
  status=""
  for _ in $(seq 600); do
    if ! kill -0 "$app_pid" 2>/dev/null; then
      wait "$app_pid"
      status=$?
      app_pid=""
      return 0
    fi
    sleep 0.1
  done
  return 1
}

# start_xvfb: a private X server on a display number it picks itself
# (-displayfd reports it once the server accepts connections), so there is no
# race with other X servers; sets xvfb_pid and DISPLAY and waits until a client
# gets through. -noreset: the server keeps its state (the pointer's place) and
# takes connections even when its last client has left. A server that does not
# start fails the test at once, with its log on stderr (the script has said
# `need Xvfb` before).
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
    echo "FAIL: Xvfb did not start" >&2
    exit 1
  fi
  export DISPLAY=":$number"
  unset WAYLAND_DISPLAY SDL_VIDEODRIVER
  for _ in $(seq 100); do
    xdotool getmouselocation >/dev/null 2>&1 && break
    sleep 0.1
  done
}

# start_server <name> [cert key]: the test's own HTTP (or, given a certificate
# and key, HTTPS) server on 127.0.0.1 (tests/shell/fetch_server.py), serving
# $work/srv; waits until it takes connections and sets <name>_port.
start_server() {
  local name=$1 port_file="$work/$1.port" port=""
  shift
  mkdir -p "$work/srv"
  python3 "$source_dir/tests/shell/fetch_server.py" "$work/srv" "$port_file" "$@" 2>"$work/$name.log" &
  server_pids+=($!)
  for _ in $(seq 600); do
    port=$(cat "$port_file" 2>/dev/null)
    [ -n "$port" ] && break
    kill -0 "${server_pids[-1]}" 2>/dev/null || break
    sleep 0.1
  done
  [ -n "$port" ] || { cat "$work/$name.log" >&2; echo "FAIL: the $name server did not start" >&2; exit 1; }
  printf -v "${name}_port" %s "$port"
}
