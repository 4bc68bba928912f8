#!/usr/bin/env bash
# What a careless user or an attacker tries, run on the built program over
# copies of the sample data: odd paths behind the writers, endless inputs for
# the readers, text-editor habits, stop signals, two writers at once, and the
# small option and output checks.
# Called as: bash hardening_test.sh <velmora> <source dir>
set -u
velmora=$(realpath "$1")
source_dir=$2
# shellcheck source=../lib.sh
. "$source_dir/tests/lib.sh"
chmod 0755 "$work"  # an ordinary user must reach the folders below

# As an ordinary user when run as root, so that file permissions bind.
as_user() {
  if [ "$(id -u)" -eq 0 ]; then
    setpriv --reuid=65534 --regid=65534 --clear-groups -- "$@"
  else
    "$@"
  fi
}

printf 'Date,Close\n2024-01-02,100.5\n2024-01-03,101\n' >"$work/p.csv"
closes=$'100.5\r\n101\r'  # as $(...) gives it back: the last line feed dropped

# --- writers: what stands at the output path --------------------------------
# A link is followed and its target replaced; the link stays.
d=$(sample link)
mkdir "$d/real"
mv "$d/maph30.prd" "$d/real/stream.prd"
ln -s real/stream.prd "$d/maph30.prd"
ln -s real/history.dat "$d/imported.dat"  # dangling: the target is created
expect_status 0 "update through a link" "$velmora" update -C "$d"
[ -L "$d/maph30.prd" ] || fail "update replaced the link by a file"
[ "$(wc -l <"$d/real/stream.prd")" -eq "$(wc -l <"$d/djia.dat")" ] || fail "update did not write the link's target"
expect_status 0 "import through a dangling link" "$velmora" import "$work/p.csv" -o "$d/imported.dat"
[ -L "$d/imported.dat" ] && [ "$(cat "$d/real/history.dat")" = "$closes" ] || fail "import through a dangling link"
[ -z "$(find "$d" -name '*.tmp*')" ] || fail "temporary files left: $(find "$d" -name '*.tmp*')"

# What is not a regular file is written into, never replaced.
mkfifo "$work/fifo"
timeout 60 cat "$work/fifo" >"$work/fifo.out" &
expect_status 0 "import into a FIFO" "$velmora" import "$work/p.csv" -o "$work/fifo"
wait $!
[ -p "$work/fifo" ] && [ "$(cat "$work/fifo.out")" = "$closes" ] || fail "import into a FIFO"
"$velmora" import "$work/p.csv" -o /dev/stdout 2>"$work/err" | head -n 2 >"$work/piped"
[ "$(cat "$work/piped")" = "$closes" ] || fail "import -o /dev/stdout into a pipe: $(cat "$work/piped" "$work/err")"
printf 'kept\n' >"$work/appended"
"$velmora" import "$work/p.csv" -o /dev/stdout >>"$work/appended" 2>"$work/err" ||
  fail "import -o /dev/stdout: $(cat "$work/err")"
[ "$(head -n 3 "$work/appended")" = "kept"$'\n'"$closes" ] || fail "import -o /dev/stdout >> file: $(cat "$work/appended")"
[ -e /dev/stdout.dates ] && { rm -f /dev/stdout.dates; fail "import -o /dev/stdout into a file wrote /dev/stdout.dates"; }
if mknod "$work/null" c 1 3 2>/dev/null; then  # a private /dev/null
  expect_status 0 "learn into a device" "$velmora" learn -C "$(sample learn_dev)" -o "$work/null"
  [ -c "$work/null" ] || fail "learn replaced the device node by a file"
else
  skip_part "a device node (mknod needs root)"
fi

# A file the user may not write is refused and kept, though its folder is open.
d=$(sample unwritable)
chmod 0777 "$d"
chmod 0444 "$d/maph30.prd"
cp "$d/maph30.prd" "$work/old.prd"
cp "$work/p.csv" "$d/p.csv"
printf 'old\n' >"$d/old.dat"
chmod 0444 "$d/old.dat"
expect_status 3 "update of a read-only stream file" as_user "$velmora" update -C "$d"
grep -qx "$d/maph30.prd: cannot write: Permission denied (nothing was changed)" "$work/err" || fail "update said: $(cat "$work/err")"
cmp -s "$d/maph30.prd" "$work/old.prd" || fail "update replaced a read-only stream file"
expect_status 3 "import over a read-only file" as_user "$velmora" import "$d/p.csv" -o "$d/old.dat"
[ "$(cat "$d/old.dat")" = "old" ] || fail "import replaced a read-only file"
[ "$(ls "$d" | wc -l)" -eq 5 ] || fail "files left behind: $(ls "$d")"

# --- readers: endless inputs stop at the limit, pipes still read -------------
d=$(sample endless)
ln -sf /dev/zero "$d/djia.dat"
expect_status 2 "endless djia.dat, interactive" "$velmora" -C "$d" --headless
grep -qx "$d/djia.dat: cannot read: larger than 16 MiB" "$work/err" || fail "endless djia.dat: $(cat "$work/err")"
expect_status 2 "endless CSV" "$velmora" import /dev/zero -o "$d/x.dat"
grep -q "^/dev/zero: .*16 MiB" "$work/err" || fail "endless CSV: $(cat "$work/err")"
expect_status 2 "endless printer stream" "$velmora" print-preview /dev/zero -o "$d/x.png"
grep -q "/dev/zero: .*16 MiB" "$work/err" || fail "endless printer stream: $(cat "$work/err")"
[ ! -e "$d/x.dat" ] && [ ! -e "$d/x.png" ] || fail "a refused input left a file"
expect_status 0 "CSV from a pipe" "$velmora" import <(cat "$work/p.csv") -o "$d/piped.dat"
[ "$(cat "$d/piped.dat")" = "$closes" ] || fail "CSV from a pipe: $(cat "$d/piped.dat")"

# --- text-editor habits: a byte-order mark, old Mac line ends ----------------
d=$(sample editors)
"$velmora" update -C "$d" >"$work/plain.out" 2>&1 || fail "update of the sample"
cp "$d/maph30.prd" "$work/plain.prd"
{ printf '\xEF\xBB\xBF'; sed 's/\r$//' "$source_dir/data/djia.dat" | tr '\n' '\r'; } >"$d/djia.dat"  # CR alone
{ printf '\xEF\xBB\xBF'; cat "$source_dir/data/maphc30.map"; } >"$d/maphc30.map"
expect_status 0 "BOM and CR line ends" "$velmora" update -C "$d"
cmp -s "$d/maph30.prd" "$work/plain.prd" && cmp -s "$work/out" "$work/plain.out" ||
  fail "a BOM and CR line ends read differently: $(cat "$work/out" "$work/err")"

# --- stop signals -------------------------------------------------------------
# (A script starts its background jobs with SIGINT ignored, and the program
# keeps an ignored signal ignored: env gives the runs below SIGINT back.)
# SIGINT or SIGTERM at any moment of update, learn and print-preview: the file
# is old or new, whole, and no temporary file is left (a kill -9 is
# killed_test's business).
d=$(sample signals)
awk '{ print } END { for (i = NR; i < 6000; ++i) printf "%.2f\r\n", 3000 + 400 * sin(i / 37) }' \
  "$source_dir/data/djia.dat" >"$d/djia.dat"
cp "$d/maph30.prd" "$work/sig_old.prd"
"$velmora" update -C "$d" >/dev/null 2>&1 || fail "uninterrupted update"
cp "$d/maph30.prd" "$work/sig_new.prd"
cp "$d/maphc30.map" "$work/sig_old.map"
# learn writes the map and the stream recomputed with it: its new stream.
cp -r "$d" "$work/sig_learn"
cp "$work/sig_old.prd" "$work/sig_learn/maph30.prd"
"$velmora" learn -C "$work/sig_learn" --all >/dev/null 2>&1 || fail "uninterrupted learn"
cp "$work/sig_learn/maph30.prd" "$work/sig_learned.prd"
"$velmora" -C "$d" --headless --keys p --printer "$work/sig.prn" >/dev/null 2>&1 || fail "the page to preview"
stop=$((SECONDS + 3))
tries=0 stopped=0
while [ "$SECONDS" -lt "$stop" ] || [ "$tries" -lt 6 ]; do
  cp "$work/sig_old.prd" "$d/maph30.prd"
  case $((tries % 3)) in
    0) command=(update -C "$d") ;;
    1) command=(learn -C "$d" --all) ;;
    2) command=(print-preview "$work/sig.prn" -o "$d/page.png") ;;
  esac
  env --default-signal=INT "$velmora" "${command[@]}" >/dev/null 2>&1 &
  pid=$!
  sleep "0.0$((RANDOM % 10))$((RANDOM % 10))"
  signal=$([ $((RANDOM % 2)) -eq 0 ] && echo INT || echo TERM)
  kill -s "$signal" "$pid" 2>/dev/null
  wait "$pid"
  status=$?
  tries=$((tries + 1))
  case $status in
    0) ;;
    130 | 143) stopped=$((stopped + 1)) ;;
    *) fail "${command[0]} stopped by SIG$signal: exit status $status" ;;
  esac
  leftovers=$(ls "$d" | grep -v -e '^djia.dat$' -e '^maphc30.map$' -e '^maph30.prd$' -e '^maph30.for$' -e '^page.png$' -e '^generations$')
  [ -z "$leftovers" ] || { fail "${command[0]} stopped by SIG$signal left $leftovers"; rm -f "$d"/*.tmp*; }
  cmp -s "$d/maph30.prd" "$work/sig_old.prd" || cmp -s "$d/maph30.prd" "$work/sig_new.prd" ||
    { [ "${command[0]}" = learn ] && cmp -s "$d/maph30.prd" "$work/sig_learned.prd"; } ||
    fail "${command[0]} stopped by SIG$signal: the stream file is neither old nor new"
  cp "$work/sig_old.map" "$d/maphc30.map"
done
echo "stop signals: $tries runs, $stopped stopped part way"

# A headless run ended by a signal writes its screenshot, then ends by the
# signal. The printer command holds the run at p until the gate opens; the
# signal ends the page (printer_gone_test judges that part).
d=$(sample headless_signal)
expect_status 0 "reference screenshot" "$velmora" -C "$d" --headless --keys L --screenshot "$work/ref.png"
for signal in INT TERM; do
  rm -f "$work/printing" "$work/shot.png" "$work/gate"
  mkfifo "$work/gate"
  env --default-signal=INT "$velmora" -C "$d" --headless --keys 'Lpl' --printer "|touch $work/printing; cat >$work/gate" \
    --screenshot "$work/shot.png" >"$work/out" 2>"$work/err" &
  pid=$!
  for _ in $(seq 600); do [ -e "$work/printing" ] && break; sleep 0.05; done
  kill -s "$signal" "$pid"
  timeout 60 cat "$work/gate" >/dev/null  # lets the command end; the run then ends
  wait "$pid"
  status=$?
  want=$([ "$signal" = INT ] && echo 130 || echo 143)
  [ "$status" -eq "$want" ] || fail "headless run, SIG$signal: exit status $status, expected $want; $(cat "$work/err")"
  cmp -s "$work/shot.png" "$work/ref.png" || fail "headless run, SIG$signal: no screenshot of the chart as it stood"
done

# --- two writers at once --------------------------------------------------------
# Updates started while the history grows: whichever writes last read the
# newest history, so the stream always ends as long as the history.
d=$(sample two_writers)
pids=()
for k in 1 2 3 4; do
  { cat "$source_dir/data/djia.dat"; for i in $(seq $((k * 40))); do printf '2700\r\n'; done; } >"$d/djia.new"
  mv "$d/djia.new" "$d/djia.dat"
  "$velmora" update -C "$d" >/dev/null 2>&1 &
  pids+=($!)
done
for pid in "${pids[@]}"; do wait "$pid" || fail "concurrent update: exit status $?"; done
[ "$(wc -l <"$d/maph30.prd")" -eq "$(wc -l <"$d/djia.dat")" ] ||
  fail "concurrent updates: $(wc -l <"$d/maph30.prd") forecasts for $(wc -l <"$d/djia.dat") closes"

# While another program holds the folder's lock, readers go on and a writer waits.
d=$(sample locked)
old_inode=$(stat -c %i "$d/maph30.prd")  # the sample stream is up to date: a write shows as a new file
exec 9<"$d"
flock -x 9
expect_status 1 "a reader under a held lock" timeout 60 "$velmora" -C "$d" --headless --keys lx 9<&-
"$velmora" update -C "$d" >"$work/out" 2>"$work/err" 9<&- &
pid=$!
sleep 0.5
kill -0 "$pid" 2>/dev/null || fail "update did not wait for the lock"
[ "$(stat -c %i "$d/maph30.prd")" = "$old_inode" ] || fail "update wrote while another program held the lock"
flock -u 9
exec 9<&-
wait "$pid" || fail "update after the lock was released: exit status $?; $(cat "$work/err")"
[ "$(stat -c %i "$d/maph30.prd")" != "$old_inode" ] || fail "update did not write after the lock was released"

# --- small ones ---------------------------------------------------------------
d=$(sample small)
"$velmora" update -C "$d" >/dev/full 2>"$work/err"
status=$?
[ "$status" -eq 3 ] && grep -qx "velmora: standard output: cannot write: No space left on device" "$work/err" ||
  fail "update > /dev/full: status $status, $(cat "$work/err")"
expect_status 2 "--screenshot ''" "$velmora" -C "$d" --headless --screenshot ''
grep -qx "velmora: --screenshot: the name is empty" "$work/err" || fail "--screenshot '': $(cat "$work/err")"
expect_status 2 "--printer ''" "$velmora" -C "$d" --headless --printer ''
expect_status 2 "learn --horizon 5801" "$velmora" learn -C "$d" --horizon 5801
expect_status 0 "--directory" "$velmora" --directory "$d" --headless
(cd "$d" && "$velmora" -C '' --headless --keys x >"$work/out" 2>"$work/err")
[ $? -eq 1 ] || fail "-C '' in the interactive program: $(cat "$work/err")"
(cd "$d" && "$velmora" update -C '' >"$work/out" 2>"$work/err") || fail "-C '' in update: $(cat "$work/err")"
expect_status 3 "screenshot into a missing folder" "$velmora" -C "$d" --headless --screenshot "$work/no/x.png"
[ "$(grep -o "no/x.png" "$work/err" | wc -l)" -eq 1 ] || fail "the screenshot error: $(cat "$work/err")"

: >"$d/djia.dat"
expect_status 0 "empty djia.dat" "$velmora" -C "$d" --headless
grep -qx "$d/djia.dat: no close in the file; it is taken as one day whose close is 0" "$work/err" ||
  fail "empty djia.dat: $(cat "$work/err")"
expect_status 2 "learn on an empty djia.dat" "$velmora" learn -C "$d"
grep -qx "velmora learn: $d/djia.dat: no close in the file" "$work/err" || fail "learn: $(cat "$work/err")"

finish hardening
