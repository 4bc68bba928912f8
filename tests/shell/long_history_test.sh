#!/usr/bin/env bash
# Histories longer than 6000 closes: every close is kept by an import, an
# append, a fetch and an undo, and the commands work on all of them; the
# newest days of a 33,000-close history look on screen exactly as those of a
# folder holding only its last 6000.
# Called as: bash long_history_test.sh <velmora> <source dir>
set -u
velmora=$(realpath "$1")
source_dir=$(realpath "$2")
# shellcheck source=../lib.sh
. "$source_dir/tests/lib.sh"
need python3

unset http_proxy https_proxy HTTP_PROXY HTTPS_PROXY ALL_PROXY all_proxy
export no_proxy=127.0.0.1,localhost NO_PROXY=127.0.0.1,localhost

# 33,000 weekdays of a random walk from 1896, in Yahoo's layout; rows.csv
# FIRST LAST holds rows FIRST..LAST (counted from 1).
mkdir -p "$work/srv"
python3 - "$work/all.csv" <<'EOF'
import datetime, sys
day, close, seed, n = datetime.date(1896, 5, 26), 1000.0, 12345, 0
with open(sys.argv[1], "w") as out:
    while True:
        if day.weekday() < 5:
            seed = (seed * 1103515245 + 12345) % 2**32
            close *= 1 + 0.012 * (((seed >> 8) % 2001) - 1000) / 1000
            out.write(f"{day},{close:.2f}\n")
            n += 1
            if n == 33000:
                break
        day += datetime.timedelta(days=1)
EOF
rows() { echo "Date,Close"; sed -n "$1,$2p" "$work/all.csv"; }
# folder <name>: an empty data folder with the sample's map.
folder() {
  mkdir -p "$work/$1"
  cp "$source_dir/data/maphc30.map" "$work/$1/"
  echo "$work/$1"
}
# closes_in <dir> <n>: djia.dat, its dates and the stream hold n days.
closes_in() {
  local dir=$1 n=$2 what=$3
  [ "$(wc -l <"$dir/djia.dat")" = "$n" ] || fail "$what: djia.dat has $(wc -l <"$dir/djia.dat") closes, not $n"
  [ "$(grep -c '^[0-9]' "$dir/djia.dates")" = "$n" ] || fail "$what: djia.dates has the wrong number of dates"
  [ "$(wc -l <"$dir/maph30.prd")" = "$n" ] || fail "$what: maph30.prd has $(wc -l <"$dir/maph30.prd") lines, not $n"
  grep -q "left out" "$work/out" "$work/err" && fail "$what: $(cat "$work/out" "$work/err")"
}

# The table: what is done, and the closes the folder must hold afterwards.
# An import of 7000 rows keeps them all.
dir=$(folder import7000)
rows 1 7000 >"$work/7000.csv"
expect_status 0 "import of 7000 rows" "$velmora" import "$work/7000.csv" -C "$dir"
closes_in "$dir" 7000 "import of 7000 rows"
[ "$(head -n1 "$dir/djia.dat")" = "$(sed -n 1p "$work/all.csv" | cut -d, -f2)"$'\r' ] || fail "the oldest close is not the file's first"

# An append past 6000, then a fetch past it, then undo of the fetch.
dir=$(folder append)
rows 1 5990 >"$work/5990.csv"
rows 5980 6020 >"$work/append.csv"
expect_status 0 "import of 5990 rows" "$velmora" import "$work/5990.csv" -C "$dir"
expect_status 0 "append past 6000" "$velmora" import --append "$work/append.csv" -C "$dir"
closes_in "$dir" 6020 "append past 6000"
grep -q "^Added 30 closes" "$work/out" || fail "append said: $(cat "$work/out")"
rows 6000 6030 >"$work/srv/more.csv"
start_server http
expect_status 0 "fetch past 6000" "$velmora" fetch -C "$dir" --url "http://127.0.0.1:$http_port/file/more.csv"
closes_in "$dir" 6030 "fetch past 6000"
grep -q "^Added 10 closes" "$work/out" || fail "fetch said: $(cat "$work/out")"
expect_status 0 "undo of the fetch" "$velmora" undo -C "$dir"
closes_in "$dir" 6020 "undo of the fetch"

# 33,000 closes against the last 6000 of them: the same screens, today and
# back in time (as far back as the shorter history allows), and learn and
# back-test run on the whole history.
long=$(folder long)
short=$(folder short)
rows 1 33000 >"$work/33000.csv"
rows 27001 33000 >"$work/6000.csv"
expect_status 0 "import of 33000 rows" "$velmora" import "$work/33000.csv" -C "$long"
closes_in "$long" 33000 "import of 33000 rows"
expect_status 0 "import of the last 6000 rows" "$velmora" import "$work/6000.csv" -C "$short"
# Each import learned a map of its own history in place of the sample's:
# both are given the sample's again.
for dir in "$long" "$short"; do
  cp "$source_dir/data/maphc30.map" "$dir/"
  expect_status 0 "update of $dir" "$velmora" update -C "$dir"
done
for keys in "" "LL;" "LLLLLLLLLLLLLLLLLLL:l"; do
  "$velmora" -C "$long" --headless --keys "$keys" --screenshot "$work/long.png" 2>"$work/err" ||
    fail "33000 closes, keys '$keys': $(cat "$work/err")"
  "$velmora" -C "$short" --headless --keys "$keys" --screenshot "$work/short.png" 2>"$work/err" ||
    fail "6000 closes, keys '$keys': $(cat "$work/err")"
  cmp -s "$work/long.png" "$work/short.png" || fail "keys '$keys': the screen of 33000 closes differs from that of their last 6000"
done
# Home steps back to the oldest day that has 300 days before it.
"$velmora" -C "$long" --headless --keys '\{Home}l' --screenshot "$work/home.png" 2>"$work/err" || fail "Home: $(cat "$work/err")"
"$velmora" -C "$long" --headless --keys "$(printf 'L%.0s' $(seq 1100))" \
  --screenshot "$work/oldest.png" 2>"$work/err" || fail "L to the oldest day: $(cat "$work/err")"
cmp -s "$work/home.png" "$work/oldest.png" || fail "Home and L as far as it goes show different days"
expect_status 0 "learn on 33000 closes" "$velmora" learn -C "$long" -o "$work/long.map"
grep -q "^Last 400 days accuracy with the learned map = " "$work/out" || fail "learn said: $(cat "$work/out")"
expect_status 0 "back-test on 33000 closes" "$velmora" backtest -C "$long" --folds 2
[ -s "$work/out" ] || fail "back-test said nothing: $(cat "$work/err")"

finish "long histories"
