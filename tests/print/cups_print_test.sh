#!/usr/bin/env bash
# Printing through a real CUPS scheduler: the test starts its own cupsd on a
# socket in a private folder (it runs jobs as lp, so this needs root; skipped
# otherwise), makes a queue that prints to /dev/null and keeps its job files,
# prints with --printer cups:test and with the default destination, and checks
# the spooled document: the PDF of the colour page, each screen pixel in its
# print colour under the caption, or with --page dots the page whose ink at
# 360 dpi lies exactly on the screen's lit pixels. A queue that does not
# exist, one that refuses jobs, a scheduler that cannot be reached and one
# that takes the connection but never answers (--printer-timeout) end as every
# printer failure does.
# Called as: bash cups_print_test.sh <velmora> <source dir> <page_ink> <page_colour>
set -u
velmora=$(realpath "$1")
source_dir=$(realpath "$2")
page_ink=$3
page_colour=$4
PATH=$PATH:/usr/sbin  # cupsd and lpadmin

# The scheduler's own folder: lp must reach it, unlike the test's private one.
dir=$(mktemp -d)
cupsd_pid=
silent_pid=
cleanup_more() {
  [ -n "$silent_pid" ] && kill "$silent_pid" 2>/dev/null
  if [ -n "$cupsd_pid" ]; then
    kill "$cupsd_pid" 2>/dev/null
    wait "$cupsd_pid" 2>/dev/null
  fi
  rm -rf "$dir"
}
# shellcheck source=../lib.sh
. "$source_dir/tests/lib.sh"
[ "$(id -u)" -eq 0 ] || skip "the CUPS scheduler test needs root (cupsd runs jobs as lp)"
need cupsd lpadmin lpstat cupsreject pdfinfo pdftoppm pdftotext
# Waits up to $1 seconds for the command after it to succeed, checking often.
wait_until() {
  local deadline=$((SECONDS + $1))
  shift
  until "$@" >/dev/null 2>&1; do
    [ "$SECONDS" -lt "$deadline" ] || return 1
    sleep 0.1
  done
}

# The scheduler's folders, writable by lp as its job processes need.
mkdir -p "$dir"/{root,spool,spool/tmp,cache,state,log,home}
chmod 0755 "$dir"
chown -R root:lp "$dir"/{root,spool,cache,state,log}
chmod 0770 "$dir"/{root,spool,spool/tmp,cache,state,log}
cat >"$dir/cupsd.conf" <<EOF
Listen $dir/cups.sock
LogLevel info
Browsing No
WebInterface No
PreserveJobFiles Yes
PreserveJobHistory Yes
DirtyCleanInterval 0
DefaultAuthType None
<Location />
  Order allow,deny
  Allow all
</Location>
<Policy default>
  <Limit All>
    Order deny,allow
  </Limit>
</Policy>
EOF
cat >"$dir/cups-files.conf" <<EOF
User lp
Group lp
SystemGroup root
FileDevice Yes
ServerRoot $dir/root
RequestRoot $dir/spool
TempDir $dir/spool/tmp
CacheDir $dir/cache
StateDir $dir/state
AccessLog $dir/log/access_log
ErrorLog $dir/log/error_log
PageLog $dir/log/page_log
EOF

cupsd -f -c "$dir/cupsd.conf" -s "$dir/cups-files.conf" &
cupsd_pid=$!
# Only this scheduler, and no default queue from the user's own settings.
export CUPS_SERVER=$dir/cups.sock HOME=$dir/home
unset LPDEST PRINTER
scheduler_running() { [ "$(lpstat -r 2>/dev/null)" = "scheduler is running" ]; }
if ! wait_until 60 scheduler_running; then
  echo "FAIL: cupsd did not answer on $CUPS_SERVER; its log:" >&2
  cat "$dir/log/error_log" >&2 2>/dev/null
  exit 1
fi
lpadmin -p test -E -v file:///dev/null 2>"$dir/lpadmin.err" ||
  { echo "FAIL: lpadmin: $(cat "$dir/lpadmin.err")" >&2; exit 1; }

data=$source_dir/data
completed_jobs() { lpstat -W completed -o test 2>/dev/null | wc -l; }

# prints_to_queue <name> <dest> <keys> <page>: a job that completes, its
# document the PDF of the screen's colour or dot page.
prints_to_queue() {
  local name=$1 dest=$2 keys=$3 page=$4
  local before
  before=$(completed_jobs)
  "$velmora" -C "$data" --headless --keys "$keys" --printer "$dest" --page "$page" \
    --screenshot "$dir/$name.png" >"$dir/out" 2>"$dir/err"
  local status=$?
  [ "$status" -eq 0 ] || { fail "$name: exit status $status: $(cat "$dir/err")"; return; }
  wait_until 60 test "$(completed_jobs)" -gt "$before" ||
    { fail "$name: the job did not complete: $(lpstat -W all -o test)"; return; }
  local job document control
  job=$(lpstat -W completed -o test | awk '{ sub(/.*-/, "", $1); print $1 }' | sort -n | tail -1)
  document=$(printf '%s/d%05d-001' "$dir/spool" "$job")
  control=$(printf '%s/c%05d' "$dir/spool" "$job")
  [ -s "$document" ] || { fail "$name: no spooled document $document: $(ls "$dir/spool")"; return; }
  [ "$(head -c 5 "$document")" = "%PDF-" ] || fail "$name: the document is not a PDF"
  # The scheduler writes the job's control file (its attributes) soon after.
  wait_until 30 grep -aq "Velmora Trendwarden" "$control" ||
    fail "$name: the job title is not Velmora Trendwarden"
  [ "$(pdfinfo "$document" | awk '/^Pages:/ { print $2 }')" = 1 ] || fail "$name: not one page"
  if [ "$page" = dots ]; then
    pdftoppm -r 360 -gray -singlefile "$document" "$dir/page" ||
      { fail "$name: pdftoppm failed"; return; }
    "$page_ink" "$dir/page.pgm" "$dir/$name.png" || fail "$name: ink differs from the screen"
    return
  fi
  pdftoppm -r 300 -singlefile "$document" "$dir/page" || { fail "$name: pdftoppm failed"; return; }
  "$page_colour" "$dir/page.ppm" "$dir/$name.png" 300 letter || fail "$name: colours differ from the screen"
  local caption
  caption=$(pdftotext -layout "$document" - | grep -m1 "[[:alnum:]]" | sed 's/^ *//; s/ *$//')
  [ "$caption" = "Velmora Trendwarden — 1989-12-29 — the newest day — accuracy 86 % (no change 80 %, drift 84 %) — data folder: data" ] ||
    fail "$name: caption \"$caption\""
}

prints_to_queue queue cups:test p colour
lpadmin -d test 2>/dev/null || fail "lpadmin -d test"
prints_to_queue default cups Lp dots

# failing <name> <dest> <reason> [env...]: the reason on stderr, and the chart
# goes on (the l after p moves it as l alone does); status 0 when the keys end.
"$velmora" -C "$data" --headless --keys l --screenshot "$dir/day_back.png" >/dev/null 2>&1
failing() {
  local name=$1 dest=$2 reason=$3
  shift 3
  rm -f "$dir/shot.png"
  env "$@" "$velmora" -C "$data" --headless --keys pl --printer "$dest" --screenshot "$dir/shot.png" \
    >"$dir/out" 2>"$dir/err"
  local status=$?
  [ "$status" -eq 0 ] || fail "$name: exit status $status, expected 0"
  [ -s "$dir/out" ] && fail "$name: stdout $(cat "$dir/out")"
  [ "$(wc -l <"$dir/err")" -eq 1 ] && grep -q "^velmora: printer $dest: .*$reason" "$dir/err" ||
    fail "$name: stderr $(cat "$dir/err")"
  cmp -s "$dir/shot.png" "$dir/day_back.png" || fail "$name: the chart did not go on after p"
}
failing "no such queue" cups:nosuch 'no CUPS queue "nosuch"'
failing "no scheduler" cups:test "cannot reach the CUPS scheduler at $dir/nothing.sock (.*); start it (sudo systemctl start cups) or print to a file with --printer pdf:FILE" CUPS_SERVER="$dir/nothing.sock"
cupsreject test
failing "queue rejects jobs" cups:test "job refused"

# A scheduler that takes the connection and never answers: given up after
# --printer-timeout seconds, said as such (timeout 120 only guards the test).
python3 -c '
import socket, sys, time
server = socket.socket()
server.bind(("127.0.0.1", 0))
server.listen(8)
print(server.getsockname()[1], flush=True)
held = []
while True:
    held.append(server.accept()[0])
' >"$dir/silent.port" &
silent_pid=$!
for _ in $(seq 300); do [ -s "$dir/silent.port" ] && break; sleep 0.1; done
port=$(head -n1 "$dir/silent.port")
rm -f "$dir/shot.png"
CUPS_SERVER="127.0.0.1:$port" timeout 120 "$velmora" -C "$data" --headless --keys p --printer cups:test \
  --printer-timeout 2 --screenshot "$dir/shot.png" >"$dir/out" 2>"$dir/err"
status=$?
[ "$status" -eq 0 ] || fail "silent scheduler: exit status $status, expected 0"
[ "$(cat "$dir/err")" = "velmora: printer cups:test: the CUPS scheduler did not answer in 2 s" ] ||
  fail "silent scheduler: stderr $(cat "$dir/err")"
[ -s "$dir/shot.png" ] || fail "silent scheduler: no screenshot"
kill "$silent_pid" 2>/dev/null
wait "$silent_pid" 2>/dev/null
silent_pid=

if [ "$failures" -ne 0 ]; then
  echo "--- cupsd error log ---" >&2
  tail -20 "$dir/log/error_log" >&2
fi
finish "cups print"
