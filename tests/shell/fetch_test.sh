#!/usr/bin/env bash
# velmora fetch against real servers on this machine only: Python's HTTP
# server on 127.0.0.1 (tests/shell/fetch_server.py) for the sources' layouts
# and their odd answers, the same over TLS with a CA made here by openssl, and
# the systemd units checked by systemd-analyze. After every failure the three
# data files must be byte for byte as they were.
# Called as: bash fetch_test.sh <velmora> <source dir>
set -u
velmora=$(realpath "$1")
source_dir=$(realpath "$2")
build=$(dirname "$velmora")
# shellcheck source=../lib.sh
. "$source_dir/tests/lib.sh"
need python3

# Nothing may leave the machine, and no proxy from the environment may stand
# between the program and the local servers.
unset http_proxy https_proxy HTTP_PROXY HTTPS_PROXY ALL_PROXY all_proxy CURL_CA_BUNDLE SSL_CERT_FILE SSL_CERT_DIR
export no_proxy=127.0.0.1,localhost NO_PROXY=127.0.0.1,localhost

# fetch <folder> <args...>: runs velmora fetch -C <folder>; output in $work/out
# and $work/err, status in $status.
fetch() {
  local dir=$1
  shift
  "$velmora" fetch -C "$dir" "$@" >"$work/out" 2>"$work/err"
  status=$?
}
sums() { (cd "$1" && cat djia.dat djia.dates maph30.prd 2>/dev/null | md5sum); }

# The fixtures: the sample's closes with their dates in FRED's layout, then
# new days after them in Stooq's layout.
mkdir -p "$work/srv"
paste -d, <(head -n 2528 "$source_dir/data/djia.dates") <(tr -d '\r' <"$source_dir/data/djia.dat") >"$work/rows"
{
  echo "observation_date,DJIA"
  tail -n 400 "$work/rows"
  echo "1990-01-01,."
  echo "1990-01-02,2810.15"
  echo "1990-01-03,2809.73"
} >"$work/srv/fred.csv"
stooq_rows() {  # the last <n> days of fred.csv and <rows...> after them
  local n=$1
  shift
  echo "Date,Open,High,Low,Close,Volume"
  grep -v ',\.$' "$work/srv/fred.csv" | tail -n "$n" | awk -F, '{print $1 ",1,2,0," $2 ",100"}'
  local row
  for row in "$@"; do echo "${row%,*},1,2,0,${row#*,},100"; done
}
stooq_rows 12 1990-01-04,2796.08 1990-01-05,2773.25 >"$work/srv/stooq.csv"
stooq_rows 12 >"$work/srv/same.csv"
sed '$s/2809.73/2809.74/' "$work/srv/same.csv" >"$work/srv/disagree.csv"
printf 'Date,Close\n1990-02-01,2590.54\n1990-02-02,2602.70\n' >"$work/srv/later.csv"
{ echo "Date,Close"; tail -n 698 "$work/rows"; tail -n 2 "$work/srv/later.csv"; } >"$work/srv/long.csv"
printf 'Date,Close\n1989-06-01,1.00\n1990-02-01,99999.99\n' >"$work/srv/around.csv"
printf 'Exceeded the daily hits limit' >"$work/srv/limit.csv"
stooq_rows 12 1990-01-25,2677.90 >"$work/srv/gap.csv"
stooq_rows 12 1990-01-04,2796.08 1990-01-05,2773.25 1990-01-08,2794.37 1990-01-09,2745.53 1990-01-29,2675.40 >"$work/srv/gap2.csv"
stooq_rows 12 1990-01-04,2796.08 1990-01-05,2773.25 1990-01-08,279437 >"$work/srv/jump.csv"
# The whole history and a new day, for a history that has lost its dates.
{ cat "$work/srv/fred.csv"; printf '%s\n' 1990-01-04,2796.08 1990-01-05,2773.25 1990-01-08,2794.37; } >"$work/srv/full.csv"

# Answers cut short without a length (served by /close/, ended by closing
# the connection): in a number, after a comma, in the middle of a date.
stooq_rows 12 1990-01-04,2796.08 1990-01-05,2773.25 >"$work/srv/whole.csv"
echo "1990-01-08,1,2,0,2794.37,100" >>"$work/srv/whole.csv"
for cut in "1990-01-08,1,2,0,2794.3|number" "1990-01-08,1,2,0,|comma" "1990-01-0|date"; do
  { cat "$work/srv/stooq.csv"; printf '%s' "${cut%|*}"; } >"$work/srv/cut-${cut#*|}.csv"
done
# The day FRED left empty (1990-01-01), now filled; a close 30 days back
# revised by a cent.
sed 's/^1990-01-02,/1990-01-01,1,2,0,2800.00,100\n&/' "$work/srv/whole.csv" >"$work/srv/filled.csv"
stooq_rows 30 1990-01-04,2796.08 1990-01-05,2773.25 1990-01-08,2794.37 |
  awk -F, -v OFS=, 'NR == 2 { old = $5; $5 = sprintf("%.2f", $5 + 0.01); print $1 "," old "," $5 >"/dev/stderr" } 1' \
    >"$work/srv/revised.csv" 2>"$work/revised-day"

start_server http
base="http://127.0.0.1:$http_port"

# The built-in addresses, and --url that is not http.
for row in "|https://fred.stlouisfed.org/graph/fredgraph.csv?id=DJIA" \
           "--series SP500|https://fred.stlouisfed.org/graph/fredgraph.csv?id=SP500" \
           "--source stooq|https://stooq.com/q/d/l/?s=^dji&i=d" \
           "--source stooq --series ^spx|https://stooq.com/q/d/l/?s=^spx&i=d" \
           "--url http://127.0.0.1:1/x.csv|http://127.0.0.1:1/x.csv"; do
  # shellcheck disable=SC2086
  got=$("$velmora" fetch ${row%%|*} --print-url)
  [ "$got" = "${row#*|}" ] || fail "--print-url ${row%%|*}: $got"
done
fetch "$work" --url file:///etc/passwd
[ "$status" = 2 ] && grep -q "is not an http:// or https:// address" "$work/err" || fail "file URL: $status $(cat "$work/err")"

# The first fetch into a folder holding the sample: the fetched series becomes
# the history, the sample is kept, the stream is computed for the new days.
data=$(sample data)
fetch "$data" --url "$base/file/fred.csv"
[ "$status" = 0 ] || fail "first fetch: status $status: $(cat "$work/err")"
grep -q "^Wrote 402 closes, 1988-06-02 to 1990-01-03, from $base/file/fred.csv to $data/djia.dat (the old files kept as generation [0-9-]*: velmora undo brings them back); newest close 2,809.73; last 400 days accuracy [0-9]* % (no change [0-9]* %\(, drift [0-9]* %\)\{0,1\})$" "$work/out" ||
  fail "first fetch said: $(cat "$work/out")"
cmp -s "$data"/generations/*/djia.dat "$source_dir/data/djia.dat" || fail "first fetch: the sample was not kept as a generation"
[ "$(wc -l <"$data/djia.dat")" = 402 ] && [ "$(wc -l <"$data/maph30.prd")" = 402 ] ||
  fail "first fetch: $(wc -l "$data/djia.dat" "$data/maph30.prd")"
grep -q "^/file/fred.csv velmora/[0-9.]* (Velmora Trendwarden) | gzip" "$work/srv/requests.log" ||
  fail "User-Agent and Accept-Encoding: $(cat "$work/srv/requests.log")"
# Every run is recorded beside the data files: UTC time, status, what came of it.
grep -qx "[0-9]\{4\}-[0-9][0-9]-[0-9][0-9]T[0-9][0-9]:[0-9][0-9]:[0-9][0-9]Z 0 wrote 402 closes, 1988-06-02 to 1990-01-03 as the history; newest close 2,809.73" "$data/fetch.log" ||
  fail "the record of the first fetch: $(cat "$data/fetch.log")"

# An append adds the new days exactly as import --append and update do.
cp -r "$data" "$work/by-import"
cp "$data/djia.dates" "$work/dates-before-append"
fetch "$data" --url "$base/file/stooq.csv"
[ "$status" = 0 ] || fail "append: status $status: $(cat "$work/err")"
grep -q "^Added 2 closes, 1990-01-04 to 1990-01-05; newest close 2,773.25; last 400 days accuracy [0-9]* % (no change [0-9]* %\(, drift [0-9]* %\)\{0,1\})$" "$work/out" ||
  fail "append said: $(cat "$work/out")"
"$velmora" import --append "$work/srv/stooq.csv" -o "$work/by-import/djia.dat" >/dev/null &&
  "$velmora" update -C "$work/by-import" >/dev/null || fail "import --append and update"
for f in djia.dat djia.dates maph30.prd; do
  cmp -s "$data/$f" "$work/by-import/$f" || fail "append: $f differs from import --append and update"
done

# Nothing new: status 0, nothing written; a dry run writes nothing either.
before=$(sums "$data")
stamp=$(stat -c %Y.%i "$data/djia.dat" "$data/maph30.prd")
fetch "$data" --url "$base/gzip/same.csv"
[ "$status" = 0 ] && grep -q "^Nothing new: .* has no close after 1990-01-05" "$work/out" ||
  fail "nothing new: $status $(cat "$work/out" "$work/err")"
[ "$(stat -c %Y.%i "$data/djia.dat" "$data/maph30.prd")" = "$stamp" ] || fail "nothing new rewrote a file"
# A series of monthly closes is no daily series: refused as import refuses it.
{ echo "Date,Close"; for y in 1990 1991; do for m in 01 02 03 04 05 06 07 08 09 10 11 12; do echo "$y-$m-01,2800"; done; done; } >"$work/srv/monthly.csv"
fetch "$data" --url "$base/file/monthly.csv"
[ "$status" = 2 ] && grep -q "monthly.csv: holds monthly closes, not daily ones: .*; the forecaster needs daily closes" "$work/err" ||
  fail "monthly closes: $status $(cat "$work/err")"
[ "$(sums "$data")" = "$before" ] || fail "monthly closes were written"
cp "$work/srv/stooq.csv" "$work/srv/more.csv"
echo "1990-01-08,2794.37,1,1,2794.37,1" >>"$work/srv/more.csv"
fetch "$data" --url "$base/file/more.csv" --dry-run
[ "$status" = 0 ] && [ "$(head -n1 "$work/out")" = "1990-01-08,2794.37" ] || fail "dry run: $status $(cat "$work/out")"
[ "$(sums "$data")" = "$before" ] || fail "the dry run wrote"
# A folder's name reaches the terminal escaped, in the report of a success too.
odd="$work/odd"$'\e[31m'
cp -r "$data" "$odd"
fetch "$odd" --url "$base/file/more.csv" --dry-run
[ "$status" = 0 ] && grep -qF "added to $work/odd\\x1B[31m/djia.dat; nothing written" "$work/out" &&
  ! grep -q $'\e' "$work/out" || fail "an odd folder name: $status $(cat -v "$work/out" "$work/err")"

printf '{"error": "Bad Request", "code": 400}\n' >"$work/srv/answer.json"
# Every failure: its status, a word of its message, and nothing written.
# status|what|message|arguments
while IFS='|' read -r want what says args; do
  [ -n "$want" ] || continue
  # shellcheck disable=SC2086
  fetch "$data" $args
  [ "$status" = "$want" ] || fail "$what: status $status, want $want: $(cat "$work/err")"
  grep -qF -- "$says" "$work/err" || fail "$what said: $(cat "$work/err")"
  [ "$(sums "$data")" = "$before" ] || fail "$what changed the data files"
  [ "$(wc -l <"$work/err")" -le 2 ] || fail "$what: more than one line: $(cat "$work/err")"
  # The record: the status and the first line of what was said.
  [ "$(tail -n1 "$data/fetch.log" | cut -d' ' -f2-)" = "$want $(head -n1 "$work/err" | sed 's/^velmora fetch: //')" ] &&
    tail -n1 "$data/fetch.log" | grep -qF -- "$says" || fail "$what: recorded $(tail -n1 "$data/fetch.log")"
done <<CASES
2|a 404|$base/status/404: answered with HTTP status 404: "Sorry: status 404"|--url $base/status/404
2|a 410|answered with HTTP status 410|--url $base/status/410
2|a 403|answered with HTTP status 403|--url $base/status/403
4|a 408|answered with HTTP status 408|--url $base/status/408
4|a 429|answered with HTTP status 429|--url $base/status/429
4|a 500|answered with HTTP status 500|--url $base/status/500
4|a 503|answered with HTTP status 503|--url $base/status/503
2|a missing file|answered with HTTP status 404|--url $base/file/missing.csv
4|Stooq's daily limit|"Exceeded the daily hits limit" is the source's daily limit of downloads, used up for today; try again tomorrow|--url $base/file/limit.csv
2|an HTML page|"<!DOCTYPE html>" is the start of an HTML page, not a CSV|--url $base/html
2|Stooq's No data|"No data" is what the source answered, not a CSV|--url $base/nodata
2|a JSON answer|/file/answer.json: is JSON (a web service's answer), not a CSV|--url $base/file/answer.json
2|an empty body|answered with an empty body|--url $base/empty
4|a body cut short|the answer was cut short|--url $base/short
4|no answer|timed out|--url $base/hang --timeout 1
2|a redirect loop|more than 5 redirects|--url $base/loop
4|a refused connection|cannot connect|--url http://127.0.0.1:1/x.csv
2|a body over the limit|larger than 16 MiB|--url $base/big
2|a declared body over the limit|larger than 16 MiB|--url $base/big-declared
2|a revised close|revises 1 close of the last 10 dated days of $data/djia.dat (1989-12-21 to 1990-01-05): 1990-01-03: 2809.74 here, 2809.73 in the history; --accept-revisions|--url $base/file/disagree.csv
2|no overlap, the source after the history|runs from 1990-02-01 to 1990-02-02 and holds none of the last 10 dated days of $data/djia.dat (1989-12-21 to 1990-01-05)|--url $base/file/later.csv
2|no overlap, rows around it|holds none of the last 10 dated days|--url $base/file/around.csv
2|a hole|line 14: "1990-01-25" comes 20 days after 1990-01-05, the last date of $data/djia.dat: the days between are missing from the source; --allow-gap|--url $base/file/gap.csv
2|a hole among the new rows|line 18: "1990-01-29" comes 20 days after 1990-01-09, the row before it|--url $base/file/gap2.csv
2|a jump|line 16: "1990-01-08" closes at 279437, 9976% above 2773.25 on 1990-01-05, the last date of $data/djia.dat: a jump of more than 30% is taken for a mistake in the source; --allow-jump|--url $base/file/jump.csv
CASES
# What each of those options takes all the same, named on stderr.
while IFS='|' read -r what says args; do
  [ -n "$what" ] || continue
  # shellcheck disable=SC2086
  fetch "$data" $args --dry-run
  [ "$status" = 0 ] && grep -qF -- "$says" "$work/err" || fail "$what: $status $(cat "$work/out" "$work/err")"
done <<CASES
--allow-gap|velmora fetch: $base/file/gap.csv: line 14: "1990-01-25" comes 20 days after 1990-01-05, the last date of $data/djia.dat; added all the same (--allow-gap)|--url $base/file/gap.csv --allow-gap
--allow-jump|"1990-01-08" closes at 279437, 9976% above 2773.25 on 1990-01-05, the last date of $data/djia.dat; added all the same|--url $base/file/jump.csv --allow-jump
--accept-revisions|djia.dat: took the source's 1 close for 1990-01-03: 2809.74 here, 2809.73 in the history|--url $base/file/disagree.csv --accept-revisions
CASES

# What fetch does with the history as it finds it (a copy of the folder
# each time, the history to 1990-01-05): the status, a word of what it says,
# and the last date of djia.dates afterwards ("as before": nothing written).
# state|source|status|says|last date
state() {  # <state> <folder>: makes the folder's history so
  rm -rf "$2"
  cp -r "$data" "$2"
  case $1 in
    "closes added by hand") printf '2794.37\r\n' >>"$2/djia.dat" ;;
    "a wrong close added by hand") printf '2794.38\r\n' >>"$2/djia.dat" ;;
    "a write cut between history and dates") cp "$work/dates-before-append" "$2/djia.dates" ;;
    "no dates, a close missing") rm "$2/djia.dates" && sed -i '200d' "$2/djia.dat" ;;
    "no dates"*) rm "$2/djia.dates" ;;
    "dates that do not fit") sed -i '200s/.*/1234.5\r/' "$2/djia.dat" ;;
  esac
}
while IFS='|' read -r what source want says last; do
  [ -n "$what" ] || continue
  state "$what" "$work/state"
  before=$(sums "$work/state")
  last_before=$(grep -c '^[0-9]' "$work/state/djia.dates" 2>/dev/null)
  fetch "$work/state" --url "$base/file/$source"
  [ "$status" = "$want" ] && grep -qF -- "$says" "$work/out" "$work/err" ||
    fail "$what: status $status, want $want: $(cat "$work/out" "$work/err")"
  if [ "$last" = "as before" ]; then
    [ "$(sums "$work/state")" = "$before" ] || fail "$what changed the data files"
  else
    [ "$(tr -d '\r' <"$work/state/djia.dates" | grep '^[0-9]' | tail -n1)" = "$last" ] &&
      [ "$(grep -c '^[0-9]' "$work/state/djia.dates")" = "$(wc -l <"$work/state/djia.dat")" ] ||
      fail "$what: dates $(tail -n2 "$work/state/djia.dates") for $(wc -l <"$work/state/djia.dat") closes (were $last_before)"
  fi
done <<CASES
closes added by hand|more.csv|0|its last close had no date; dated it 1990-01-08|1990-01-08
a wrong close added by hand|more.csv|2|correct or remove the 1 undated close of $work/state/djia.dat (line 405) and fetch again|as before
a write cut between history and dates|more.csv|0|its last 2 closes had no dates; dated them 1990-01-04 to 1990-01-05|1990-01-08
no dates|full.csv|0|it had no dates; dated its 404 closes 1988-06-02 to 1990-01-05 from the source's rows, whose last 10 agree|1990-01-08
no dates, a source that does not reach back|more.csv|2|but reaches back only to 1989-12-15, 390 closes short of the first of $work/state/djia.dat|as before
no dates, a source that disagrees|disagree.csv|2|holds no 10 rows in a row that agree with the last 10 closes of $work/state/djia.dat|as before
dates that do not fit|full.csv|2|here but close 200 of $work/state/djia.dat, which would take this date, is 1234.5|as before
no dates, a close missing|full.csv|2|but close 199 of $work/state/djia.dat, which would take this date,|as before
CASES
# A revision taken: the source's close replaces the history's, the stream follows.
state "" "$work/state"
fetch "$work/state" --url "$base/file/disagree.csv" --accept-revisions
[ "$status" = 0 ] && [ "$(sed -n 402p "$work/state/djia.dat")" = $'2809.74\r' ] &&
  ! cmp -s "$work/state/maph30.prd" "$data/maph30.prd" ||
  fail "--accept-revisions: $status $(sed -n 402p "$work/state/djia.dat") $(cat "$work/out" "$work/err")"

# Answers a local server gives that look whole but are not, or that change
# what is there (a copy of the folder each time): the status, a word of what
# was said, a word of the record in fetch.log, and whether the files changed.
# what|path|status|says|recorded|files
revised_day=$(tr -d "\r" <"$work/revised-day" | cut -d, -f1)
revised_old=$(cut -d, -f2 "$work/revised-day")
revised_new=$(cut -d, -f3 "$work/revised-day")
while IFS='|' read -r what path want says recorded files; do
  [ -n "$what" ] || continue
  state "" "$work/answer"
  before=$(sums "$work/answer")
  fetch "$work/answer" --url "$base/$path"
  [ "$status" = "$want" ] && grep -qF -- "$says" "$work/out" "$work/err" ||
    fail "$what: status $status, want $want: $(cat "$work/out" "$work/err")"
  tail -n1 "$work/answer/fetch.log" | grep -qF -- "Z $want $recorded" ||
    fail "$what: recorded $(tail -n1 "$work/answer/fetch.log")"
  if [ "$files" = "as before" ]; then
    [ "$(sums "$work/answer")" = "$before" ] || fail "$what changed the data files"
  else
    [ "$(wc -l <"$work/answer/djia.dat")" = "$files" ] && [ "$(grep -c '^[0-9]' "$work/answer/djia.dates")" = "$files" ] &&
      [ "$(wc -l <"$work/answer/maph30.prd")" = "$files" ] ||
      fail "$what: $(wc -l "$work/answer/djia.dat" "$work/answer/djia.dates" "$work/answer/maph30.prd")"
  fi
done <<CASES
cut without a length in a number|close/cut-number.csv|4|"1990-01-08,1,2,0,2794.3" is where the answer ended with the connection, in the middle of a row and without a length to check it against: cut short, so nothing of it is taken|$base/close/cut-number.csv: "1990-01-08,1,2,0,2794.3" is where|as before
cut without a length after a comma|close/cut-comma.csv|4|"1990-01-08,1,2,0," is where the answer ended|$base/close/cut-comma.csv: "1990-01-08,1,2,0," is where|as before
cut without a length in a date|close/cut-date.csv|4|"1990-01-0" is where the answer ended|$base/close/cut-date.csv: "1990-01-0" is where|as before
whole without a length|close/whole.csv|0|Added 1 close, 1990-01-08 to 1990-01-08|added 1 close, 1990-01-08 to 1990-01-08; newest close 2,794.37|405
a day the source left empty, filled|file/filled.csv|0|djia.dat: had no close for 1 day among the last 10 dated days of $work/answer/djia.dat (1989-12-21 to 1990-01-05), which the source has now; filled it in its place with the source's close, 1990-01-01: 2800.00|added 1 close, 1990-01-08 to 1990-01-08; newest close 2,794.37; filled 1 day the source had no close for before (1990-01-01)|406
a revision 30 days back|file/revised.csv|0|djia.dat: keeps its own close for 1 day before the last 10 dated days of $work/answer/djia.dat (1989-12-21 to 1990-01-05) that the source revised: $revised_day: $revised_new here, $revised_old in the history|added 1 close, 1990-01-08 to 1990-01-08; newest close 2,794.37; kept the history's close where the source revised 1 older day ($revised_day: $revised_new here, $revised_old in the history)|405
a rate limit in seconds|retry/7200|4|answered with HTTP status 429: "Too Many Requests"; it asks not to be asked again before|retry-after=|as before
a rate limit until a date|retry-date|4|answered with HTTP status 503: "Service Unavailable"; it asks not to be asked again before|retry-after=|as before
CASES
# The day filled: in its place, and the stream recomputed as for a history
# that always had it.
state "" "$work/answer"
fetch "$work/answer" --url "$base/file/filled.csv"
[ "$(sed -n 401p "$work/answer/djia.dat")" = $'2800.00\r' ] && [ "$(sed -n 401p "$work/answer/djia.dates")" = $'1990-01-01\r' ] ||
  fail "the day filled: $(sed -n 400,402p "$work/answer/djia.dat" "$work/answer/djia.dates")"
mkdir "$work/answer-afresh"
cp "$work/answer/djia.dat" "$work/answer/djia.dates" "$work/answer/maphc30.map" "$work/answer-afresh/"
"$velmora" update -C "$work/answer-afresh" >/dev/null 2>&1 && cmp -s "$work/answer/maph30.prd" "$work/answer-afresh/maph30.prd" ||
  fail "the day filled: the stream is not the one the whole history gives"
# The revision 30 days back: the history keeps its own close.
state "" "$work/answer"
fetch "$work/answer" --url "$base/file/revised.csv"
grep -qx "$revised_old"$'\r' "$work/answer/djia.dat" || fail "the old revision was taken"
# A source that asked to wait is not asked again before its time: status 4
# at once, saying until when; the time is in the record.
state "" "$work/answer"
fetch "$work/answer" --url "$base/retry/7200"
until=$(tail -n1 "$work/answer/fetch.log" | sed -n 's/^[^ ]* 4 retry-after=\([^ ]*\) .*/\1/p')
[ "$until" \> "$(date -u -d '+7100 seconds' +%FT%TZ)" ] && [ "$until" \< "$(date -u -d '+7300 seconds' +%FT%TZ)" ] &&
  grep -qF "before $until (Retry-After: \"7200\")" "$work/err" || fail "Retry-After 7200: $until $(cat "$work/err")"
asked=$(grep -c "^/retry/7200 " "$work/srv/requests.log")
fetch "$work/answer" --url "$base/retry/7200"
[ "$status" = 4 ] && grep -qF "$base/retry/7200: asked at " "$work/err" &&
  grep -qF "not to be asked again before $until (its Retry-After, recorded in fetch.log), so it is not asked now: fetch again after that time" "$work/err" ||
  fail "a fetch before the source's time: $status $(cat "$work/err")"
[ "$(grep -c "^/retry/7200 " "$work/srv/requests.log")" = "$asked" ] || fail "the source was asked before its time"
tail -n1 "$work/answer/fetch.log" | grep -q "Z 4 retry-after=$until $base/retry/7200: asked at" ||
  fail "the wait is not carried on: $(tail -n1 "$work/answer/fetch.log")"
# Another source is asked all the same.
fetch "$work/answer" --url "$base/file/whole.csv"
[ "$status" = 0 ] || fail "another source after a wait: $status $(cat "$work/err")"

# The failures a person can do something about say what, on a line of their own.
# what|the line after the failure|arguments
while IFS='|' read -r what says args; do
  [ -n "$what" ] || continue
  # shellcheck disable=SC2086
  fetch "$data" $args
  [ "$(sed -n 2p "$work/err")" = "velmora fetch: $says" ] || fail "$what: next step: $(cat "$work/err")"
done <<CASES
a 404|the source has no such series or file: check --series (FRED's id such as DJIA, Stooq's symbol such as ^dji) or --url|--url $base/status/404
a refused connection|check the network connection (and the proxy, if one is set), or give another address with --url|--url http://127.0.0.1:1/x.csv
CASES

# A user name and password in the address are never printed; a fraction of
# a second is said as given.
fetch "$data" --url "http://velmora:s3cret@127.0.0.1:$http_port/status/404"
[ "$status" = 2 ] && grep -qF "http://127.0.0.1:$http_port/status/404: answered" "$work/err" &&
  ! grep -q "s3cret" "$work/err" || fail "user-info: $status $(cat "$work/err")"
[ "$("$velmora" fetch --url "https://velmora:s3cret@example.org/x.csv" --print-url)" = "https://example.org/x.csv" ] ||
  fail "user-info in --print-url"
fetch "$data" --url "$base/hang" --timeout 0.5
[ "$status" = 4 ] && grep -qF "the whole transfer 0.5 s" "$work/err" || fail "--timeout 0.5: $status $(cat "$work/err")"

# Another writer in the folder passes by itself (4, after waiting for it); a
# program without its downloader module must be installed again (3).
before=$(sums "$data")
exec 9<"$data"
flock -x 9
fetch "$data" --url "$base/file/more.csv" 9<&-
flock -u 9
exec 9<&-
[ "$status" = 4 ] && grep -q "another program is writing there" "$work/err" || fail "a busy folder: $status $(cat "$work/err")"
tail -n1 "$data/fetch.log" | grep -q "Z 4 $data/djia.dat: another program is writing there" ||
  fail "a busy folder: recorded $(tail -n1 "$data/fetch.log")"
mkdir "$work/alone"
cp "$velmora" "$work/alone/velmora"
"$work/alone/velmora" fetch -C "$data" --url "$base/file/more.csv" >"$work/out" 2>"$work/err"
status=$?
[ "$status" = 3 ] && grep -q "install velmora again" "$work/err" || fail "no downloader module: $status $(cat "$work/err")"
[ "$(sums "$data")" = "$before" ] || fail "a busy folder or a missing module changed the data files"

# The record keeps the last 30 runs (a line that is not a record is dropped),
# and --last prints them, the newest last.
log="$work/log"
mkdir "$log"
cp "$data/djia.dat" "$data/djia.dates" "$log/"
fetch "$log" --last
[ "$status" = 2 ] && [ "$(cat "$work/err")" = "velmora fetch: $log/fetch.log: no fetch recorded yet: each run of velmora fetch in this folder records there what came of it" ] ||
  fail "--last without a record: $status $(cat "$work/out" "$work/err")"
{
  echo "not a record"
  for i in $(seq 1 30); do echo "2026-11-01T04:10:00Z 0 added 1 close, run $i"; done
} >"$log/fetch.log"
: >"$log/fetch.log.tmpAb12Cd"  # a rewrite's temporary left by a killed fetch
fetch "$log" --url "http://127.0.0.1:1/x.csv"
[ ! -e "$log/fetch.log.tmpAb12Cd" ] || fail "a killed fetch's temporary of fetch.log is left"
[ "$status" = 4 ] && [ "$(wc -l <"$log/fetch.log")" = 30 ] && head -n1 "$log/fetch.log" | grep -q "run 2$" &&
  tail -n1 "$log/fetch.log" | grep -q "Z 4 http://127.0.0.1:1/x.csv: cannot connect" ||
  fail "the record of 30: $status $(cat "$log/fetch.log")"
fetch "$log" --last
[ "$status" = 0 ] && cmp -s "$work/out" "$log/fetch.log" || fail "--last: $status $(cat "$work/out" "$work/err")"
# Fetches at once are all recorded.
pids=()
for _ in 1 2 3 4 5 6; do
  "$velmora" fetch -C "$log" --url "http://127.0.0.1:1/x.csv" >/dev/null 2>&1 &
  pids+=($!)
done
for pid in "${pids[@]}"; do wait "$pid"; done
[ "$(grep -c "Z 4 http://127.0.0.1:1/x.csv" "$log/fetch.log")" = 7 ] && [ "$(wc -l <"$log/fetch.log")" = 30 ] ||
  fail "fetches at once: $(cat "$log/fetch.log")"
# velmora update says when the last fetch failed, after its own lines; and
# nothing once one succeeded.
cp "$data/maphc30.map" "$log/"
"$velmora" update -C "$log" >"$work/out" 2>"$work/err"
[ "$(cat "$work/err")" = "velmora update: the nightly fetch has failed since $(date -u +%F): http://127.0.0.1:1/x.csv: cannot connect: $(tail -n1 "$log/fetch.log" | sed 's/.*cannot connect: //')
velmora update: \`velmora fetch -C $log --last\` lists its last runs" ] || fail "update after a failed fetch: $(cat "$work/err")"
printf '%s\n' "$(date -u +%FT%TZ) 0 added 1 close" >>"$log/fetch.log"
"$velmora" update -C "$log" >"$work/out" 2>"$work/err"
[ ! -s "$work/err" ] || fail "update after a fetch that succeeded: $(cat "$work/err")"
# A record that cannot be written is a warning; the run's status stands.
rm "$log/fetch.log"
mkdir "$log/fetch.log"
fetch "$log" --url "http://127.0.0.1:1/x.csv"
[ "$status" = 4 ] && [ "$(sed -n 3p "$work/err")" = "velmora fetch: $log/fetch.log: is not a regular file, not a file velmora made: nothing was written there; remove it if you did not put it there; this run is not recorded there (its status stands)" ] ||
  fail "an unwritable record: $status $(cat "$work/err")"

# A URL's bytes reach the terminal escaped.
fetch "$data" --url "$base/status/404?"$'\e[31m'
[ "$status" = 2 ] && grep -qF '404?\x1B[31m" is not an http:// or https:// address' "$work/err" ||
  fail "a URL with a control byte: $status $(cat -v "$work/err")"

# A redirect is followed.
fetch "$data" --url "$base/redirect/file/more.csv"
[ "$status" = 0 ] && grep -q "^Added 1 close, 1990-01-08 to 1990-01-08" "$work/out" || fail "redirect: $status $(cat "$work/out" "$work/err")"

# A proxy from the environment is used: the address names 127.0.0.2, where
# nothing listens; the local server, as the proxy, answers for it.
before=$(sums "$data")
http_proxy="http://127.0.0.1:$http_port" no_proxy= NO_PROXY= "$velmora" fetch -C "$data" --dry-run \
  --url "http://127.0.0.2:$http_port/file/more.csv" >"$work/out" 2>"$work/err"
status=$?
[ "$status" = 0 ] && grep -q "Nothing new" "$work/out" || fail "through a proxy: $status $(cat "$work/out" "$work/err")"
grep -q "^http://127.0.0.2:$http_port/file/more.csv " "$work/srv/requests.log" || fail "the proxy was not asked"
[ "$(sums "$data")" = "$before" ] || fail "the dry run through a proxy wrote"

# A file of the unit that cannot be written (a folder stands in its place):
# status 3, and nothing changed, whichever file it is.
for blocked in djia.dates maph30.prd; do
  mv "$data/$blocked" "$work/blocked"
  mkdir "$data/$blocked"
  before=$(sums "$data")
  fetch "$data" --url "$base/file/long.csv" --replace
  [ "$status" = 3 ] && grep -q "$blocked: cannot write: .*(nothing was changed)" "$work/err" ||
    fail "an unwritable $blocked: $status $(cat "$work/err")"
  [ "$(sums "$data")" = "$before" ] || fail "an unwritable $blocked changed the data files"
  rmdir "$data/$blocked"
  mv "$work/blocked" "$data/$blocked"
done

# --replace refuses a series too short to learn from; a long one replaces the
# history, the old files kept as a generation that velmora undo brings back.
before=$(sums "$data")
fetch "$data" --url "$base/file/later.csv" --replace
[ "$status" = 2 ] && grep -q "holds 2 closes, too few to replace $data/djia.dat (--replace needs at least 660" "$work/err" ||
  fail "--replace of 2 closes: $status $(cat "$work/err")"
[ "$(sums "$data")" = "$before" ] || fail "--replace of 2 closes changed the data files"
cp "$data/djia.dat" "$work/old.dat"
cp "$data/djia.dates" "$work/old.dates"
fetch "$data" --url "$base/file/long.csv" --replace
[ "$status" = 0 ] && grep -q "^Wrote 700 closes" "$work/out" || fail "--replace: $status $(cat "$work/out" "$work/err")"
grep -qx "Learned $data/maphc30.map from the new history (700 closes) in place of the sample's map, .*" "$work/out" &&
  [ "$(grep -nE '^(Learned|Wrote)' "$work/out" | cut -d' ' -f1 | cut -d: -f2 | tr '\n' ' ')" = "Learned Wrote " ] ||
  fail "--replace over the sample's map: said $(cat "$work/out")"
tail -n1 "$data/fetch.log" | grep -q "Z 0 wrote 700 closes, .*; learned $data/maphc30.map from the new history in place of the sample's map$" ||
  fail "--replace over the sample's map: recorded $(tail -n1 "$data/fetch.log")"
grep -q "^1990-02-02" "$data/djia.dates" || fail "--replace: dates $(cat "$data/djia.dates")"
cp "$data/djia.dat" "$work/long.dat"
"$velmora" undo -C "$data" >"$work/out" 2>"$work/err" && cmp -s "$data/djia.dat" "$work/old.dat" &&
  cmp -s "$data/djia.dates" "$work/old.dates" || fail "undo after --replace: $(cat "$work/out" "$work/err")"
"$velmora" undo -C "$data" >"$work/out" 2>"$work/err" && cmp -s "$data/djia.dat" "$work/long.dat" ||
  fail "undo of the undo: $(cat "$work/out" "$work/err")"
# A history that cannot be read is replaced all the same, and kept as it was.
cp -r "$data" "$work/garbled"
echo "not a close" >>"$work/garbled/djia.dat"
cp "$work/garbled/djia.dat" "$work/garbled.dat"
fetch "$work/garbled" --url "$base/file/long.csv"
[ "$status" = 2 ] || fail "a garbled history without --replace: $status $(cat "$work/err")"
fetch "$work/garbled" --url "$base/file/long.csv" --replace
[ "$status" = 0 ] && cmp -s "$work/garbled/djia.dat" "$work/long.dat" || fail "--replace of a garbled history: $status $(cat "$work/err")"
cmp -s "$(ls -d "$work/garbled"/generations/* | tail -n 1)/djia.dat" "$work/garbled.dat" ||
  fail "--replace of a garbled history did not keep it"

# A first fetch into a folder without a history: history and dates; without
# a map no forecasts, and a stream left from another history is removed.
mkdir "$work/empty"
cp "$source_dir/data/maph30.prd" "$work/empty/"
fetch "$work/empty" --url "$base/file/later.csv"
[ "$status" = 0 ] && grep -q "no forecasts (no $work/empty/maphc30.map), the replaced history's stream removed" "$work/out" ||
  fail "empty folder: $status $(cat "$work/out" "$work/err")"
grep -qF "velmora fetch: learn a pattern map from the history with \`velmora learn -C $work/empty\` (it needs at least 660 closes; djia.dat holds 2)" "$work/err" ||
  fail "empty folder: no word of velmora learn: $(cat "$work/err")"
[ -s "$work/empty/djia.dat" ] && [ -s "$work/empty/djia.dates" ] && [ ! -e "$work/empty/djia.dat.old" ] &&
  [ ! -e "$work/empty/maph30.prd" ] || fail "empty folder: $(ls "$work/empty")"

# The first fetch into a new user data folder replaces the sample it was filled with.
HOME="$work/home" XDG_DATA_HOME= "$velmora" fetch --user-data --url "$base/file/later.csv" >"$work/out" 2>"$work/err"
status=$?
[ "$status" = 0 ] && grep -q "^Wrote 2 closes" "$work/out" && grep -q "made your data folder" "$work/err" &&
  cmp -s "$work/home/.local/share/velmora"/generations/*/djia.dat "$source_dir/data/djia.dat" ||
  fail "first fetch --user-data: $status $(cat "$work/out" "$work/err")"

# HTTPS with a CA made here: verified against --cacert, refused without it or
# for another host name, and never redirected to plain http.
if command -v openssl >/dev/null; then
  tls="$work/tls"
  mkdir "$tls"
  {
    openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj "/CN=Velmora test CA" \
      -keyout "$tls/ca.key" -out "$tls/ca.pem" &&
      openssl req -newkey rsa:2048 -nodes -subj "/CN=127.0.0.1" -keyout "$tls/server.key" -out "$tls/server.csr" &&
      printf 'subjectAltName=IP:127.0.0.1\nbasicConstraints=CA:FALSE\n' >"$tls/ext" &&
      openssl x509 -req -in "$tls/server.csr" -CA "$tls/ca.pem" -CAkey "$tls/ca.key" -CAcreateserial \
        -days 2 -extfile "$tls/ext" -out "$tls/server.pem"
  } >"$work/openssl.log" 2>&1 || { cat "$work/openssl.log" >&2; fail "openssl could not make the test CA"; }
  # An expired certificate from the same CA, signed by `openssl ca`, which
  # takes the dates it is given.
  mkdir "$tls/issued"
  : >"$tls/index.txt"
  printf '[ca]\ndefault_ca = test\n[test]\ndatabase = %s/index.txt\nnew_certs_dir = %s/issued\nserial = %s/serial\ndefault_md = sha256\npolicy = any\n[any]\ncommonName = supplied\n' \
    "$tls" "$tls" "$tls" >"$tls/ca.cnf"
  echo 01 >"$tls/serial"
  openssl ca -batch -config "$tls/ca.cnf" -cert "$tls/ca.pem" -keyfile "$tls/ca.key" -in "$tls/server.csr" \
    -startdate 20200101000000Z -enddate 20200102000000Z -extfile "$tls/ext" -out "$tls/expired.pem" \
    >"$work/openssl.log" 2>&1 || { cat "$work/openssl.log" >&2; fail "openssl could not make the expired certificate"; }
  printf 'not a certificate\n' >"$tls/empty.pem"
  start_server https "$tls/server.pem" "$tls/server.key"
  start_server expired "$tls/expired.pem" "$tls/server.key"
  start_server cut cut
  secure="https://127.0.0.1:$https_port"
  before=$(sums "$data")
  # Addresses and certificates: the status, a word of the failure, a word of
  # the line after it that says what to do (the CA, the clock, the address).
  # what|url|--cacert|status|says|next
  while IFS='|' read -r what url ca want says next; do
    [ -n "$what" ] || continue
    # shellcheck disable=SC2086
    fetch "$data" --url "$url" ${ca:+--cacert "$ca"} --dry-run
    [ "$status" = "$want" ] && grep -qF -- "$says" "$work/out" "$work/err" ||
      fail "$what: status $status, want $want: $(cat "$work/out" "$work/err")"
    [ -z "$next" ] || [[ "$(sed -n 2p "$work/err")" == "velmora fetch: $next"* ]] || fail "$what: next step: $(cat "$work/err")"
  done <<CASES
verified against --cacert|$secure/file/later.csv|$tls/ca.pem|0|Nothing new|
a malformed address|http://[zz/x||2|http://[zz/x: is not an address that can be used: |correct the address given with --url (a port is 1 to 65535)
a port out of range|http://127.0.0.1:70000/x.csv||2|http://127.0.0.1:70000/x.csv: is not an address that can be used: Port number was not a decimal number between 0 and 65535|correct the address given with --url (a port is 1 to 65535)
a --cacert without a certificate|$secure/file/later.csv|$tls/empty.pem|2|velmora fetch: --cacert: "$tls/empty.pem" holds no certificate|
an issuer the system does not trust|$secure/file/later.csv||2|TLS: the server's certificate cannot be verified: |the server's certificate is not one this system trusts (self-signed, or from a CA of your own): if you trust it, name the CA's certificate (PEM) with --cacert FILE
another host name|https://localhost:$https_port/file/later.csv|$tls/ca.pem|2|TLS: the server's certificate is for another host name: |the address's host name is not one the certificate names: give --url the host name the certificate is for
an expired certificate|https://127.0.0.1:$expired_port/file/later.csv|$tls/ca.pem|2|TLS: the server's certificate has expired: |check that this computer's clock is right (it says
a handshake cut short|https://127.0.0.1:$cut_port/file/later.csv|$tls/ca.pem|4|TLS: the handshake failed: |
https to http|$secure/away?to=$base/file/later.csv|$tls/ca.pem|2|$secure/away?to=$base/file/later.csv: redirected from https to $base/file/later.csv, which is refused: a redirect never leaves https|the source sends https requests on to plain http, which is not followed: give --url its https address (or, to accept an unencrypted download, the http address itself)
https in capitals to http|HTTPS://127.0.0.1:$https_port/away?to=$base/file/later.csv|$tls/ca.pem|2|which is refused: a redirect never leaves https|
CASES
  fetch "$data" --url "$secure/file/later.csv" --cacert "$tls/missing.pem"
  [ "$status" = 2 ] || fail "--cacert of a missing file: status $status"
  [ "$(sums "$data")" = "$before" ] || fail "https failures changed the data files"
else
  skip_part "openssl is not installed (https)"
fi

# The daily timer's units, with the program's path as built.
if command -v systemd-analyze >/dev/null; then
  mkdir "$work/units"
  sed "s|^ExecStart=[^ ]*|ExecStart=$velmora|" "$source_dir/dist/systemd/velmora-fetch.service.in" \
    >"$work/units/velmora-fetch.service"
  cp "$source_dir/dist/systemd/velmora-fetch.timer" "$work/units/"
  grep -q "^ExecStart=$velmora fetch --user-data$" "$work/units/velmora-fetch.service" || fail "the service runs: $(grep ExecStart "$work/units/velmora-fetch.service")"
  grep -q "^Persistent=true$" "$work/units/velmora-fetch.timer" || fail "the timer is not persistent"
  (cd "$work/units" && XDG_RUNTIME_DIR="$work/units" systemd-analyze --user --man=no verify \
     velmora-fetch.service velmora-fetch.timer) >"$work/verify.log" 2>&1 ||
    { cat "$work/verify.log" >&2; fail "systemd-analyze verify"; }
else
  skip_part "systemd-analyze is not installed (the systemd units)"
fi

# A fetch stopped at its start by a unit cut short is recorded too: a record
# with a line velmora does not write (status 3), and a folder another writer
# keeps busy meanwhile (status 4, try again later).
cut=$(sample cut)
printf 'velmora unit: files replaced as one; left behind by a crash, the next velmora command here puts the old files back\npid 1\nmv a b\nend\n' >"$cut/velmora.unit"
fetch "$cut" --url "http://127.0.0.1:1/x.csv"
[ "$status" = 3 ] && grep -q "Z 3 .*velmora.unit: line 3: " "$cut/fetch.log" ||
  fail "a cut unit at the start: $status, log $(cat "$cut/fetch.log" 2>/dev/null)"
if command -v flock >/dev/null; then
  rm "$cut/velmora.unit" "$cut/fetch.log"
  touch "$cut/velmora.unit"
  flock "$cut" sleep 15 &
  holder=$!
  sleep 0.5
  fetch "$cut" --url "http://127.0.0.1:1/x.csv"
  kill "$holder" 2>/dev/null
  wait "$holder" 2>/dev/null
  [ "$status" = 4 ] && grep -q "Z 4 .*another program is writing there" "$cut/fetch.log" ||
    fail "a busy folder at the start: $status $(cat "$work/err"), log $(cat "$cut/fetch.log" 2>/dev/null)"
else
  skip_part "flock is not installed (a busy folder at the start)"
fi

finish "velmora fetch"
