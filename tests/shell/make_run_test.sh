#!/usr/bin/env bash
# `make run` as a user meets it: quitting with x (the program's status 1) is
# a normal end, any other status is an error make reports. The window runs on
# SDL's dummy video driver (no display needed), the other case with no display
# at all, where make run writes a headless screenshot. The build step is
# skipped (make -o): the program under test is the one already built.
# Called as: bash make_run_test.sh <velmora> <source dir>
set -u
velmora=$(realpath "$1")
source_dir=$(realpath "$2")
build=$(dirname "$velmora")
# shellcheck source=../lib.sh
. "$source_dir/tests/lib.sh"
need make

# run_make <display mode> <RUN_ARGS>: make run; status in $status, output in $work/out.
run_make() {
  local mode=$1 args=$2
  local -a env_args=(-u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER TMPDIR="$work")
  [ "$mode" = window ] && env_args+=(SDL_VIDEODRIVER=dummy)
  env "${env_args[@]}" timeout 120 make -s -C "$source_dir" -o build -o deps run BUILD="$build" \
    RUN_ARGS="$args" >"$work/out" 2>&1
  status=$?
}

# mode | RUN_ARGS | make's status | what make says
while IFS='|' read -r mode args want_status want_text; do
  run_make "$mode" "$args"
  [ "$status" = "$want_status" ] || fail "$mode, RUN_ARGS='$args': status $status, want $want_status: $(cat "$work/out")"
  if [ -n "$want_text" ]; then
    grep -qF -- "$want_text" "$work/out" || fail "$mode, RUN_ARGS='$args': no '$want_text' in: $(cat "$work/out")"
  else
    grep -q "Error" "$work/out" && fail "$mode, RUN_ARGS='$args': make reported an error: $(cat "$work/out")"
  fi
done <<'CASES'
window|--keys LLx|0|
window|--keys x --paper b5|2|run] Error 2
headless|--keys Lx|0|The chart is in
headless|--keys L|0|The chart is in
headless|--paper b5|2|run] Error 2
CASES
[ -s "$work/velmora-chart.png" ] || fail "the headless run left no screenshot in \$TMPDIR"
if git -C "$source_dir" rev-parse --git-dir >/dev/null 2>&1; then
  git -C "$source_dir" diff --quiet -- data || fail "make run changed the sample data"
fi
finish "make run"
