// The back-test picture. From the top: the question, the verdict in plain
// words, what a hit is; the plot of hit rates as points with their 95 %
// interval lines, its scale fitted to the figures (whole tens of percent
// around them, at least 20 points high) so that a difference of a few points
// shows, which is honest for points as it would not be for bars; the figures
// under each group, so the picture reads without the table; the legend; and
// the technical figures in grey at the foot.
// Sections: layout and colours; helpers; words; the scale; the groups; the text
// blocks; the whole picture.
#include "chart/backtest_chart.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>

#include "chart/chart.h"
#include "engine/dates.h"

namespace chart {
namespace {

// --- Layout and colours ------------------------------------------------------

constexpr int kTextLeft = 14, kTextColumns = 76, kLine = 11;
// The rows follow from each other: the hit paragraph starts at 26 + 4 * 11 + 4 = 74 and the plot
// at 74 + 3 * 11 + 12 = 119.
constexpr int kTitleTop = 10, kVerdictTop = 26, kVerdictLines = 4;
constexpr int kHitTop = kVerdictTop + kVerdictLines * kLine + 4, kHitLines = 3;
// The plot is therefore 169 pixels high, from row 119 down to 288, and 548 pixels wide.
constexpr int kPlotLeft = 70, kPlotRight = 618, kPlotTop = kHitTop + kHitLines * kLine + 12, kPlotBottom = 288;
// The 12 pixels between kFoldsRight and kPooledLeft hold the divider that draw_scale draws at x
// 500.
constexpr int kFoldsRight = 494;     // folds in [kPlotLeft, kFoldsRight]
constexpr int kPooledLeft = 506;     // the pooled group in [kPooledLeft, kPlotRight]
// With several folds each fold's slot is (494 - 70) / count wide: 5 folds get 84 and full labels,
// 6 folds get 70 and numbers only, and 9 folds get 47, which leaves no room for figures.
constexpr int kFullLabelWidth = 84;  // a group this wide has room for its dates,
constexpr int kFiguresWidth = 50;    // this wide for its figures, narrower for its number only
constexpr int kRowGroup = 294, kRowFirstDate = 304, kRowLastDate = 314;
constexpr int kRowFigures = 328;     // 20 higher when there are no dates to show
// The technical block gets (466 - 420) / 11 + 1 = 5 lines.
constexpr int kLegendTop = 372, kTechnicalTop = 420, kTechnicalBottom = 466;
constexpr int kMarkerHalf = 3;       // a point is a square of 7 pixels

using display::kCyan, display::kDarkGray, display::kLightBlue, display::kLightGray, display::kLightGreen,
    display::kLightRed, display::kWhite, display::kYellow;
// The map in the forecast's yellow; the baselines in colours of their own.
constexpr int kMapColor = kYellow, kZeroColor = kLightRed, kDriftColor = kLightBlue;
constexpr int kTechnicalColor = kDarkGray;  // there for whoever wants them, not in the way

// The rows of the figures under the groups: map, zero, drift and the drift's value.
struct FigureRows {
  int map, zero, drift, drift_at;
};
// The four rows are 10 pixels apart. When `dates` is empty they move up 20, into the space the two
// date rows at 304 and 314 would take, so row 328 becomes 308.
FigureRows figure_rows(const std::vector<int>& dates) {
  const int top = !dates.empty() ? kRowFigures : kRowFigures - 20;
  return {top, top + 10, top + 20, top + 30};
}

// --- Helpers -----------------------------------------------------------------

void line(display::Graphics& g, int x1, int y1, int x2, int y2) {
  display::moveto(g, x1, y1);
  display::lineto(g, x2, y2);
}

void text(display::Graphics& g, int color, int x, int y, const std::string& s) {
  display::setcolor(g, color);
  display::outtextxy(g, x, y, s.c_str());
}

// Text centred in the slot [left, left + width).
void centred(display::Graphics& g, int color, int left, int width, int y, const std::string& s) {
  // A character is taken as 8 pixels wide. For example, "fold 3" in an 84-pixel slot is 48 pixels
  // wide and starts 18 pixels in. Text wider than the slot starts left of it.
  text(g, color, left + (width - 8 * static_cast<int>(s.size())) / 2, y, s);
}

// The pattern must take exactly one double. snprintf cuts any result longer than 47 characters.
std::string format(const char* pattern, double value) {
  char buf[48];
  std::snprintf(buf, sizeof buf, pattern, value);
  return buf;
}

// Prints without a blank ("83.9%"). The sentences use spoken_percent instead, so that bind_units
// can hold each figure to its sign.
std::string percent(double fraction) { return format("%.1f%%", fraction * 100.0); }

// Words of `s` in lines of at most `width` characters. A '\x1f' binds two
// words (it prints as a blank but never breaks the line).
std::vector<std::string> wrap(const std::string& s, size_t width) {
  // Words are split on single blanks, so two blanks in a row give an empty word. A word longer
  // than `width` is never split; it gets a line of its own and overruns.
  std::vector<std::string> lines;
  std::string current;
  size_t i = 0;
  while (i < s.size()) {
    size_t end = s.find(' ', i);
    if (end == std::string::npos) end = s.size();
    const std::string word = s.substr(i, end - i);
    // The line breaks before a word when the line, one blank and the word would exceed `width`.
    // With width 10, "aaaa bbbb" has 9 characters and stays, while adding " cc" would make 12 and
    // moves "cc" on.
    if (!current.empty() && current.size() + 1 + word.size() > width) {
      lines.push_back(current);
      current.clear();
    }
    current += (current.empty() ? "" : " ") + word;
    // This skips the blank after the word. At the last word `end` equals the size, so `i` passes
    // the end and the loop stops.
    i = end + 1;
  }
  if (!current.empty()) lines.push_back(current);
  // The binder is turned into a blank only after the lines are split, so it counts as one
  // character of its word and never as a break.
  for (std::string& l : lines) std::replace(l.begin(), l.end(), '\x1f', ' ');
  return lines;
}

// Writes `s` wrapped from row `top`, at most `max_lines` lines; returns the row below.
int paragraph(display::Graphics& g, int color, int top, int max_lines, const std::string& s) {
  int y = top;
  int n = 0;
  for (const std::string& l : wrap(s, kTextColumns)) {
    // Lines past `max_lines` are not drawn and nothing marks the cut.
    if (n++ == max_lines) break;
    text(g, color, kTextLeft, y, l);
    y += kLine;
  }
  // The result is the row below the last line drawn. The callers here do not use it.
  return y;
}

// "83.9 %": a figure of the sentences.
std::string spoken_percent(double fraction) { return format("%.1f %%", fraction * 100.0); }

// The sentence with each " %" bound to its figure, for wrap.
std::string bind_units(std::string s) {
  // Only the blank before each '%' becomes the binder. The search resumes two characters on, past
  // the "%" just handled.
  for (size_t at = s.find(" %"); at != std::string::npos; at = s.find(" %", at + 2)) s[at] = '\x1f';
  return s;
}

// --- The scale ---------------------------------------------------------------

// Hit rates (in percent) from lo at the plot's bottom to hi at its top.
struct Scale {
  // The plot's top and bottom rows default to kPlotTop and kPlotBottom.
  int lo = 0, hi = 100;
  int top = kPlotTop, bottom = kPlotBottom;
  int y(double fraction) const {
    const double v = fraction * 100.0;
    // Worked example with lo 40, hi 70 and rows 119 to 288: a rate of 0.55 gives (55 - 40) / 30 *
    // 169 = 84.5, which rounds to 85, so the row is 203. Higher rates give smaller rows.
    return bottom - static_cast<int>(std::lround((v - lo) / (hi - lo) * (bottom - top)));
  }
};

// Whole tens of percent around low..high (percent), at least 20 points high.
Scale scale_around(double low, double high) {
  Scale s;
  // The margin of 1 keeps a bound that falls exactly on a ten off the edge: a high of 60.0 gives
  // ceil(6.1) * 10 = 70. The clamps keep lo in 0..80 and hi in 20..100.
  s.lo = std::clamp(static_cast<int>(std::floor((low - 1.0) / 10.0)) * 10, 0, 80);
  s.hi = std::clamp(static_cast<int>(std::ceil((high + 1.0) / 10.0)) * 10, 20, 100);
  // Because hi is at least 20, lo = hi - 20 never drops below 0. For example, low 51.5 and high 55
  // give 50..60, which widens to 40..60.
  if (s.hi - s.lo < 20) s.lo = s.hi - 20;
  return s;
}

Scale fit_scale(const engine::Backtest& backtest, const engine::Pooled& pooled) {
  // The starting values are beaten by the first rate taken. The interval bounds are used, not the
  // rates themselves, so every interval line fits on the plot.
  double low = 100.0, high = 0.0;
  auto take = [&](const engine::Rate& r) {
    low = std::min(low, r.low * 100.0);
    high = std::max(high, r.high * 100.0);
  };
  for (const engine::Fold& f : backtest.folds) {
    // Each fold's three rates are taken over kAccuracyWindow days, the same count draw_fold uses,
    // so the scale holds what is drawn.
    take(engine::wilson_rate(f.map_hits, engine::kAccuracyWindow));
    take(engine::wilson_rate(f.zero_hits, engine::kAccuracyWindow));
    take(engine::wilson_rate(f.drift_hits, engine::kAccuracyWindow));
  }
  for (const engine::Rate* r : {&pooled.map, &pooled.zero, &pooled.drift}) take(*r);
  return scale_around(low, high);
}

// With a single fold the pooled group would repeat it: the fold takes the plot.
void draw_scale(display::Graphics& g, const Scale& s, bool pooled_group) {
  // Grid lines fall every 10 points on a scale spanning more than 50, otherwise every 5. Each one
  // is labelled 40 pixels left of the plot and raised 3 pixels against its line.
  const int step = s.hi - s.lo > 50 ? 10 : 5;
  for (int v = s.lo; v <= s.hi; v += step) {
    const int y = s.y(v / 100.0);
    display::setcolor(g, kDarkGray);
    line(g, kPlotLeft, y, kPlotRight, y);
    text(g, kCyan, kPlotLeft - 40, y - 3, format("%3.0f%%", v));
  }
  // The divider between the folds and the pooled group is drawn only when draw_backtest shows a
  // pooled group, which it does for more than one fold.
  if (!pooled_group) return;
  display::setcolor(g, kDarkGray);
  line(g, (kFoldsRight + kPooledLeft) / 2, kPlotTop, (kFoldsRight + kPooledLeft) / 2, kPlotBottom);
}

// --- The groups --------------------------------------------------------------

// A hit rate as a square with its 95 % interval as a line with end ticks.
void draw_point(display::Graphics& g, const Scale& s, int x, const engine::Rate& r, int color) {
  display::setcolor(g, color);
  // The interval runs from the high row (the upper one) to the low row, with ticks 3 pixels to
  // each side. The marker is 7 horizontal lines of 7 pixels each.
  const int y_high = s.y(r.high), y_low = s.y(r.low), y = s.y(r.rate);
  line(g, x, y_high, x, y_low);
  line(g, x - 3, y_high, x + 3, y_high);
  line(g, x - 3, y_low, x + 3, y_low);
  for (int dy = -kMarkerHalf; dy <= kMarkerHalf; ++dy) line(g, x - kMarkerHalf, y + dy, x + kMarkerHalf, y + dy);
}

// The three points of a group, spread over the middle of [left, left + width).
void draw_points(display::Graphics& g, const Scale& s, int left, int width, const engine::Rate (&rates)[3]) {
  static constexpr int kColors[3] = {kMapColor, kZeroColor, kDriftColor};
  // The gap is a quarter of the slot, clamped to 8..24. For the 112-pixel pooled slot, 28 clamps
  // to 24, so the centre of 562 puts the points at 538, 562 and 586.
  const int gap = std::clamp(width / 4, 8, 24);
  const int centre = left + width / 2;
  for (int i = 0; i < 3; ++i) draw_point(g, s, centre + (i - 1) * gap, rates[i], kColors[i]);
}

void draw_figures(display::Graphics& g, int left, int width, const engine::Rate (&rates)[3],
                  const FigureRows& rows) {
  // The rates come in the order map, zero, drift, matching the colours in draw_points and the
  // labels drawn at x 12 in draw_backtest.
  centred(g, kMapColor, left, width, rows.map, percent(rates[0].rate));
  centred(g, kZeroColor, left, width, rows.zero, percent(rates[1].rate));
  centred(g, kDriftColor, left, width, rows.drift, percent(rates[2].rate));
}

// The group's name and, when known and there is room, the dates of its window.
void draw_label(display::Graphics& g, int left, int width, const std::string& name, const std::string& first,
                const std::string& last) {
  centred(g, kWhite, left, width, kRowGroup, name);
  // Dates appear only when the slot is at least 84 pixels wide and the first date is not empty.
  // The last date is drawn without a check of its own.
  if (width < kFullLabelWidth || first.empty()) return;
  centred(g, kLightGray, left, width, kRowFirstDate, first);
  centred(g, kLightGray, left, width, kRowLastDate, last);
}

// The group is named by the fold's number in the table (0 the newest).
void draw_fold(display::Graphics& g, const Scale& s, const engine::Fold& f, int left, int width,
               const std::vector<int>& dates) {
  // A slot of 84 pixels or more names the fold "fold k"; a narrower one shows k alone. Under 50
  // pixels the figures and the drift value are left out, and the drift value loses its "at" and
  // "%" below 84 pixels.
  const int n = engine::kAccuracyWindow;
  const engine::Rate rates[3] = {engine::wilson_rate(f.map_hits, n), engine::wilson_rate(f.zero_hits, n),
                                 engine::wilson_rate(f.drift_hits, n)};
  draw_points(g, s, left, width, rates);
  const bool full = width >= kFullLabelWidth;
  draw_label(g, left, width, full ? "fold " + std::to_string(f.k) : std::to_string(f.k),
             engine::date_of_day(dates, f.layout.window_first), engine::date_of_day(dates, f.layout.window_last));
  if (width < kFiguresWidth) return;
  const FigureRows rows = figure_rows(dates);
  draw_figures(g, left, width, rates, rows);
  centred(g, kDriftColor, left, width, rows.drift_at, format(full ? "at %+.2f%%" : "%+.2f", f.drift.percent()));
}

void draw_pooled(display::Graphics& g, const Scale& s, const engine::Backtest& backtest,
                 const engine::Pooled& pooled, const std::vector<int>& dates) {
  // The pooled slot is 618 - 506 = 112 pixels wide, so it always has room for dates and figures.
  // Because the folds are stored newest first, its dates run from the last fold's first window day
  // to the first fold's last window day.
  const int left = kPooledLeft, width = kPlotRight - kPooledLeft;
  const engine::Rate rates[3] = {pooled.map, pooled.zero, pooled.drift};
  draw_points(g, s, left, width, rates);
  draw_label(g, left, width, "all folds",
             engine::date_of_day(dates, backtest.folds.back().layout.window_first),
             engine::date_of_day(dates, backtest.folds.front().layout.window_last));
  draw_figures(g, left, width, rates, figure_rows(dates));
}

// --- The text blocks ---------------------------------------------------------

// The three forecasts as both pictures' legends name them.
const struct {
  // The entries are in the same order as the colours in draw_points: map, zero, drift.
  int color;
  const char* label;
} kLegendEntries[] = {
    {kMapColor, "the map: learned only from the days before each fold"},
    {kZeroColor, "forecasting no change (a forecast of 0 %)"},
    {kDriftColor, "forecasting the average drift of the days before each fold"},
};

void draw_legend(display::Graphics& g) {
  // The legend rows are 372, 383, 394 and 405. Each marker is a 7-pixel square centred at x 21,
  // three pixels below the text row.
  int y = kLegendTop;
  for (const auto& e : kLegendEntries) {
    display::setcolor(g, e.color);
    for (int dy = -kMarkerHalf; dy <= kMarkerHalf; ++dy) line(g, 21 - kMarkerHalf, y + 3 + dy, 21 + kMarkerHalf, y + 3 + dy);
    text(g, kLightGray, 36, y, e.label);
    y += kLine;
  }
  text(g, kLightGray, 36, y, "lines: where the true rate lies, 19 times in 20 (95 % interval)");
}

std::string day_ranges(const engine::Backtest& backtest) {
  std::string out;
  // The folds are walked in reverse so that the ranges read oldest first, as "a-b, c-d".
  for (auto f = backtest.folds.rbegin(); f != backtest.folds.rend(); ++f) {
    out += (out.empty() ? "" : ", ") + std::to_string(f->layout.window_first) + "-" +
           std::to_string(f->layout.window_last);
  }
  return out;
}

void draw_technical(display::Graphics& g, const engine::Backtest& backtest, const engine::Pooled& pooled,
                    const engine::Verdict& verdict) {
  // Builds one long string (the fold layout, the pooled rates with their intervals, and the
  // verdict) and lets paragraph wrap it into the grey block.
  const engine::BacktestOptions& o = backtest.options;
  const size_t count = backtest.folds.size();
  char head[160];
  std::snprintf(head, sizeof head,
                "Walk-forward back-test: horizon %d, focus %d, %zu fold%s of 400 days (days %s).", o.horizon,
                o.focus, count, count == 1 ? "" : "s", day_ranges(backtest).c_str());
  std::string s = head;
  s += " Pooled hit rates with 95% Wilson intervals: map " + percent(pooled.map.rate) + " (" +
       percent(pooled.map.low) + "-" + percent(pooled.map.high) + "), zero " + percent(pooled.zero.rate) + " (" +
       percent(pooled.zero.low) + "-" + percent(pooled.zero.high) + "), drift " + percent(pooled.drift.rate) +
       " (" + percent(pooled.drift.low) + "-" + percent(pooled.drift.high) + ").";
  // Both branches give non-empty text, so raising its first letter to a capital is always in
  // range.
  std::string v = verdict.outcome == engine::Verdict::Outcome::kCannotBeJudged
                      ? "no verdict: horizon 1 cannot be judged"  // the words at the top say why
                      : verdict_text(verdict);
  v[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(v[0])));
  // "p = 0.003" and "p < 0.0001" stay on one line.
  for (const char* held : {"p = ", "p < "}) {
    const size_t at = v.find(held);
    // The blanks at positions 1 and 3 of the first "p = " or "p < " become binders, so wrap keeps
    // "p = 0.003" whole. Only the first occurrence of each form is bound.
    if (at != std::string::npos) v[at + 1] = v[at + 3] = '\x1f';
  }
  s += " " + v + ".";
  paragraph(g, kTechnicalColor, kTechnicalTop, (kTechnicalBottom - kTechnicalTop) / kLine + 1, s);
}

}  // namespace

// --- Words -------------------------------------------------------------------

std::string cannot_be_judged_reason() {
  // This sentence is shared by verdict_text and verdicts_in_words, so both give the same reason.
  return "one day ahead the range is a single change, which a forecast hits only by matching it exactly";
}

std::string verdict_text(const engine::Verdict& v) {
  // Horizon 1 returns here, before the switch. Its case in the switch is therefore never reached
  // from this point and only shares the wording for no clear difference.
  if (v.outcome == engine::Verdict::Outcome::kCannotBeJudged) {
    return "none: horizon 1 cannot be judged, as " + cannot_be_judged_reason() +
           " (every forecaster scores near 0 %); judge horizons of 2 days or more";
  }
  // Any baseline other than kDrift is named "the forecast of 0".
  const std::string baseline = v.baseline == engine::Verdict::Baseline::kDrift ? "drift" : "the forecast of 0";
  std::string text;
  switch (v.outcome) {
    case engine::Verdict::Outcome::kMapBetter:
      text = "the map beats the best baseline, " + baseline;
      break;
    case engine::Verdict::Outcome::kMapWorse:
      text = "the map loses to the best baseline, " + baseline;
      break;
    case engine::Verdict::Outcome::kNoClearDifference:
    case engine::Verdict::Outcome::kCannotBeJudged:
      text = "no clear difference between the map and the best baseline, " + baseline;
      break;
  }
  // n is the number of days on which exactly one of the two forecasts hit, which is what McNemar's
  // test compares. With n 0 no p-value is shown.
  const int n = v.discordance.map_only + v.discordance.other_only;
  char detail[160];
  if (n == 0) {
    std::snprintf(detail, sizeof detail, " (both hit on the same days)");
  } else {
    char p[32];
    if (v.p < 0.0001) {
      std::snprintf(p, sizeof p, "p < 0.0001");
    } else {
      // %.2g keeps two significant digits: 0.0034 prints as "p = 0.0034" and 0.05 as "p = 0.05".
      std::snprintf(p, sizeof p, "p = %.2g", v.p);
    }
    std::snprintf(detail, sizeof detail, " (McNemar %s: of %d days where only one hit, the map hit %d)", p, n,
                  v.discordance.map_only);
  }
  return text + detail;
}

std::string chance_in_words(double p) {
  // The negated test also sends NaN to this branch.
  if (!(p >= 1e-6)) return "less than once in a million";
  static const char* const kPowers[] = {"10", "100", "1,000", "10,000", "100,000", "a million"};
  // The smallest power of ten in which the chance comes at least once, rounded.
  for (int m = 1; m <= 6; ++m) {
    // The loop finds the smallest power 10^m in which the chance comes about once. For p = 0.03, m
    // = 1 gives 0.3, which is skipped, and m = 2 gives 3: "about 3 times in 100". For p = 0.0095,
    // m = 2 gives 0.95, which rounds to 1: "about once in 100".
    const double times = p * std::pow(10.0, m);
    if (times < 0.95) continue;
    // For m above 1 the previous power gave less than 0.95, so this value is below 9.5 and rounds
    // to at most 9. Only at m = 1 can it reach 10, for example p = 0.97.
    const long rounded = std::lround(times);  // below 10 but for m = 1
    if (rounded >= 10) return "nearly every time";
    return "about " + (rounded == 1 ? std::string("once") : std::to_string(rounded) + " times") + " in " +
           kPowers[m - 1];
  }
  // For any p of at least 1e-6, m = 6 gives at least 1, so the loop returns before this line.
  return "less than once in a million";
}

std::string plain_verdict(const engine::Pooled& pooled, const engine::Verdict& v) {
  if (v.outcome == engine::Verdict::Outcome::kCannotBeJudged) {
    return "One day ahead no forecast can be judged: the range of one day is a single change, which a "
           "forecast hits only by matching it exactly, so every forecaster almost always misses. Try 2 days "
           "or more.";
  }
  const bool drift = v.baseline == engine::Verdict::Baseline::kDrift;
  const std::string other = drift ? "simply forecasting the average drift of the days before" : "simply forecasting no change";
  // The rate compared is that of the baseline the verdict chose, so the figures match the baseline
  // named in the sentence.
  const double map_rate = pooled.map.rate, other_rate = drift ? pooled.drift.rate : pooled.zero.rate;
  // spoken_percent writes " %" so that bind_units in draw_backtest can hold each figure to its
  // sign.
  const std::string figures = ": " + spoken_percent(map_rate) + " against " + spoken_percent(other_rate);
  const int n = v.discordance.map_only + v.discordance.other_only;
  // When no day had exactly one hit, no chance phrase is added, since the two forecasts cannot be
  // told apart at all.
  if (n == 0) return "The map's forecasts came true on the very same days as " + other + figures + ".";
  const std::string chance = "; a difference this large would come by chance " + chance_in_words(v.p);
  switch (v.outcome) {
    case engine::Verdict::Outcome::kMapBetter:
      return "The map's forecasts came true more often than " + other + figures + chance + ".";
    case engine::Verdict::Outcome::kMapWorse:
      return "The map's forecasts came true less often than " + other + figures + chance + ".";
    case engine::Verdict::Outcome::kNoClearDifference:
    case engine::Verdict::Outcome::kCannotBeJudged:
      break;
  }
  return "The map's forecasts came true about as often as " + other + figures + chance +
         ", so the map cannot be told from it.";
}

// --- The whole picture -------------------------------------------------------

void draw_backtest(display::Graphics& g, const engine::Backtest& backtest,
                   const std::vector<int>& dates) {
  // The screen is cleared and boxed first, so an empty back-test still leaves a clean, framed
  // page. The pool and the verdict are computed once and shared by every part below.
  display::cleardevice(g);
  mk_box(g);
  display::settextstyle(g, 0, 0, 1);
  if (backtest.folds.empty()) return;
  const engine::Pooled pooled = engine::pool(backtest);
  const engine::Verdict verdict = engine::judge(pooled, backtest.options.horizon);

  centred(g, kWhite, 0, display::kWidth, kTitleTop, "Did the map's forecasts come true more often than simple ones?");
  // Green marks a verdict for the map, red one against it, and white the rest, including horizon
  // 1.
  const int verdict_color = verdict.outcome == engine::Verdict::Outcome::kMapBetter  ? kLightGreen
                            : verdict.outcome == engine::Verdict::Outcome::kMapWorse ? kLightRed
                                                                                      : kWhite;
  paragraph(g, verdict_color, kVerdictTop, kVerdictLines, bind_units(plain_verdict(pooled, verdict)));
  paragraph(g, kLightGray, kHitTop, kHitLines,
            "A forecast came true (a hit) when the change it foresaw lies within the range the index "
            "really moved over the next " + std::to_string(backtest.options.horizon) +
            " trading days: between the chart's two blue curves.");

  // The scale is fitted before any point is drawn, from the same rates draw_fold and draw_pooled
  // compute, so every interval lies within the plot.
  const Scale s = fit_scale(backtest, pooled);
  const int count = static_cast<int>(backtest.folds.size());
  draw_scale(g, s, count > 1);
  // Several folds share 70..494, which is 424 pixels; a single fold takes 70..618, which is 548
  // pixels. Four folds get 106 pixels each. Integer division leaves any remainder unused at the
  // right.
  const int width = ((count > 1 ? kFoldsRight : kPlotRight) - kPlotLeft) / count;
  for (int i = 0; i < count; ++i) {
    // Oldest on the left: the folds are stored newest first.
    draw_fold(g, s, backtest.folds[static_cast<size_t>(count - 1 - i)], kPlotLeft + i * width, width, dates);
  }
  if (count > 1) draw_pooled(g, s, backtest, pooled, dates);
  // The row names use the same figure_rows as the groups, so they line up with the figures whether
  // or not dates are shown.
  const FigureRows rows = figure_rows(dates);
  text(g, kMapColor, 12, rows.map, "map");
  text(g, kZeroColor, 12, rows.zero, "no chg");
  text(g, kDriftColor, 12, rows.drift, "drift");
  draw_legend(g);
  draw_technical(g, backtest, pooled, verdict);
}

// --- Several horizons ----------------------------------------------------------

namespace {

const char* baseline_words(engine::Verdict::Baseline b) {
  // These are shorter words than verdict_text's, for use inside the horizon sentences.
  return b == engine::Verdict::Baseline::kDrift ? "drift" : "no change";
}

// "a", "a and b", "a, b and c"
std::string joined(const std::vector<std::string>& parts) {
  // An empty list gives "" and a single part is returned as it stands.
  std::string out;
  for (size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) out += i + 1 == parts.size() ? " and " : ", ";
    out += parts[i];
  }
  return out;
}

// Runs of neighbouring horizons (in the list) with the same outcome, each
// named with its baseline when they all share one; runs against the same
// baseline in one phrase: "better than drift at horizons 5 to 8 and 10 to 15".
std::vector<std::string> runs_of(const std::vector<engine::Backtest>& backtests,
                                 const std::vector<engine::Verdict>& verdicts, engine::Verdict::Outcome outcome,
                                 const char* word) {
  // Horizons are neighbours by their places in the list, not by their values. A run whose verdicts
  // do not all share the first one's baseline is named "the better simple forecast". Phrases keep
  // the order in which their baseline first appears.
  std::vector<std::pair<std::string, std::vector<std::string>>> phrases;  // baseline, its stretches
  size_t i = 0;
  while (i < verdicts.size()) {
    if (verdicts[i].outcome != outcome) {
      ++i;
      continue;
    }
    size_t end = i;
    bool same = true;
    while (end + 1 < verdicts.size() && verdicts[end + 1].outcome == outcome) {
      ++end;
      same = same && verdicts[end].baseline == verdicts[i].baseline;
    }
    const std::string than = same ? baseline_words(verdicts[i].baseline) : "the better simple forecast";
    // backtests and verdicts are read at the same index, so they must come in the same order and
    // be at least as long as each other.
    const int first = backtests[i].options.horizon, last = backtests[end].options.horizon;
    const std::string stretch = first == last ? std::to_string(first) : std::to_string(first) + " to " + std::to_string(last);
    auto it = std::find_if(phrases.begin(), phrases.end(), [&](const auto& p) { return p.first == than; });
    if (it == phrases.end()) {
      phrases.push_back({than, {}});
      it = phrases.end() - 1;
    }
    it->second.push_back(stretch);
    i = end + 1;
  }
  std::vector<std::string> out;
  for (const auto& [than, stretches] : phrases) {
    // "horizon" is singular only for one stretch holding one horizon. A stretch such as "5 to 8"
    // contains a blank and so counts as several.
    const bool one = stretches.size() == 1 && stretches[0].find(' ') == std::string::npos;
    out.push_back(std::string(word) + " than " + than + (one ? " at horizon " : " at horizons ") + joined(stretches));
  }
  return out;
}

// --- The horizon plot ---

constexpr int kHzWhyTop = 74, kHzCaptionTop = 86;
// The horizon plot runs from row 106 to 280. kHzPad keeps the first and last points 12 pixels in
// from the plot's sides.
constexpr int kHzPlotTop = 106, kHzPlotBottom = 280, kHzPad = 12;
constexpr int kHzTicks = 285, kHzAxisTitle = 296, kHzStripTop = 310, kHzStripHeight = 8;
constexpr int kHzLegendTop = 326, kHzTechnicalTop = 404;
constexpr int kBetterColor = kLightGreen, kWorseColor = kLightRed, kUnclearColor = kLightGray;
constexpr int kZeroLineColor = kWhite, kLabelColor = kLightGray;

int outcome_color(engine::Verdict::Outcome outcome) {
  return outcome == engine::Verdict::Outcome::kMapBetter  ? kBetterColor
         : outcome == engine::Verdict::Outcome::kMapWorse ? kWorseColor
                                                          : kUnclearColor;
}

// The horizons that can be judged, with their verdicts and differences.
struct Judged {
  std::vector<int> horizons;
  std::vector<engine::Verdict> verdicts;
  std::vector<engine::Difference> differences;  // map minus the better baseline
};

// Horizons that cannot be judged are skipped, so the three vectors stay aligned with one another
// but not with `backtests`. Each difference is computed from the verdict's discordant days and the
// pooled map's day count, and each backtest is pooled again for that count.
Judged judged_of(const std::vector<engine::Backtest>& backtests, const std::vector<engine::Verdict>& verdicts) {
  Judged out;
  for (size_t i = 0; i < backtests.size(); ++i) {
    if (verdicts[i].outcome == engine::Verdict::Outcome::kCannotBeJudged) continue;
    out.horizons.push_back(backtests[i].options.horizon);
    out.verdicts.push_back(verdicts[i]);
    out.differences.push_back(engine::paired_difference(verdicts[i].discordance, engine::pool(backtests[i]).map.days));
  }
  return out;
}

struct HorizonAxis {
  int first = 0, last = 0;
  int x(int horizon) const {
    // A single horizon sits at x 344. Otherwise the horizons spread linearly over 82..606: with
    // first 2 and last 20, horizon 11 gives t = 0.5 and x = 82 + 262 = 344.
    if (first == last) return (kPlotLeft + kPlotRight) / 2;
    const double t = static_cast<double>(horizon - first) / (last - first);
    return kPlotLeft + kHzPad + static_cast<int>(std::lround(t * (kPlotRight - kPlotLeft - 2 * kHzPad)));
  }
};

// Percentage points from lo at the plot's bottom to hi at its top, in whole
// steps, always holding 0.
struct PointScale {
  // These defaults span -5..5 in steps of 1.
  int lo = -5, hi = 5, step = 1;
  int y(double fraction) const {
    const double v = fraction * 100.0;
    return kHzPlotBottom - static_cast<int>(std::lround((v - lo) / (hi - lo) * (kHzPlotBottom - kHzPlotTop)));
  }
};

PointScale point_scale(const std::vector<engine::Difference>& differences) {
  // Starting at -1 and +1 keeps 0 strictly inside the scale and the span at least 2 points,
  // whatever the differences are.
  double low = -1.0, high = 1.0;  // at least a point either side of 0
  for (const engine::Difference& d : differences) {
    low = std::min(low, d.low * 100.0);
    high = std::max(high, d.high * 100.0);
  }
  PointScale s;
  // The smallest step giving at most 8 intervals is taken. With low -3.2 and high 7.5, step 1
  // spans -4..8, which is 12 intervals, so step 2 is taken with the same -4..8, which is 6
  // intervals. If no step fits, step 50 is kept with its span.
  for (int step : {1, 2, 5, 10, 20, 50}) {
    s.step = step;
    s.lo = static_cast<int>(std::floor(low / step)) * step;
    s.hi = static_cast<int>(std::ceil(high / step)) * step;
    if ((s.hi - s.lo) / step <= 8) break;
  }
  return s;
}

// A dot is drawn as a line of one point.
void dot(display::Graphics& g, int x, int y) { line(g, x, y, x, y); }

void square(display::Graphics& g, int x, int y, int half) {
  for (int dy = -half; dy <= half; ++dy) line(g, x - half, y + dy, x + half, y + dy);
}

// The grid in dark grey, labelled "+4 pts"; the zero line white and whole.
void draw_point_scale(display::Graphics& g, const PointScale& s) {
  // Labels are right-aligned 6 pixels left of the plot: "+4 pts" has 6 characters and starts at 70
  // - 6 - 48 = 16. Grid lines are dotted every 4 pixels; the zero line is drawn whole and white
  // after the loop, over the grid.
  for (int v = s.lo; v <= s.hi; v += s.step) {
    const int y = s.y(v / 100.0);
    const std::string label = v == 0 ? "0 pts" : format("%+.0f pts", v);
    if (v != 0) {
      display::setcolor(g, kDarkGray);
      for (int x = kPlotLeft; x <= kPlotRight; x += 4) dot(g, x, y);
    }
    text(g, v == 0 ? kZeroLineColor : kLabelColor, kPlotLeft - 6 - 8 * static_cast<int>(label.size()), y - 3, label);
  }
  display::setcolor(g, kZeroLineColor);
  line(g, kPlotLeft, s.y(0.0), kPlotRight, s.y(0.0));
}

void draw_horizon_ticks(display::Graphics& g, const HorizonAxis& axis) {
  // The smallest step giving at most 10 intervals is taken, and 2000 if none does. The first tick
  // is the first horizon rounded up to a multiple of the step: for horizons 2 to 30 the step is 5
  // and the ticks are 5, 10 and so on to 30, with none at 2.
  static constexpr int kSteps[] = {1, 2, 5, 10, 20, 50, 100, 200, 500, 1000, 2000};
  int step = kSteps[std::size(kSteps) - 1];
  for (int candidate : kSteps) {
    if ((axis.last - axis.first) / candidate <= 10) {
      step = candidate;
      break;
    }
  }
  std::vector<int> ticks;
  for (int h = (axis.first + step - 1) / step * step; h <= axis.last; h += step) ticks.push_back(h);
  // A single horizon, or a span with no multiple of the step in it, gets one tick at the first
  // horizon.
  if (ticks.empty() || axis.first == axis.last) ticks = {axis.first};
  for (int h : ticks) {
    const int x = axis.x(h);
    display::setcolor(g, kDarkGray);
    line(g, x, kHzPlotBottom, x, kHzPlotBottom + 3);
    const std::string label = std::to_string(h);
    // Each tick label is centred on its tick, at 4 pixels per half character.
    text(g, kLabelColor, x - 4 * static_cast<int>(label.size()), kHzTicks + 1, label);
  }
  centred(g, kLabelColor, kPlotLeft, kPlotRight - kPlotLeft, kHzAxisTitle,
          "horizon: how many trading days ahead the forecast looks");
}

// Each horizon's difference as a point with its 95 % interval as a line, in
// the colour of its verdict, over a guide joining the points.
void draw_differences(display::Graphics& g, const HorizonAxis& axis, const PointScale& s, const Judged& judged) {
  const size_t n = judged.horizons.size();
  display::setcolor(g, kDarkGray);
  // The guide is drawn first, in dark grey, so the intervals and markers lie over it.
  for (size_t i = 0; i + 1 < n; ++i) {
    line(g, axis.x(judged.horizons[i]), s.y(judged.differences[i].value), axis.x(judged.horizons[i + 1]),
         s.y(judged.differences[i + 1].value));
  }
  // With more than 20 horizons the markers shrink to 3 pixels and the interval ticks are left out,
  // so that neighbours do not merge.
  const int half = n <= 20 ? 3 : 1;
  for (size_t i = 0; i < n; ++i) {
    const int x = axis.x(judged.horizons[i]);
    const engine::Difference& d = judged.differences[i];
    display::setcolor(g, outcome_color(judged.verdicts[i].outcome));
    line(g, x, s.y(d.high), x, s.y(d.low));
    if (n <= 20) {
      line(g, x - 2, s.y(d.high), x + 2, s.y(d.high));
      line(g, x - 2, s.y(d.low), x + 2, s.y(d.low));
    }
    square(g, x, s.y(d.value), half);
  }
}

// Under the axis, each horizon's verdict as a coloured stretch of a strip.
void draw_verdict_strip(display::Graphics& g, const HorizonAxis& axis, const Judged& judged) {
  text(g, kLabelColor, 12, kHzStripTop, "verdict");
  const size_t n = judged.horizons.size();
  for (size_t i = 0; i < n; ++i) {
    const int x = axis.x(judged.horizons[i]);
    // Each stretch reaches halfway to its neighbours, and the +1 keeps two stretches from sharing
    // a column: for x 100 and 140 the first ends at 120 and the second starts at 121. The ends
    // reach 6 pixels beyond the outer points.
    int left = i == 0 ? x - 6 : (axis.x(judged.horizons[i - 1]) + x) / 2 + 1;
    int right = i + 1 == n ? x + 6 : (axis.x(judged.horizons[i + 1]) + x) / 2;
    // A lone horizon gets a stretch 41 pixels wide, centred on it.
    if (n == 1) left = x - 20, right = x + 20;
    display::setcolor(g, outcome_color(judged.verdicts[i].outcome));
    for (int y = kHzStripTop; y < kHzStripTop + kHzStripHeight; ++y) line(g, left, y, right, y);
  }
}

void draw_horizons_legend(display::Graphics& g, size_t tested) {
  // The note that allows for several tests appears only with more than one horizon, matching the
  // Holm adjustment named in the technical lines.
  const std::string allowing = tested > 1 ? ", allowing for the " + std::to_string(tested) + " horizons tested" : "";
  const struct {
    int color;
    std::string label;
  } entries[] = {
      {kBetterColor, "the map came true clearly more often than the better simple forecast"},
      {kWorseColor, "the map came true clearly less often than the better simple forecast"},
      {kUnclearColor, "no clear difference" + allowing},
  };
  int y = kHzLegendTop;
  for (const auto& e : entries) {
    display::setcolor(g, e.color);
    square(g, 21, y + 3, kMarkerHalf);
    text(g, kLabelColor, 36, y, e.label);
    y += kLine;
  }
  display::setcolor(g, kLabelColor);
  // This vertical stroke at x 21 stands for the interval lines of the plot.
  line(g, 21, y - 1, 21, y + 7);
  text(g, kLabelColor, 36, y, "line: where the true difference lies, 19 times in 20 (95 % interval)");
  y += kLine;
  for (const char* l : {"better simple forecast: no change, or the average drift of the days",
                        "before, whichever came true more often at that horizon"}) {
    text(g, kLabelColor, 36, y, l);
    y += kLine;
  }
}

}  // namespace

// The wording is short, for a single horizon. The same-days note appears only when no day had
// exactly one hit.
std::string horizon_verdict_text(const engine::Verdict& v) {
  const std::string than = baseline_words(v.baseline);
  switch (v.outcome) {
    case engine::Verdict::Outcome::kMapBetter:
      return "better than " + than;
    case engine::Verdict::Outcome::kMapWorse:
      return "worse than " + than;
    case engine::Verdict::Outcome::kCannotBeJudged:
      return "cannot be judged: the range of one day is a single change";
    case engine::Verdict::Outcome::kNoClearDifference:
      break;
  }
  if (v.discordance.map_only + v.discordance.other_only == 0) {
    return "no clear difference from " + than + " (both hit on the same days)";
  }
  return "no clear difference from " + than;
}

namespace {

// The sentence of the verdicts; with `unjudged_too`, and horizon 1 among
// them, then the one on why horizon 1 cannot be judged.
std::string verdicts_in_words(const std::vector<engine::Backtest>& backtests, bool unjudged_too) {
  using O = engine::Verdict::Outcome;
  // tested counts the judged verdicts. The sentence naming horizon 1 is prepared whenever any
  // verdict cannot be judged.
  const std::vector<engine::Verdict> verdicts = engine::judge_horizons(backtests);
  const size_t tested = static_cast<size_t>(std::count_if(
      verdicts.begin(), verdicts.end(), [](const engine::Verdict& v) { return v.outcome != O::kCannotBeJudged; }));
  const std::string unjudged = tested < verdicts.size()
                                   ? "Horizon 1 cannot be judged: " + cannot_be_judged_reason() + "."
                                   : "";
  // With nothing judged, only that sentence is returned, or "" when `backtests` is empty.
  if (tested == 0) return unjudged;
  const std::vector<std::string> better = runs_of(backtests, verdicts, O::kMapBetter, "better");
  const std::vector<std::string> worse = runs_of(backtests, verdicts, O::kMapWorse, "worse");
  const bool unclear = std::any_of(verdicts.begin(), verdicts.end(),
                                   [](const engine::Verdict& v) { return v.outcome == O::kNoClearDifference; });
  const std::string allowing = tested > 1 ? "Allowing for the " + std::to_string(tested) + " horizons tested, " : "";
  // The sentence begins with a capital whether or not the allowance leads it.
  auto opening = [&](std::string rest) {
    // After the allowance the sentence goes on in lower case: "Allowing for the 5 horizons tested,
    // the map does ...".
    if (!allowing.empty()) rest[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(rest[0])));
    return allowing + rest;
  };
  std::string out;
  // Without any better run the sentence leads with the lack of one and adds the worse runs.
  // Otherwise it lists the better and worse runs together and mentions the unclear horizons only
  // if some exist.
  if (better.empty()) {
    out = opening(tested == 1 ? "At this horizon the map does not clearly do better than the simple forecasts"
                              : "There is no horizon where the map clearly does better than the simple forecasts");
    if (!worse.empty()) out += "; it does " + joined(worse);
  } else {
    std::vector<std::string> all = better;
    all.insert(all.end(), worse.begin(), worse.end());
    out = opening("The map does " + joined(all));
    if (unclear) out += "; at the other horizons it cannot be told from the better simple forecast";
  }
  out += ".";
  // The reason for horizon 1 is appended only when asked for and only when some verdict could not
  // be judged.
  return unjudged.empty() || !unjudged_too ? out : out + " " + unjudged;
}

}  // namespace

std::string horizons_in_words(const std::vector<engine::Backtest>& backtests) {
  // The text form always carries the reason for horizon 1 where it applies.
  return verdicts_in_words(backtests, true);
}

void draw_horizons(display::Graphics& g, const std::vector<engine::Backtest>& backtests) {
  display::cleardevice(g);
  mk_box(g);
  display::settextstyle(g, 0, 0, 1);
  if (backtests.empty()) return;
  // The verdicts are judged here for the plot, and verdicts_in_words judges the same backtests
  // again for its sentence.
  const std::vector<engine::Verdict> verdicts = engine::judge_horizons(backtests);
  const Judged judged = judged_of(backtests, verdicts);
  const size_t n = judged.horizons.size();
  const bool any_better = std::any_of(judged.verdicts.begin(), judged.verdicts.end(), [](const engine::Verdict& v) {
    return v.outcome == engine::Verdict::Outcome::kMapBetter;
  });
  const bool any_worse = std::any_of(judged.verdicts.begin(), judged.verdicts.end(), [](const engine::Verdict& v) {
    return v.outcome == engine::Verdict::Outcome::kMapWorse;
  });

  centred(g, kWhite, 0, display::kWidth, kTitleTop, "At which horizons did the map's forecasts come true more often?");
  // Green is used only when every clear verdict favours the map, and red only when every one goes
  // against it. Mixed results, or none, stay white.
  const int verdict_color = any_better && !any_worse ? kBetterColor : any_worse && !any_better ? kWorseColor : kWhite;
  // Horizon 1 is left out of the picture: its reason goes in the last lines.
  paragraph(g, verdict_color, kVerdictTop, 4, verdicts_in_words(backtests, n == 0));
  // With nothing judged the page keeps only its title and sentence; the plot, legend and technical
  // lines are not drawn.
  if (n == 0) return;
  text(g, kLabelColor, kTextLeft, kHzWhyTop,
       "Every forecaster hits more often far ahead: a wider range is easier to hit.");
  text(g, kWhite, kTextLeft, kHzCaptionTop,
       "Shown here: the map's hit rate minus the better simple forecast's, in points.");

  const PointScale s = point_scale(judged.differences);
  draw_point_scale(g, s);
  // The axis spans the first and last judged horizons in list order.
  const HorizonAxis axis{judged.horizons.front(), judged.horizons.back()};
  draw_differences(g, axis, s, judged);
  draw_horizon_ticks(g, axis);
  draw_verdict_strip(g, axis, judged);
  draw_horizons_legend(g, n);

  const engine::BacktestOptions& o = backtests.front().options;
  // The fold counts can differ between horizons, so the text gives a range such as "3 to 5 folds"
  // and uses the singular only when every backtest has one fold.
  size_t fewest = backtests.front().folds.size(), most = fewest;
  for (const engine::Backtest& bt : backtests) {
    fewest = std::min(fewest, bt.folds.size());
    most = std::max(most, bt.folds.size());
  }
  const std::string which = n == 1 ? "horizon " + std::to_string(axis.first)
                                   : std::to_string(n) + " horizons from " + std::to_string(axis.first) + " to " +
                                         std::to_string(axis.last);
  char head[320];
  // The temporary string behind the c_str() argument lives until the end of the whole expression,
  // so snprintf reads valid text.
  std::snprintf(head, sizeof head, "Back-test at %s, focus %d, %zu%s fold%s of 400 days each%s. ", which.c_str(),
                o.focus, fewest, fewest == most ? "" : (" to " + std::to_string(most)).c_str(),
                most == 1 ? "" : "s", n < backtests.size() ? " (horizon 1 left out: one day ahead a forecast hits only by matching the change "
                                       "exactly, so it cannot be judged)"
                                     : "");
  // Holm's adjustment is named only when more than one horizon was tested.
  const std::string adjustment =
      n > 1 ? ", its p-values adjusted by Holm's method for the " + std::to_string(n) + " horizons tested," : "";
  // The technical block gets (466 - 404) / 11 + 1 = 6 lines.
  paragraph(g, kLabelColor, kHzTechnicalTop, (kTechnicalBottom - kHzTechnicalTop) / kLine + 1,
            std::string(head) + "Verdict: McNemar's test of the map against the better simple forecast" +
                adjustment + " at 5%. Every figure: velmora backtest --horizons ... --csv FILE.");
}

}  // namespace chart
