#!/usr/bin/env bash
# Runs every fuzz target of a fuzz build for a set time, each from its seed
# corpus in tests/fuzz/<target>/ (copied, so the seeds in git stay as they are).
set -u
build=$1
seconds=$2
root=$(cd "$(dirname "$0")/.." && pwd)
status=0
for target in "$build"/*_fuzz; do
  [ -x "$target" ] || continue
  name=$(basename "$target")
  work="$build/corpus/$name"
  mkdir -p "$work" "$build/findings/$name"
  if [ -d "$root/tests/fuzz/$name" ]; then cp -n "$root/tests/fuzz/$name"/* "$work"/ 2>/dev/null; fi
  echo "== $name for ${seconds}s"
  if ! "$target" "$work" -max_total_time="$seconds" -print_final_stats=1 \
       -artifact_prefix="$build/findings/$name/" 2>"$build/$name.log"; then
    echo "$name: a crash was found; see $build/findings/$name/ and $build/$name.log"
    status=1
  fi
  grep -E 'stat::number_of_executed_units|Done [0-9]+ runs' "$build/$name.log" | tail -2
done
exit $status
