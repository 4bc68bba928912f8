// The back-test picture. The hit-rate scale is fitted to the figures (whole
// tens of percent around them, at least 20 points high) so that differences
// of a few points stay visible; every figure is also written out in text under
// its bar group, so the picture reads without the table.
// Sections: layout and colours; helpers; the scale; the groups; legend and verdict.
#include "chart/backtest_chart.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "chart/chart.h"

namespace chart {
namespace {

// --- Layout and colours ------------------------------------------------------

constexpr int kPlotLeft = 70, kPlotRight = 618, kPlotTop = 44, kPlotBottom = 288;
constexpr int kFoldsRight = 494;   // folds in [kPlotLeft, kFoldsRight]
constexpr int kPooledLeft = 506;   // the pooled group in [kPooledLeft, kPlotRight]
constexpr int kFullLabelWidth = 84;  // a group this wide has room for its days and dates,
constexpr int kFiguresWidth = 50;    // this wide for its figures, narrower for its number only
constexpr int kRowFold = 294, kRowDays = 304, kRowFirstDate = 314, kRowLastDate = 324;
constexpr int kRowFigures = 338;  // 20 higher when there are no dates to show
constexpr int kLegendTop = 384, kVerdictTop = 424, kLine = 12;

using display::kCyan, display::kDarkGray, display::kLightBlue, display::kLightGray, display::kLightGreen,
    display::kLightRed, display::kWhite, display::kYellow;
// The map in the forecast's yellow; the baselines in colours of their own.
constexpr int kMapColor = kYellow, kZeroColor = kLightRed, kDriftColor = kLightBlue, kIntervalColor = kWhite;

// The rows of the figures under the groups: map, zero, drift and the drift's value.
struct FigureRows {
  int map, zero, drift, drift_at;
};
FigureRows figure_rows(const std::vector<std::string>* dates) {
  const int top = dates != nullptr && !dates->empty() ? kRowFigures : kRowFigures - 20;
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
  text(g, color, left + (width - 8 * static_cast<int>(s.size())) / 2, y, s);
}

std::string format(const char* pattern, double value) {
  char buf[48];
  std::snprintf(buf, sizeof buf, pattern, value);
  return buf;
}

std::string percent(double fraction) { return format("%.1f%%", fraction * 100.0); }

std::string day_range(int first, int last) { return std::to_string(first) + "-" + std::to_string(last); }

// The date of a day, or "" when unknown.
std::string date_of(const std::vector<std::string>* dates, int day) {
  if (dates == nullptr || day < 0 || day >= static_cast<int>(dates->size())) return "";
  return (*dates)[static_cast<size_t>(day)];
}

// Words of `s` in lines of at most `width` characters.
std::vector<std::string> wrap(const std::string& s, size_t width) {
  std::vector<std::string> lines;
  std::string current;
  size_t i = 0;
  while (i < s.size()) {
    size_t end = s.find(' ', i);
    if (end == std::string::npos) end = s.size();
    const std::string word = s.substr(i, end - i);
    if (!current.empty() && current.size() + 1 + word.size() > width) {
      lines.push_back(current);
      current.clear();
    }
    current += (current.empty() ? "" : " ") + word;
    i = end + 1;
  }
  if (!current.empty()) lines.push_back(current);
  return lines;
}

// --- The scale ---------------------------------------------------------------

// Hit rates (in percent) from lo at the plot's bottom to hi at its top.
struct Scale {
  int lo = 0, hi = 100;
  int y(double fraction) const {
    const double v = fraction * 100.0;
    return kPlotBottom - static_cast<int>(std::lround((v - lo) / (hi - lo) * (kPlotBottom - kPlotTop)));
  }
};

Scale fit_scale(const engine::Backtest& backtest, const engine::Pooled& pooled) {
  double low = 100.0, high = 0.0;
  auto take = [&](double fraction) {
    low = std::min(low, fraction * 100.0);
    high = std::max(high, fraction * 100.0);
  };
  for (const engine::Fold& f : backtest.folds) {
    const engine::Rate map = engine::wilson_rate(f.map_hits, engine::kAccuracyWindow);
    take(map.low);
    take(map.high);
    take(f.zero_hits / static_cast<double>(engine::kAccuracyWindow));
    take(f.drift_hits / static_cast<double>(engine::kAccuracyWindow));
  }
  for (const engine::Rate* r : {&pooled.map, &pooled.zero, &pooled.drift}) {
    take(r->low);
    take(r->high);
  }
  Scale s;
  s.lo = std::clamp(static_cast<int>(std::floor((low - 1.0) / 10.0)) * 10, 0, 80);
  s.hi = std::clamp(static_cast<int>(std::ceil((high + 1.0) / 10.0)) * 10, 20, 100);
  if (s.hi - s.lo < 20) s.lo = s.hi - 20;
  return s;
}

void draw_scale(display::Graphics& g, const Scale& s) {
  const int step = s.hi - s.lo > 50 ? 10 : 5;
  for (int v = s.lo; v <= s.hi; v += step) {
    const int y = s.y(v / 100.0);
    display::setcolor(g, kDarkGray);
    line(g, kPlotLeft, y, kPlotRight, y);
    text(g, kCyan, kPlotLeft - 40, y - 3, format("%3.0f%%", v));
  }
  display::setcolor(g, kDarkGray);
  line(g, (kFoldsRight + kPooledLeft) / 2, kPlotTop, (kFoldsRight + kPooledLeft) / 2, kPlotBottom);
}

// --- The groups --------------------------------------------------------------

struct Bar {
  double rate;
  int color;
  const engine::Rate* interval;  // null: no whisker
};

void draw_bars(display::Graphics& g, const Scale& s, int left, int width, const Bar (&bars)[3]) {
  const int gap = 3;
  const int bar_width = std::clamp((width - 12 - 2 * gap) / 3, 3, 22);
  const int x0 = left + (width - (3 * bar_width + 2 * gap)) / 2;
  for (int i = 0; i < 3; ++i) {
    const int x = x0 + i * (bar_width + gap);
    display::setcolor(g, bars[i].color);
    const int top = s.y(bars[i].rate);
    for (int dx = 0; dx < bar_width; ++dx) line(g, x + dx, top, x + dx, kPlotBottom);
    if (bars[i].interval) {
      const int xc = x + bar_width / 2;
      const int y_high = s.y(bars[i].interval->high), y_low = s.y(bars[i].interval->low);
      display::setcolor(g, kIntervalColor);
      line(g, xc, y_high, xc, y_low);
      line(g, xc - 3, y_high, xc + 3, y_high);
      line(g, xc - 3, y_low, xc + 3, y_low);
    }
  }
}

void draw_fold(display::Graphics& g, const Scale& s, const engine::Fold& f, int left, int width,
               const std::vector<std::string>* dates) {
  const double n = engine::kAccuracyWindow;
  const engine::Rate map = engine::wilson_rate(f.map_hits, engine::kAccuracyWindow);
  const Bar bars[3] = {{map.rate, kMapColor, &map},
                       {f.zero_hits / n, kZeroColor, nullptr},
                       {f.drift_hits / n, kDriftColor, nullptr}};
  draw_bars(g, s, left, width, bars);
  const bool full = width >= kFullLabelWidth;
  centred(g, kWhite, left, width, kRowFold, full ? "fold " + std::to_string(f.k) : std::to_string(f.k));
  if (width < kFiguresWidth) return;
  if (full) {
    centred(g, kLightGray, left, width, kRowDays, day_range(f.layout.window_first, f.layout.window_last));
    centred(g, kLightGray, left, width, kRowFirstDate, date_of(dates, f.layout.window_first));
    centred(g, kLightGray, left, width, kRowLastDate, date_of(dates, f.layout.window_last));
  }
  const FigureRows rows = figure_rows(dates);
  centred(g, kMapColor, left, width, rows.map, percent(map.rate));
  centred(g, kZeroColor, left, width, rows.zero, percent(f.zero_hits / n));
  centred(g, kDriftColor, left, width, rows.drift, percent(f.drift_hits / n));
  centred(g, kDriftColor, left, width, rows.drift_at,
          format(full ? "at %+.2f%%" : "%+.2f", f.drift.percent()));
}

void draw_pooled(display::Graphics& g, const Scale& s, const engine::Backtest& backtest,
                 const engine::Pooled& pooled, const std::vector<std::string>* dates) {
  const int left = kPooledLeft, width = kPlotRight - kPooledLeft;
  const Bar bars[3] = {{pooled.map.rate, kMapColor, &pooled.map},
                       {pooled.zero.rate, kZeroColor, &pooled.zero},
                       {pooled.drift.rate, kDriftColor, &pooled.drift}};
  draw_bars(g, s, left, width, bars);
  const engine::FoldLayout& oldest = backtest.folds.back().layout;
  const engine::FoldLayout& newest = backtest.folds.front().layout;
  centred(g, kWhite, left, width, kRowFold, "all folds");
  centred(g, kLightGray, left, width, kRowDays, day_range(oldest.window_first, newest.window_last));
  centred(g, kLightGray, left, width, kRowFirstDate, date_of(dates, oldest.window_first));
  centred(g, kLightGray, left, width, kRowLastDate, date_of(dates, newest.window_last));
  const FigureRows rows = figure_rows(dates);
  centred(g, kMapColor, left, width, rows.map, percent(pooled.map.rate));
  centred(g, kZeroColor, left, width, rows.zero, percent(pooled.zero.rate));
  centred(g, kDriftColor, left, width, rows.drift, percent(pooled.drift.rate));
}

// --- Legend and verdict ------------------------------------------------------

void draw_legend(display::Graphics& g) {
  static const struct {
    int color;
    const char* label;
  } entries[] = {
      {kMapColor, "map: learned from the days before each window; white: 95% interval"},
      {kZeroColor, "forecast of 0"},
      {kDriftColor, "drift: the constant that hit most often on the training days"},
  };
  int y = kLegendTop;
  for (const auto& e : entries) {
    display::setcolor(g, e.color);
    for (int dy = 0; dy < 7; ++dy) line(g, 14, y + dy, 28, y + dy);
    text(g, kLightGray, 36, y, e.label);
    y += kLine;
  }
}

void draw_verdict(display::Graphics& g, const engine::Verdict& verdict) {
  const int color = verdict.outcome == engine::Verdict::Outcome::kMapBetter  ? kLightGreen
                    : verdict.outcome == engine::Verdict::Outcome::kMapWorse ? kLightRed
                                                                              : kWhite;
  int y = kVerdictTop;
  // "p = 0.003" and "p < 0.0001" stay on one line: their blanks are held
  // back from the wrapping.
  std::string sentence = "Verdict: " + verdict_text(verdict) + ".";
  for (const char* held : {"p = ", "p < "}) {
    const size_t at = sentence.find(held);
    if (at != std::string::npos) sentence[at + 1] = sentence[at + 3] = '\x1f';
  }
  for (std::string l : wrap(sentence, 76)) {
    if (y > 462) break;
    std::replace(l.begin(), l.end(), '\x1f', ' ');
    text(g, color, 14, y, l);
    y += kLine;
  }
}

}  // namespace

std::string verdict_text(const engine::Verdict& v) {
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
      text = "no clear difference between the map and the best baseline, " + baseline;
      break;
  }
  const int n = v.discordance.map_only + v.discordance.other_only;
  char detail[160];
  if (n == 0) {
    std::snprintf(detail, sizeof detail, " (both hit on the same days)");
  } else {
    char p[32];
    if (v.p < 0.0001) {
      std::snprintf(p, sizeof p, "p < 0.0001");
    } else {
      std::snprintf(p, sizeof p, "p = %.2g", v.p);
    }
    std::snprintf(detail, sizeof detail, " (McNemar %s: of %d days where only one hit, the map hit %d)", p, n,
                  v.discordance.map_only);
  }
  return text + detail;
}

void draw_backtest(display::Graphics& g, const engine::Backtest& backtest,
                   const std::vector<std::string>* dates) {
  display::cleardevice(g);
  mk_box(g);
  display::settextstyle(g, 0, 0, 1);
  if (backtest.folds.empty()) return;
  const engine::Pooled pooled = engine::pool(backtest);
  const engine::BacktestOptions& o = backtest.options;
  char title[96];
  std::snprintf(title, sizeof title, "Walk-forward back-test   horizon %d   focus %d   %zu fold%s of 400 days",
                o.horizon, o.focus, backtest.folds.size(), backtest.folds.size() == 1 ? "" : "s");
  centred(g, kWhite, 0, display::kWidth, 10, title);
  centred(g, kLightGray, 0, display::kWidth, 24, "hit rate of each forecaster on the days it was judged, oldest fold left");

  const Scale s = fit_scale(backtest, pooled);
  draw_scale(g, s);
  const int count = static_cast<int>(backtest.folds.size());
  const int width = (kFoldsRight - kPlotLeft) / count;
  for (int i = 0; i < count; ++i) {
    // Oldest on the left: the folds are stored newest first.
    draw_fold(g, s, backtest.folds[static_cast<size_t>(count - 1 - i)], kPlotLeft + i * width, width, dates);
  }
  draw_pooled(g, s, backtest, pooled, dates);
  const FigureRows rows = figure_rows(dates);
  text(g, kMapColor, 12, rows.map, "map");
  text(g, kZeroColor, 12, rows.zero, "zero");
  text(g, kDriftColor, 12, rows.drift, "drift");
  draw_legend(g);
  draw_verdict(g, engine::judge(pooled));
}

}  // namespace chart
