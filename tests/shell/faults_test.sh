#!/usr/bin/env bash
# Faults that must lose nothing, run on the built program over copies of the
# sample data: a forecast stream file that cannot be written (read-only file
# system, full file system: both need root for a small tmpfs, else that part is skipped; a
# read-only folder for other users), a printer that fails part way, and
# extreme values in every file under a session that presses every key.
# Called as: bash faults_test.sh <velmora> <source dir>
set -u
velmora=$(realpath "$1")
source_dir=$2
mounts=()
cleanup_more() {
  for m in "${mounts[@]}"; do umount "$m" 2>/dev/null; done
}
# shellcheck source=../lib.sh
. "$source_dir/tests/lib.sh"
# Every key of the command loop, moving far both ways, the help and description
# screens each closed by Enter, a zero code, keys that do nothing, then x.
all_keys='LLLLLLLLLLLLLLLLLLLLllll;;;;::::::tTuUh\rd\rpPq\0\xe0KlLtLux'

# Checks that the run said nothing of a sanitizer finding.
clean_stderr() {
  if grep -qE 'runtime error|AddressSanitizer|LeakSanitizer' "$work/err"; then
    fail "$1: sanitizer report: $(grep -m3 -E 'runtime error|Sanitizer' "$work/err")"
  fi
}

# A small tmpfs of $2 at $1; false where mounting is not allowed (not root).
small_tmpfs() {
  mkdir -p "$1"
  mount -t tmpfs -o "size=$2" tmpfs "$1" 2>/dev/null || return 1
  mounts+=("$1")
}

# unwritable_stream <name> <folder>: maph30.prd in <folder> cannot be
# replaced; `velmora update` ends with status 3 and the interactive `u` tells
# the user and goes on; the old file stays byte for byte.
unwritable_stream() {
  local name=$1 d=$2
  local old
  old=$(md5sum <"$d/maph30.prd")
  "$velmora" update -C "$d" >"$work/out" 2>"$work/err"
  local status=$?
  [ "$status" -eq 3 ] || fail "$name: update exit status $status, expected 3"
  # Keeping the files as a generation may be what fails first.
  grep -q -e "maph30.prd: cannot write: " -e "/generations.*: cannot write: .*nothing was changed" "$work/err" ||
    fail "$name: update said: $(cat "$work/err")"
  [ "$(md5sum <"$d/maph30.prd")" = "$old" ] || fail "$name: update changed the old file"
  "$velmora" -C "$d" --headless --keys 'ulx' >"$work/out" 2>"$work/err"
  status=$?
  [ "$status" -eq 1 ] || fail "$name: u then x: exit status $status, expected 1 (the program goes on)"
  grep -q -e "maph30.prd: cannot write: .* (nothing was changed)$" -e "/generations.*: cannot write: .*nothing was changed)$" "$work/err" ||
    fail "$name: u said: $(cat "$work/err")"
  [ "$(md5sum <"$d/maph30.prd")" = "$old" ] || fail "$name: u changed the old file"
  [ -z "$(ls -A "$d" | grep -v -e '^djia.dat$' -e '^maphc30.map$' -e '^maph30.prd$' -e '^maph30.for$')" ] ||
    fail "$name: files left behind: $(ls "$d")"
  clean_stderr "$name"
}

# --- the stream file cannot be written --------------------------------------
# A full file system: the history and map stay outside (symlinks), the tmpfs
# holds a short old stream file and has no room for the new one.
full=$work/full
if small_tmpfs "$full" 16k; then
  d=$(sample full_src)
  ln -s "$d/djia.dat" "$full/djia.dat"
  ln -s "$d/maphc30.map" "$full/maphc30.map"
  head -c 10000 "$d/maph30.prd" >"$full/maph30.prd"
  unwritable_stream "full file system" "$full"
else
  skip_part "full file system (mounting a tmpfs needs root)"
fi

# A read-only file system.
ro=$work/ro
if small_tmpfs "$ro" 1m; then
  cp "$source_dir/data/djia.dat" "$source_dir/data/maphc30.map" "$source_dir/data/maph30.prd" "$ro/"
  if mount -o remount,ro "$ro" 2>/dev/null; then
    unwritable_stream "read-only file system" "$ro"
  else
    skip_part "read-only file system (remount refused)"
  fi
else
  skip_part "read-only file system (mounting a tmpfs needs root)"
fi

# A read-only folder: stops everyone but root.
d=$(sample ro_folder)
chmod 0500 "$d"
if [ ! -w "$d" ]; then
  unwritable_stream "read-only folder" "$d"
fi
chmod 0700 "$d"

# --- the printer fails part way ---------------------------------------------
# The print layer ends the program with status 3 and its message; the stream
# file, just rewritten by u, is whole and nothing else is left behind.
d=$(sample update_first)
"$velmora" update -C "$d" >/dev/null 2>&1 || fail "update of the sample data"
cp "$d/maph30.prd" "$work/new.prd"
for dest in '|head -c 1000 >/dev/null' '|exit 0' '/dev/full' "|cat >$work/half.prn; exit 1"; do
  d=$(sample printer)
  "$velmora" -C "$d" --headless --printer "$dest" --keys 'ulpl' --screenshot "$work/shot.png" \
    >"$work/out" 2>"$work/err"
  status=$?
  [ "$status" -eq 3 ] || fail "printer $dest: exit status $status, expected 3"
  grep -qx "printer opening error" "$work/out" || fail "printer $dest: stdout $(cat "$work/out")"
  [ "$(wc -l <"$work/err")" -eq 1 ] || fail "printer $dest: stderr $(cat "$work/err")"
  cmp -s "$d/maph30.prd" "$work/new.prd" || fail "printer $dest: the stream file is not the updated one"
  [ "$(ls "$d" | grep -vx generations | wc -l)" -eq 4 ] || fail "printer $dest: files left behind: $(ls "$d")"  # the three and the stream's tie
  clean_stderr "printer $dest"
done

# --- extreme values in every file -------------------------------------------
# Each value in turn fills a stretch of days of the history, then of the
# stream file, then of the map cells; a session with every key must end by x
# and leave a stream file that the next start reads.
extremes='1e38 -1e38 3.4028235e38 -3.4028235e38 0 -0 1e-45 -1e-45 1e-38 1.17549435e-38'
# 1e39 and texts such as nan are refused by the readers: the run ends at start-up
# with status 2 and a line naming file and value, and writes nothing.
for v in $extremes; do
  for target in history_all history_some prd map map_zero_runs; do
    # A zero in a map cell opens a zero run: that is the file's own syntax, not an extreme value.
    case $target:$v in map*:0 | map*:-0) continue ;; esac
    d=$(sample "x_$target")
    case $target in
      history_all) awk -v v="$v" '{ print v "\r" }' "$source_dir/data/djia.dat" >"$d/djia.dat" ;;
      history_some) awk -v v="$v" '{ if (NR % 7 == 0 || (NR > 2400 && NR % 2)) print v "\r"; else print }' \
                    "$source_dir/data/djia.dat" >"$d/djia.dat" ;;
      prd) awk -v v="$v" '{ print v "\r" }' "$source_dir/data/maph30.prd" >"$d/maph30.prd" ;;
      map) { echo 0; echo 1; awk -v v="$v" 'BEGIN { for (i = 0; i < 19999; ++i) print v }'; echo 22222; echo 0; echo 30; } >"$d/maphc30.map" ;;
      map_zero_runs) awk -v v="$v" '{ sub(/\r$/, "") } done || z { z = 0; print; next }
                       $1 == 22222 { done = 1; print; next } $1 == 0 { z = 1; print; next } { print v }' \
                       "$source_dir/data/maphc30.map" >"$d/maphc30.map" ;;
    esac
    "$velmora" -C "$d" --headless --printer /dev/null --keys "$all_keys" >"$work/out" 2>"$work/err"
    status=$?
    [ "$status" -eq 1 ] || fail "$v in $target: exit status $status, expected 1; $(head -c 300 "$work/err")"
    clean_stderr "$v in $target"
    "$velmora" -C "$d" --headless --keys 'x' >"$work/out" 2>"$work/err"
    [ $? -eq 1 ] || fail "$v in $target: the written stream file does not load: $(cat "$work/err")"
  done
done
for v in 1e39 -1e39 nan inf; do
  d=$(sample refused)
  sed -i "5s/.*/$v\r/" "$d/djia.dat"
  "$velmora" -C "$d" --headless --keys "$all_keys" >"$work/out" 2>"$work/err"
  status=$?
  [ "$status" -eq 2 ] || fail "$v in djia.dat: exit status $status, expected 2"
  grep -q "djia.dat: line 5: \"$v\"" "$work/err" || fail "$v in djia.dat: $(cat "$work/err")"
  clean_stderr "$v refused"
done

finish faults
