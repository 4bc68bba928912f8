#!/usr/bin/env bash
# Generations and velmora undo end to end: each command that changes the data
# files keeps them first; undo brings the newest (or a named one) back as one
# unit and keeps what it replaces, so an undo can be undone; refusals change
# nothing; the oldest beyond what is kept are pruned.
# Called as: bash undo_test.sh <velmora> <source dir>
set -u
velmora=$(realpath "$1")
source_dir=$2
# shellcheck source=../lib.sh
. "$source_dir/tests/lib.sh"

sums() { (cd "$1" && md5sum -- djia.dat djia.dates maphc30.map maph30.prd 2>/dev/null); }
d=$(sample undo)
cp "$source_dir/data/djia.dates" "$d/"

# Nothing kept yet: status 2, saying so.
expect_status 2 "no generation" "$velmora" undo -C "$d"
grep -qx "velmora undo: $d/generations: no generation is kept there: nothing to undo .*" "$work/err" ||
  fail "no generation: said $(cat "$work/err")"
[ -e "$d/generations" ] && fail "no generation: made generations/"

# update, learn and the window's u each keep the files as they were (learn
# writes the stream with its map: u has something to change once another map
# is put in by hand).
sums "$d" >"$work/sample.sums"
expect_status 0 "update" "$velmora" update -C "$d"
sums "$d" >"$work/updated.sums"
expect_status 0 "learn" "$velmora" learn -C "$d" --horizon 20
"$velmora" learn -C "$d" --horizon 10 -o "$work/h10.map" >/dev/null 2>&1 || fail "a map to put in by hand"
cp "$work/h10.map" "$d/maphc30.map"
sums "$d" >"$work/learned.sums"
expect_status 1 "u" "$velmora" -C "$d" --headless --keys 'ux'
expect_status 0 "list" "$velmora" undo -C "$d" --list
[ "$(head -n 1 "$work/out" | tr -s ' ')" = "GENERATION KEPT BEFORE CLOSES FIRST LAST" ] || fail "list header: $(head -n 1 "$work/out")"
[ "$(tail -n +2 "$work/out" | awk '{print $5 "|" $6 "|" $7 "|" $8}' | tr '\n' ' ')" = \
  "update|2528|1980-01-02|1989-12-29 learn|2528|1980-01-02|1989-12-29 window|2528|1980-01-02|1989-12-29 " ] ||
  fail "list: $(cat "$work/out")"
first=$(sed -n 2p "$work/out" | cut -d' ' -f1)

# The newest back: the files as u found them; the state it replaced is kept.
sums "$d" >"$work/before_undo.sums"
expect_status 0 "undo" "$velmora" undo -C "$d"
[ "$(sums "$d")" = "$(cat "$work/learned.sums")" ] || fail "undo: not the files before u"
grep -q "^Brought back generation [0-9-]*, the files as they were before the window's update on .*: 2528 closes, 1980-01-02 to 1989-12-29$" "$work/out" ||
  fail "undo said: $(cat "$work/out")"
# Undoing the undo.
expect_status 0 "undo of the undo" "$velmora" undo -C "$d"
[ "$(sums "$d")" = "$(cat "$work/before_undo.sums")" ] || fail "undo of the undo: not the files before it"
# A named generation: the sample as it came, the map before learn included.
expect_status 0 "undo of a named one" "$velmora" undo -C "$d" "$first"
[ "$(sums "$d")" = "$(cat "$work/sample.sums")" ] || fail "undo $first: not the sample"

# Refusals change nothing.
sums "$d" >"$work/now.sums"
names=$(ls "$d/generations")
expect_status 2 "an unknown name" "$velmora" undo -C "$d" 19991231-000000
grep -qx "velmora undo: $d/generations/19991231-000000: is not a generation; \`velmora undo -C $d --list\` shows them" "$work/err" ||
  fail "an unknown name: said $(cat "$work/err")"
expect_status 2 "--list with a name" "$velmora" undo -C "$d" --list "$first"
[ "$(sums "$d")" = "$(cat "$work/now.sums")" ] && [ "$(ls "$d/generations")" = "$names" ] || fail "a refusal changed files"

# A generation records files the folder did not have: undo removes them again.
e="$work/fresh"
mkdir "$e"
printf 'Date,Close\n2020-01-02,100\n2020-01-03,101\n' >"$work/two.csv"
expect_status 0 "first import" "$velmora" import "$work/two.csv" -o "$e/djia.dat"
cp "$source_dir/data/maphc30.map" "$e/"
expect_status 0 "import --replace" "$velmora" import "$work/two.csv" -o "$e/djia.dat" --replace
expect_status 0 "undo of the second import" "$velmora" undo -C "$e"
[ -e "$e/maph30.prd" ] && fail "undo kept a stream the folder did not have"
[ -s "$e/djia.dat" ] && [ -s "$e/djia.dates" ] || fail "undo of the second import: $(ls "$e")"

# Pruning: beside 25 generations of 2020, one more leaves the newest 20.
p=$(sample prune)
mkdir "$p/generations"
for i in $(seq 10 34); do
  mkdir "$p/generations/20200101-0000$i"
  printf 'command update\nabsent djia.dat\n' >"$p/generations/20200101-0000$i/generation.txt"
done
[ "$(ls "$p/generations" | wc -l)" -eq 25 ] || fail "prune: $(ls "$p/generations" | wc -l) made"
expect_status 0 "update beside old generations" "$velmora" update -C "$p"
[ "$(ls "$p/generations" | wc -l)" -eq 20 ] || fail "prune: $(ls "$p/generations" | wc -l) left"
[ -e "$p/generations/20200101-000010" ] && fail "prune: the oldest stayed"

# What killed writers left is swept by the next writer, under the lock: the
# temporaries of the data files, second names and unfinished generations of
# processes no longer running; another program's file stays.
touch "$p/djia.dat.tmpAb12Cd" "$p/maph30.prd.tmpXyZ123" "$p/djia.dat.old999999999-0" "$p/notes.tmpAb12Cd" \
  "$p/djia.dat.old$$-0"
mkdir "$p/generations/.keeping-999999999-abcdef"
expect_status 0 "update after killed writers" "$velmora" update -C "$p"
[ "$(ls -A "$p" | tr '\n' ' ')" = "djia.dat djia.dat.old$$-0 generations maph30.for maph30.prd maphc30.map notes.tmpAb12Cd " ] ||
  fail "sweep: $(ls -A "$p")"
[ -e "$p/generations/.keeping-999999999-abcdef" ] && fail "sweep: an unfinished generation stayed"

# A --user-data fill cut short (the map and the dates there, no history) is
# filled in by the next start; what is there is kept.
home2="$work/home2"
mkdir -p "$home2/.local/share/velmora"
cp "$source_dir/data/djia.dates" "$home2/.local/share/velmora/"
echo "1 0" >"$home2/.local/share/velmora/maphc30.map"
HOME=$home2 XDG_DATA_HOME= "$velmora" learn --user-data >"$work/out" 2>"$work/err"
status=$?
[ "$status" -eq 0 ] && grep -q "filled in what your data folder $home2/.local/share/velmora was missing" "$work/err" &&
  cmp -s "$home2/.local/share/velmora/djia.dat" "$source_dir/data/djia.dat" ||
  fail "a fill cut short: $status $(cat "$work/err")"

# A link planted in a shared folder (sticky, world-writable) by another user
# is not followed: status 2 naming the link, the file it leads to unchanged.
if [ "$(id -u)" -eq 0 ]; then
  shared=$(sample shared)
  chmod 1777 "$shared"
  cp "$source_dir/data/djia.dat" "$work/victim.dat"
  rm "$shared/maph30.prd"
  ln -s "$work/victim.dat" "$shared/maph30.prd"
  chown -h 65534:65534 "$shared/maph30.prd"
  expect_status 2 "a planted link" "$velmora" update -C "$shared"
  grep -q "^$shared/maph30.prd: is a link in a folder others may write to, owned by neither you nor the folder's owner: not followed" "$work/err" ||
    fail "a planted link: said $(cat "$work/err")"
  cmp -s "$work/victim.dat" "$source_dir/data/djia.dat" || fail "a planted link: the file it leads to changed"
  chown -h 0:0 "$shared/maph30.prd"
  expect_status 0 "a link of the folder's owner" "$velmora" update -C "$shared"
  chmod 0755 "$shared"
else
  skip_part "a planted link (making a link of another user needs root)"
fi

finish "velmora undo"
