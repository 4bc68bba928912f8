#!/usr/bin/env bash
# Every crash point of every writer: each writing command (import, fetch,
# learn, update, the window's u, undo) killed after each temporary file is
# synced, after the unit's record is synced and after each rename, and, at
# each of those moments, the folder as a power cut may leave it (every rename
# not yet followed by a sync of its folder lost, in any combination). After
# each, the next start of the window must show and keep exactly the old state
# or the new one (the history, its dates, the map and the stream as an
# uninterrupted run, or none, leaves them, each brought up to date by that
# start), never a stream of another history nor dates of other closes, and
# no unit's record is left.
# Called as: bash crash_points_test.sh <velmora> <source dir> <fault shim>
set -u
velmora=$(realpath "$1")
source_dir=$(realpath "$2")
shim=$(realpath "$3")
# shellcheck source=../lib.sh
. "$source_dir/tests/lib.sh"
need python3
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}verify_asan_link_order=0"
unset http_proxy https_proxy HTTP_PROXY HTTPS_PROXY ALL_PROXY all_proxy
export no_proxy=127.0.0.1,localhost NO_PROXY=127.0.0.1,localhost

# The files of record, as one line.
state() {
  local f
  for f in djia.dat djia.dates maphc30.map maph30.prd; do
    printf '%s:%s ' "$f" "$( (md5sum <"$1/$f" || echo none) 2>/dev/null | cut -c1-12)"
  done
}

# The generations of a folder by what they keep (the bytes of each file, not
# the names, which tell the second they were made): one line each, sorted.
kept() {
  local g
  for g in "$1"/generations/[0-9]*; do
    [ -d "$g" ] || continue
    (cd "$g" && for f in $(ls | grep -vx generation.txt | sort); do printf '%s:%s ' "$f" "$(md5sum <"$f" | cut -c1-12)"; done)
    echo
  done | sort | tr '\n' '|'
}

# next_start <dir>: the window's start, which recomputes a stream of another
# history and writes it.
# A folder without a history (a first fill) cannot start the window: there
# the next command is `undo --list`, whatever it ends with.
next_start() {
  if [ -n "${no_history:-}" ]; then
    "$velmora" undo -C "$1" --list >"$work/next.out" 2>"$work/next.err"
  else
    "$velmora" -C "$1" --headless >"$work/next.out" 2>"$work/next.err" ||
      fail "$label: the next start ended $?: $(cat "$work/next.err")"
  fi
  rm -f "$1"/*.before[0-9]*
}

# run <dir> <command...>: the command with DIR standing for the folder.
run() {
  local dir=$1 arg
  shift
  local args=()
  for arg; do args+=("${arg//DIR/$dir}"); done
  ("${args[@]}") >/dev/null 2>&1  # in a subshell: a kill is no news on stderr
}

# lose <dir> <mask> <pending...>: the renames of the pending lines ("N FROM TO
# EXISTED") chosen by the bits of mask never reached the disk: the new file
# is back under its temporary name and the old one (if any) in its place.
lose() {
  local dir=$1 mask=$2 bit=0 line n from to existed
  shift 2
  local -a chosen=()
  for line; do
    (((mask >> bit) & 1)) && chosen=("$line" "${chosen[@]}")  # the latest first
    bit=$((bit + 1))
  done
  for line in "${chosen[@]}"; do
    read -r n from to existed <<<"$line"
    from=${from/#$crash/$dir}
    to=${to/#$crash/$dir}
    mv "$to" "$from"
    [ "$existed" = 1 ] && mv "$to.before$n" "$to"
  done
}

# crash_table <name> <old folder> <command...>
crash_table() {
  local name=$1 old=$2
  shift 2
  label="$name, uninterrupted"
  rm -rf "$work/ref_old" "$work/ref_new"
  cp -a "$old" "$work/ref_old"
  cp -a "$old" "$work/ref_new"
  next_start "$work/ref_old"
  local want_old want_new
  want_old=$(state "$work/ref_old")
  kept_old=$(kept "$work/ref_old")
  run "$work/ref_new" "$@" || fail "$name: the uninterrupted run failed"
  next_start "$work/ref_new"
  want_new=$(state "$work/ref_new")
  kept_new=$(kept "$work/ref_new")
  local points=0 states=0 rule n status mask
  for rule in "fsync:.tmp:KILLAFTER" "fsync:velmora.unit:KILLAFTER" "rename::KILLAFTER"; do
    for n in $(seq 1 30); do
      crash=$work/crash
      rm -rf "$crash" "$work/renames.log"
      cp -a "$old" "$crash"
      VELMORA_FAULTS="$rule:$n" VELMORA_RENAME_LOG="$work/renames.log" LD_PRELOAD=$shim run "$crash" "$@"
      status=$?
      [ "$status" -eq 137 ] || break  # it ran to its end: no such point left
      points=$((points + 1))
      # The renames no sync of the folder has followed yet.
      local -a pending=()
      local word rest
      while read -r word rest; do
        if [ "$word" = sync ]; then pending=(); else pending+=("$rest"); fi
      done < <(cat "$work/renames.log" 2>/dev/null)
      for ((mask = 0; mask < (1 << ${#pending[@]}); ++mask)); do
        label="$name, killed after ${rule%%:*} $n, lost renames $mask of ${#pending[@]}"
        local d=$work/cut
        rm -rf "$d"
        cp -a "$crash" "$d"
        lose "$d" "$mask" "${pending[@]}"
        next_start "$d"
        [ -e "$d/velmora.unit" ] && fail "$label: the unit's record is left"
        local got
        got=$(state "$d")
        states=$((states + 1))
        if [ "$got" != "$want_old" ] && [ "$got" != "$want_new" ]; then
          fail "$label: neither the old state nor the new one:"$'\n'"  got $got"$'\n'"  old $want_old"$'\n'"  new $want_new"$'\n'"  said $(cat "$work/next.err")"
        fi
        # The generations as that state's: the copies kept whole with the new
        # files, none left for a unit put back.
        local got_kept
        got_kept=$(kept "$d")
        if { [ "$got" = "$want_old" ] && [ "$got_kept" = "$kept_old" ]; } ||
          { [ "$got" = "$want_new" ] && [ "$got_kept" = "$kept_new" ]; }; then :; else
          fail "$label: the generations are not the state's:"$'\n'"  got $got_kept"$'\n'"  old $kept_old"$'\n'"  new $kept_new"
        fi
      done
    done
  done
  [ "$points" -gt 0 ] || fail "$name: no crash point was reached"
  echo "$name: $points crash points, $states states after them"
}

# --- the folders ----------------------------------------------------------------
# The sample, its stream holding forecasts of days 0 to 200 (which no update
# computes, so that a stream of another history shows), tied by an update.
tied=$(sample tied)
awk '{ print "1.500000\r" }' "$source_dir/data/djia.dat" >"$tied/maph30.prd"
cp "$source_dir/data/djia.dates" "$tied/"
"$velmora" update -C "$tied" >/dev/null 2>&1 || fail "the tied folder's update"
[ -f "$tied/maph30.for" ] || fail "no tie after update"
# The same before the tie: the sample as it is installed.
untied=$(sample untied)
cp "$tied/maph30.prd" "$tied/djia.dates" "$untied/"
# The same with a map of the user's own (learned with another horizon).
own=$(sample own)
cp "$tied"/* "$own/" 2>/dev/null
{ "$velmora" learn -C "$own" --horizon 20 && "$velmora" update -C "$own"; } >/dev/null 2>&1 || fail "the own folder's map"
# Closes added by hand since the last update.
added=$(sample added)
cp "$tied"/* "$added/"
printf '2810.15\r\n2809.73\r\n' >>"$added/djia.dat"
# One dated close more than the sample, so that fetch adds to it.
extended=$(sample extended)
cp "$tied"/* "$extended/"
printf 'Date,Close\n1990-01-02,2810.15\n' >"$work/day.csv"
"$velmora" import "$work/day.csv" -o "$extended/djia.dat" --append >/dev/null 2>&1 || fail "the extended folder's import"

# The CSVs: the sample's history with another first close (a history whose
# first forecasts are not the old ones), and one new day.
{
  echo "Date,Close"
  paste -d, <(tr -d '\r' <"$source_dir/data/djia.dates" | grep -v '^#') <(tr -d '\r' <"$source_dir/data/djia.dat") |
    sed '1 s/,.*/,900.00/'
} >"$work/other.csv"
printf 'Date,Close\n1990-01-02,2810.15\n1990-01-03,2809.73\n' >"$work/next.csv"

# A local server for fetch: the last days of the extended history and two new ones.
mkdir -p "$work/srv"
{
  echo "Date,Close"
  paste -d, <(tr -d '\r' <"$source_dir/data/djia.dates" | grep -v '^#') <(tr -d '\r' <"$source_dir/data/djia.dat") | tail -n 12
  printf '1990-01-02,2810.15\n1990-01-03,2809.73\n1990-01-04,2796.08\n'
} >"$work/srv/new.csv"
start_server http
url="http://127.0.0.1:$http_port/file/new.csv"

# --- one table per writer -----------------------------------------------------------
# Over the sample's map, the import learns a map from the new history in the same unit.
crash_table "import of another history, learning the map" "$tied" "$velmora" import "$work/other.csv" -o DIR/djia.dat
cmp -s "$work/ref_new/maphc30.map" "$tied/maphc30.map" && fail "the import over the sample's map learned none"
crash_table "import of another history over the user's map" "$own" "$velmora" import "$work/other.csv" -o DIR/djia.dat
# A first fill: the history, its dates and the stream are new files, which go again.
empty=$(sample empty)
rm "$empty/djia.dat" "$empty/maph30.prd"
no_history=1 crash_table "first import into a folder with only the map" "$empty" "$velmora" import "$work/other.csv" -o DIR/djia.dat
crash_table "import --append into a folder from before the tie" "$untied" \
  "$velmora" import "$work/next.csv" -o DIR/djia.dat --append
crash_table "fetch" "$extended" "$velmora" fetch -C DIR --url "$url"
crash_table "learn with another horizon" "$tied" "$velmora" learn -C DIR --horizon 20
crash_table "update after closes added by hand" "$added" "$velmora" update -C DIR
crash_table "the window's u after closes added by hand" "$added" "$velmora" -C DIR --headless --keys u
# undo brings back the generation an import of another history kept.
imported=$(sample imported)
cp "$tied"/* "$imported/" 2>/dev/null
"$velmora" import "$work/other.csv" -o "$imported/djia.dat" >/dev/null 2>&1 || fail "the imported folder's import"
crash_table "undo of an import" "$imported" "$velmora" undo -C DIR

finish "crash points"
