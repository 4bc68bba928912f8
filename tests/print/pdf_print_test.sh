#!/usr/bin/env bash
# Printing to a PDF: `p` with --printer pdf:FILE makes the colour page, a
# landscape sheet whose every screen pixel, rasterized by poppler, has its
# print colour, with the caption and the printing date around the chart;
# --page dots and print-preview -o PAGE.pdf write the dot page, whose ink at
# 360 dpi lies exactly on the screen's lit pixels; a PDF that cannot be
# written, or a printer module that cannot be found or is of another install,
# ends like every printer failure; and only a PDF or CUPS destination loads
# cairo and libcups.
# Called as: bash pdf_print_test.sh <velmora> <source dir> <page_ink> <page_colour> <stale module>
set -u
velmora=$(realpath "$1")
source_dir=$(realpath "$2")
page_ink=$3
page_colour=$4
stale_module=$5
# shellcheck source=../lib.sh
. "$source_dir/tests/lib.sh"
need pdfinfo pdftoppm pdftotext
data=$source_dir/data

# ink_matches <name> <pdf> <screenshot>: one page, rasterized as poppler does (ink: darker than mid-grey).
ink_matches() {
  local pages
  pages=$(pdfinfo "$2" 2>/dev/null | awk '/^Pages:/ { print $2 }')
  [ "$pages" = 1 ] || { fail "$1: $pages pages, not 1"; return; }
  pdftoppm -r 360 -gray -singlefile "$2" "$work/page" ||
    { fail "$1: pdftoppm failed"; return; }
  "$page_ink" "$work/page.pgm" "$3" || fail "$1: ink differs from the screen"
}

page_size() { pdfinfo "$1" | sed -n 's/^Page size: *//p'; }

# colour_matches <name> <pdf> <screenshot> <paper> <caption>: one landscape page
# of the sheet, each screen pixel's square in its print colour on white paper,
# the caption above the chart and the printing date below it.
colour_matches() {
  local name=$1 pdf=$2 shot=$3 paper=$4 caption=$5 pages size
  pages=$(pdfinfo "$pdf" 2>/dev/null | awk '/^Pages:/ { print $2 }')
  [ "$pages" = 1 ] || { fail "$name: $pages pages, not 1"; return; }
  size=$(page_size "$pdf")
  case "$paper:$size" in
    "letter:792 x 612 pts"* | "a4:841.89 x 595.276 pts"*) ;;
    *) fail "$name: $paper page is $size" ;;
  esac
  # 300 dpi: a screen pixel is over 4 page pixels, which poppler never smooths.
  pdftoppm -r 300 -singlefile "$pdf" "$work/colour" || { fail "$name: pdftoppm failed"; return; }
  "$page_colour" "$work/colour.ppm" "$shot" 300 "$paper" || fail "$name: colours differ from the screen"
  pdftotext -layout "$pdf" "$work/text" || { fail "$name: pdftotext failed"; return; }
  # The caption, the chart's own texts, then the printing date.
  local first last
  first=$(grep -m1 "[[:alnum:]]" "$work/text" | sed 's/^ *//; s/ *$//')
  last=$(grep "[[:alnum:]]" "$work/text" | tail -1 | sed 's/^ *//; s/ *$//')
  [ "$first" = "$caption" ] || fail "$name: caption \"$first\", expected \"$caption\""
  [[ "$last" =~ ^Printed\ [0-9]{4}-[0-9]{2}-[0-9]{2}\ [0-9]{2}:[0-9]{2}$ ]] ||
    fail "$name: last line \"$last\""
}

# --- p to a PDF: the colour page, letter and A4 -------------------------------
# letter: today; a4: 420 days back, where the forecast rises above +5 %.
today="Velmora Trendwarden — 1989-12-29 — the newest day — accuracy 86 % (no change 80 %, drift 84 %) — data folder: data"
back="Velmora Trendwarden — 1988-05-03 — 420 trading days back — accuracy 86 % (no change 80 %, drift 84 %) — data folder: data"
for case in "colour|p|letter|$today|" "colour_a4|LLLLLLLLLLLLLLp|a4|$back|--paper a4 --page COLOR"; do
  IFS='|' read -r name keys paper caption options <<<"$case"
  # shellcheck disable=SC2086
  "$velmora" -C "$data" --headless --keys "$keys" $options --printer "pdf:$work/$name.pdf" \
    --screenshot "$work/$name.png" >"$work/out" 2>"$work/err"
  status=$?
  [ "$status" -eq 0 ] || fail "$name: exit status $status: $(cat "$work/err")"
  [ -s "$work/err" ] && fail "$name: stderr: $(cat "$work/err")"
  colour_matches "$name" "$work/$name.pdf" "$work/$name.png" "$paper" "$caption"
done

# Without dates the caption names the day; any folder name can be printed,
# and a long one stays within the chart's width.
long=$(printf 'x%.0s' {1..150})
odd=$work/$'my dow\xff'$long
mkdir "$odd"
cp "$data"/djia.dat "$data"/maphc30.map "$data"/maph30.prd "$odd"
"$velmora" -C "$odd" --headless --keys lp --printer "pdf:$work/nodates.pdf" \
  --screenshot "$work/nodates.png" >"$work/out" 2>"$work/err" ||
  fail "no dates: exit status $?: $(cat "$work/err")"
colour_matches nodates "$work/nodates.pdf" "$work/nodates.png" letter \
  "Velmora Trendwarden — day 2526 — 1 trading day back — accuracy 86 % (no change 80 %, drift 84 %) — data folder: my dow�$long"

# --- --page dots: the 8-pin printer's page, letter and A4, today and 60 days back ---
for case in 'letter:--page dots' 'a4:--paper a4 --page dots' 'letter_back:--paper LETTER --page Dots'; do
  name=${case%%:*}
  options=${case#*:}
  keys=p
  [ "$name" = letter_back ] && keys=LLp
  # shellcheck disable=SC2086
  "$velmora" -C "$data" --headless --keys "$keys" $options --printer "pdf:$work/$name.pdf" \
    --screenshot "$work/$name.png" >"$work/out" 2>"$work/err"
  status=$?
  [ "$status" -eq 0 ] || fail "$name: exit status $status: $(cat "$work/err")"
  [ -s "$work/err" ] && fail "$name: stderr: $(cat "$work/err")"
  ink_matches "$name" "$work/$name.pdf" "$work/$name.png"
done
case $(page_size "$work/letter.pdf") in "612 x 792 pts"*) ;; *) fail "letter page: $(page_size "$work/letter.pdf")" ;; esac
case $(page_size "$work/a4.pdf") in "595.276 x 841.89 pts"*) ;; *) fail "A4 page: $(page_size "$work/a4.pdf")" ;; esac
pdfinfo "$work/letter.pdf" | grep -q '^Title: *Velmora Trendwarden$' || fail "PDF title: $(pdfinfo "$work/letter.pdf")"
ls "$work" | grep -q '\.tmp' && fail "temporary file left: $(ls "$work")"

# VELMORA_PRINTER names a PDF too; the old PDF is replaced whole.
cp "$work/a4.pdf" "$work/env.pdf"
VELMORA_PRINTER="pdf:$work/env.pdf" "$velmora" -C "$data" --headless --keys p --page dots >/dev/null 2>&1 ||
  fail "VELMORA_PRINTER=pdf: exit status $?"
case $(page_size "$work/env.pdf") in "612 x 792 pts"*) ;; *) fail "VELMORA_PRINTER: the old A4 PDF is still there" ;; esac

# The ESC/P stream is the dot page whatever --page says; an unknown page is refused.
"$velmora" -C "$data" --headless --keys p --printer "$work/PRN.dots" --page dots >/dev/null 2>&1
"$velmora" -C "$data" --headless --keys p --printer "$work/PRN.colour" --page colour >/dev/null 2>&1
cmp -s "$work/PRN.dots" "$work/PRN.colour" || fail "--page changed the ESC/P stream"
status=0
"$velmora" -C "$data" --headless --keys p --page grey >/dev/null 2>"$work/err" || status=$?
[ "$status" -eq 2 ] && grep -q -- "--page" "$work/err" || fail "--page grey: status $status: $(cat "$work/err")"

# --- print-preview -o PAGE.pdf: the same page from the ESC/P stream -----------
"$velmora" -C "$data" --headless --keys p --printer "$work/PRN" --screenshot "$work/prn.png" ||
  fail "p to a file: exit status $?"
"$velmora" print-preview "$work/PRN" -o "$work/preview.PDF" || fail "print-preview -o .PDF: exit status $?"
ink_matches "print-preview" "$work/preview.PDF" "$work/prn.png"
"$velmora" print-preview "$work/PRN" -o "$work/preview_a4.pdf" --paper a4 || fail "print-preview --paper a4"
case $(page_size "$work/preview_a4.pdf") in "595.276 x 841.89 pts"*) ;; *) fail "print-preview A4: $(page_size "$work/preview_a4.pdf")" ;; esac

# print-preview that cannot write its picture: status 3, PNG and PDF alike.
for out in "$work/none/page.png" "$work/none/page.pdf"; do
  status=0
  "$velmora" print-preview "$work/PRN" -o "$out" 2>"$work/err" || status=$?
  [ "$status" -eq 3 ] || fail "print-preview -o $out: exit status $status, expected 3"
  grep -q "No such file or directory" "$work/err" || fail "print-preview -o $out said: $(cat "$work/err")"
done

# --- failures: the reason on stderr, and the chart goes on ----------------------
# (the l after p moves it as l alone does; status 0 when the keys end)
"$velmora" -C "$data" --headless --keys l --screenshot "$work/day_back.png" >/dev/null 2>&1
mkdir "$work/lonely" "$work/stale"
cp "$velmora" "$work/lonely/velmora"  # a program without its modules beside it
cp "$velmora" "$work/stale/velmora"   # and one with a printer module of another version
cp "$stale_module" "$work/stale/velmora-print.so"
for case in "no_folder:$velmora:pdf:$work/none/chart.pdf:No such file" \
            "no_name:$velmora:pdf::no file named" \
            "no_module:$work/lonely/velmora:pdf:$work/chart.pdf:velmora-print.so not found" \
            "stale_module:$work/stale/velmora:pdf:$work/chart.pdf:velmora-print.so: built for module interface"; do
  IFS=: read -r name program dest_kind dest_path reason <<<"$case"
  rm -f "$work/shot.png"
  "$program" -C "$data" --headless --keys pl --printer "$dest_kind:$dest_path" \
    --screenshot "$work/shot.png" >"$work/out" 2>"$work/err"
  status=$?
  [ "$status" -eq 0 ] || fail "$name: exit status $status, expected 0"
  [ -s "$work/out" ] && fail "$name: stdout $(cat "$work/out")"
  [ "$(wc -l <"$work/err")" -eq 1 ] && grep -q "$reason" "$work/err" || fail "$name: stderr $(cat "$work/err")"
  cmp -s "$work/shot.png" "$work/day_back.png" || fail "$name: the chart did not go on after p"
done
[ -e "$work/chart.pdf" ] && fail "no_module or stale_module: a PDF was written"

# --- lean start: cairo and libcups only with a PDF or CUPS destination ---------
ldd "$velmora" | grep -E 'cairo|cups' && fail "the program links cairo or libcups"
LD_DEBUG=files "$velmora" -C "$data" --headless --keys p --printer "$work/PRN" 2>"$work/ld" >/dev/null
grep -E 'velmora-print|cairo|cups' "$work/ld" | head -3 | grep . && fail "an ESC/P print loaded the PDF printer"
LD_DEBUG=files "$velmora" -C "$data" --headless --keys p --printer "pdf:$work/ld.pdf" 2>"$work/ld" >/dev/null
grep -q 'velmora-print.so' "$work/ld" || fail "a PDF print did not load velmora-print.so"

finish "pdf print"
