#!/usr/bin/env bash
# Runs every benchmark program of a build. Fails when a program fails or a
# benchmark reports an error (Google Benchmark then still exits with 0).
set -u
build=$1
status=0
ran=0
for bench in "$build"/bench/bench_*; do
  [ -x "$bench" ] || continue
  ran=1
  log="$build/$(basename "$bench").log"
  "$bench" 2>&1 | tee "$log"
  if [ "${PIPESTATUS[0]}" -ne 0 ]; then
    echo "$(basename "$bench"): failed" >&2
    status=1
  elif grep -q "ERROR OCCURRED" "$log"; then
    echo "$(basename "$bench"): a benchmark reported an error" >&2
    status=1
  fi
done
if [ $ran -eq 0 ]; then
  echo "no benchmark programs in $build/bench" >&2
  status=1
fi
exit $status
