#!/usr/bin/env bash
# The program killed (SIGKILL) at a random moment of `velmora update` on a
# 6000-day history, and of `velmora learn`: the file on disk must always be
# the old one or the new one, whole, never a mix or empty. Bounded to a few
# seconds per command.
# Called as: bash killed_test.sh <velmora> <source dir>
set -u
velmora=$(realpath "$1")
source_dir=$2
# shellcheck source=../lib.sh
. "$source_dir/tests/lib.sh"
seconds_per_command=${KILLED_TEST_SECONDS:-4}

# 6000 days: the sample history, then a wave around its last close.
mkdir -p "$work/base"
awk '{ print } END { for (i = NR; i < 6000; ++i) printf "%.2f\r\n", 3000 + 400 * sin(i / 37) + (i % 13) }' \
  "$source_dir/data/djia.dat" >"$work/base/djia.dat"
cp "$source_dir/data/maphc30.map" "$work/base/maphc30.map"
printf '1.000000\r\n2.000000\r\n' >"$work/base/maph30.prd"

# The new files, made once without interruption.
mkdir -p "$work/new"
cp "$work/base"/* "$work/new/"
"$velmora" update -C "$work/new" >/dev/null 2>&1 || fail "uninterrupted update"
"$velmora" learn -C "$work/new" -o learned.map >/dev/null 2>&1 || fail "uninterrupted learn"
[ -s "$work/new/maph30.prd" ] && [ -s "$work/new/learned.map" ] || fail "no new files"

# run_killed <label> <file> <old copy> <new copy> <command...>: starts the
# command over and over from the old file, kills it after a random delay of
# up to about one uninterrupted run, and checks the file each time.
run_killed() {
  local label=$1 file=$2 old=$3 new=$4
  shift 4
  local start end run_ms tries=0 olds=0 news=0
  cp "$old" "$file"
  start=$(date +%s%N)
  "$@" >/dev/null 2>&1
  end=$(date +%s%N)
  run_ms=$(((end - start) / 1000000 + 1))
  [ -n "${check_generations:-}" ] && rm -rf "$(dirname "$file")/generations" "$(dirname "$file")/maph30.for"
  local stop=$((SECONDS + seconds_per_command))
  while [ "$SECONDS" -lt "$stop" ] || [ "$tries" -lt 5 ]; do
    cp "$old" "$file"
    "$@" >/dev/null 2>&1 &
    local pid=$!
    local delay_ms=$((RANDOM % (run_ms + run_ms / 4 + 1)))
    sleep "$(printf '0.%03d' "$delay_ms")" 2>/dev/null || sleep "$((delay_ms / 1000))"
    kill -KILL "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
    tries=$((tries + 1))
    if cmp -s "$file" "$old"; then
      olds=$((olds + 1))
    elif cmp -s "$file" "$new"; then
      news=$((news + 1))
    else
      fail "$label: after a kill at ${delay_ms} ms the file is neither old nor new ($(wc -c <"$file") bytes)"
      cp "$file" "$work/broken.$label"
      break
    fi
    rm -f "$file".tmp*  # a kill may leave the temporary file; it is never the real one
    # A generation stays only with the files it came before: none for a run
    # killed before its write (the next command puts a unit cut short back).
    if [ -n "${check_generations:-}" ]; then
      "$velmora" undo -C "$(dirname "$file")" --list >/dev/null 2>&1
      local kept
      kept=$(find "$(dirname "$file")/generations" -mindepth 1 -maxdepth 1 -name '[0-9]*' 2>/dev/null | wc -l)
      if cmp -s "$file" "$old" && [ "$kept" -ne 0 ]; then
        fail "$label: a run killed at ${delay_ms} ms before its write left $kept generation(s)"
      elif ! cmp -s "$file" "$old" && [ "$kept" -ne 1 ]; then
        fail "$label: a run killed at ${delay_ms} ms after its write left $kept generation(s), not 1"
      fi
      rm -rf "$(dirname "$file")/generations" "$(dirname "$file")/maph30.for"
    fi
  done
  echo "$label: $tries kills (run $run_ms ms): $olds old, $news new"
}

mkdir -p "$work/run"
cp "$work/base"/* "$work/run/"
check_generations=1 run_killed update "$work/run/maph30.prd" "$work/base/maph30.prd" "$work/new/maph30.prd" \
  "$velmora" update -C "$work/run"
cp "$work/base/maph30.prd" "$work/run/maph30.prd"
run_killed learn "$work/run/maphc30.map" "$work/base/maphc30.map" "$work/new/learned.map" \
  "$velmora" learn -C "$work/run"

finish "killed runs"
