#!/usr/bin/env bash
# What a data folder may hold that velmora did not make: a unit's record, a
# generation, a leftover or fetch.log that is a link, a FIFO, another user's
# file, or a record that names files elsewhere. Each row plants one in a
# shared folder (sticky and writable by all, as /tmp), runs a command there
# (bounded in time: a FIFO must never hang it) and checks its status and that
# every file outside the folder is byte for byte as before.
# Called as: bash planted_test.sh <velmora> <source dir>
set -u
velmora=$(realpath "$1")
source_dir=$(realpath "$2")
# shellcheck source=../lib.sh
. "$source_dir/tests/lib.sh"
need sha256sum timeout

# Files outside the data folder a planted file may aim at: a private file and
# a folder of them.
outside=$work/outside
mkdir -p "$outside/private"
echo "secret" >"$outside/secret.txt"
echo "keep me" >"$outside/private/notes.txt"
chmod 600 "$outside/secret.txt"
outside_sums() { (cd "$outside" && find . -type f -o -type l | sort | xargs sha256sum); }
before=$(outside_sums)

shared=$work/shared
mkdir -p "$shared"
chmod 1777 "$shared"
heading="velmora unit: files replaced as one; left behind by a crash, the next velmora command here puts the old files back"

# row <name> <want status> <setup> <command...>: a fresh folder (DIR), the
# setup run in it, then the command with DIR standing for the folder.
row() {
  local name=$1 want=$2 setup=$3
  shift 3
  local dir=$shared/$name
  rm -rf "$dir"
  mkdir -p "$dir"
  cp "$source_dir/data/djia.dat" "$source_dir/data/djia.dates" "$source_dir/data/maphc30.map" "$dir/"
  (cd "$dir" && eval "$setup") || fail "$name: the setup failed"
  local args=() arg
  for arg; do args+=("${arg//DIR/$dir}"); done
  timeout 60 "${args[@]}" >"$work/out" 2>"$work/err"
  local got=$?
  [ "$got" -eq 124 ] && fail "$name: hung"
  [ "$got" -eq "$want" ] || fail "$name: exit status $got, expected $want; stderr: $(head -c 600 "$work/err")"
  [ "$(outside_sums)" = "$before" ] || fail "$name: a file outside the folder changed"
  [ -n "${said:-}" ] && { grep -qF -- "$said" "$work/err" || fail "$name: stderr lacks \"$said\": $(cat "$work/err")"; }
  said=""
}

# A record naming files elsewhere, by an absolute name or ../, moves nothing.
said="which is not where a file of the folder leads"
row "record naming an absolute path" 2 \
  "printf '%s\npid 999999999\nfile $outside/secret.txt $outside/secret.txt.old999999999-0 -\nend\n' '$heading' >velmora.unit" \
  "$velmora" update -C DIR
row "record naming a parent folder's file" 2 \
  "printf '%s\npid 999999999\nfile ../../outside/secret.txt - ../../outside/secret.txt.tmpAAAAAA\nend\n' '$heading' >velmora.unit" \
  "$velmora" backtest -C DIR
# A second name of another form than the writer's.
said="as the second name of"
row "record with a foreign second name" 2 \
  "cp djia.dat mine; printf '%s\npid 999999999\nfile djia.dat mine -\nend\n' '$heading' >velmora.unit" \
  "$velmora" update -C DIR
[ -e "$shared/record with a foreign second name/mine" ] || fail "a foreign second name: the file was moved"
# The record itself a link, a FIFO, or another user's file.
said="is a link"
row "record that is a link" 2 "ln -s '$outside/secret.txt' velmora.unit" "$velmora" update -C DIR
said="is not a regular file"
row "record that is a FIFO" 2 "mkfifo velmora.unit" "$velmora" -C DIR --headless
# A line the writer does not write: status 3, the files as they are.
said="is not a line velmora writes"
row "record with a line of another's" 3 \
  "printf '%s\npid 1\nrm -rf /\nend\n' '$heading' >velmora.unit" "$velmora" update -C DIR
# fetch.log a FIFO or a link: read and written by no command.
row "fetch.log that is a FIFO" 0 "mkfifo fetch.log" "$velmora" update -C DIR
said="is a link"
row "fetch.log that is a link" 2 "ln -s '$outside/secret.txt' fetch.log" "$velmora" fetch -C DIR --last
# generations/ a link: nothing is kept in, or pruned out of, another folder.
said="generations are kept only in a folder velmora made"
row "generations that is a link" 2 "ln -s '$outside/private' generations" "$velmora" learn -C DIR --horizon 20
said="generations are kept only in a folder velmora made"
row "generations that is a file" 2 "echo x >generations" "$velmora" undo -C DIR --list
# Links under generations/: the sweep and the pruning remove the link itself.
row "links under generations" 0 \
  "mkdir generations; ln -s '$outside/private' generations/.keeping-999999999-abcdef;
   ln -s '$outside/private' generations/20000101-000000;
   for i in \$(seq 10 31); do g=generations/200001\$i-000000; mkdir \$g; printf 'command update\nkept djia.dat\n' >\$g/generation.txt; cp djia.dat \$g/; done" \
  "$velmora" learn -C DIR --horizon 20
[ -e "$shared/links under generations/generations/.keeping-999999999-abcdef" ] && fail "the swept link stayed"
[ -e "$shared/links under generations/generations/20000101-000000" ] && fail "the pruned link stayed"
# A generation whose file is a link: undo brings back no file it leads to.
said="is a link"
row "generation with a linked file" 2 \
  "mkdir -p generations/20260101-000000; printf 'command update\nkept djia.dat\n' >generations/20260101-000000/generation.txt;
   ln -s '$outside/secret.txt' generations/20260101-000000/djia.dat" \
  "$velmora" undo -C DIR 20260101-000000
# A generation that names as absent a file that is not a data file.
said="not a data file"
row "generation naming another file absent" 2 \
  "echo mine >notes.txt; mkdir -p generations/20260101-000000; printf 'command update\nkept djia.dat\nabsent notes.txt\n' >generations/20260101-000000/generation.txt;
   cp djia.dat generations/20260101-000000/" \
  "$velmora" undo -C DIR 20260101-000000
[ -e "$shared/generation naming another file absent/notes.txt" ] || fail "undo removed notes.txt"
# One broken generation blocks neither the list nor undo of the others.
row "a broken generation" 0 \
  "mkdir -p generations/20260101-000000 generations/20260102-000000; : >generations/20260102-000000/generation.txt;
   printf 'command update\nkept djia.dat\n' >generations/20260101-000000/generation.txt; echo 1 >generations/20260101-000000/djia.dat" \
  "$velmora" undo -C DIR
[ "$(cat "$shared/a broken generation/djia.dat")" = 1 ] || fail "a broken generation: the whole one was not brought back"
said="GENERATION is empty"
row "undo of an empty name" 2 "" "$velmora" undo -C DIR ""

# Generations in the order they were made, whatever the clock said: the one
# made last (serial 2) is undone first though its name is older.
row "generations named by a clock stepped back" 0 \
  "mkdir -p generations/20300101-000000 generations/20200101-000000;
   printf 'command update\nserial 1\nkept djia.dat\n' >generations/20300101-000000/generation.txt; echo 1 >generations/20300101-000000/djia.dat;
   printf 'command update\nserial 2\nkept djia.dat\n' >generations/20200101-000000/generation.txt; echo 2 >generations/20200101-000000/djia.dat" \
  "$velmora" undo -C DIR
[ "$(cat "$shared/generations named by a clock stepped back/djia.dat")" = 2 ] ||
  fail "a clock stepped back: undo did not bring back the generation made last"
# A fetch.log grown past the read limit still tells of the last run.
row "fetch.log grown large" 0 \
  "head -c 17000000 /dev/zero | tr '\\0' x >fetch.log; echo >>fetch.log;
   echo '2026-12-10T04:00:00Z 4 http://127.0.0.1:1/x.csv: cannot connect' >>fetch.log" \
  "$velmora" update -C DIR
grep -q "the nightly fetch has failed since 2026-12-10" "$work/err" || fail "fetch.log grown large: no notice: $(cat "$work/err")"
# ... and the next fetch keeps its newest records only, its own added.
big="$shared/fetch.log grown large"
timeout 60 "$velmora" fetch -C "$big" --url http://127.0.0.1:1/x.csv >/dev/null 2>&1
[ "$(grep -c '^2026-12-10T04:00:00Z 4 ' "$big/fetch.log")" = 1 ] && [ "$(wc -l <"$big/fetch.log")" = 2 ] ||
  fail "fetch.log grown large: the fetch's record: $(tail -c 300 "$big/fetch.log")"

# Another user's record, as root: another user may own files in a shared
# folder, and a record of theirs would move root's files.
if [ "$(id -u)" = 0 ] && id nobody >/dev/null 2>&1; then
  said="belongs to another user"
  row "record of another user" 2 \
    "printf '%s\npid 999999999\nfile djia.dat djia.dat.old999999999-0 -\nend\n' '$heading' >velmora.unit;
     echo planted >djia.dat.old999999999-0; chown nobody velmora.unit djia.dat.old999999999-0" \
    "$velmora" update -C DIR
  cmp -s "$shared/record of another user/djia.dat" "$source_dir/data/djia.dat" || fail "another user's record moved djia.dat"
else
  skip_part "another user's record: needs root and the user nobody"
fi

finish "planted files"
