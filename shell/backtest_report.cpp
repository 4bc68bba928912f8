// The back-test's table and CSV text.
#include "shell/backtest_report.h"

#include "chart/backtest_chart.h"
#include "engine/dates.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>

namespace shell {
namespace {

// Appends printf-formatted text.
__attribute__((format(printf, 2, 3))) void add(std::string& out, const char* format, ...) {
  // Output longer than 255 characters is cut short by vsnprintf, which still ends buf with a zero;
  // any longer text must be appended to out directly.
  char buf[256];
  va_list args;
  va_start(args, format);
  std::vsnprintf(buf, sizeof buf, format, args);
  va_end(args);
  out += buf;
}

// A count of hits as a percentage of the kAccuracyWindow judged days; the 100.0 makes the division
// floating, so fractions of a percent survive.
double percent(int hits) { return hits * 100.0 / engine::kAccuracyWindow; }

// "82.8-89.5%"
std::string interval(const engine::Rate& r) {
  char buf[32];
  // The bounds are fractions from 0 to 1, scaled to percent with one decimal each, so low 0.828
  // and high 0.895 give "82.8-89.5%".
  std::snprintf(buf, sizeof buf, "%.1f-%.1f%%", r.low * 100.0, r.high * 100.0);
  return buf;
}

// A p-value in a table column: "0.00022", "< 0.0001", "1".
std::string p_text(double p) {
  // %.2g would print such small values in exponent form ("2.2e-05"); values from 0.0001 up keep
  // fixed form ("0.00022").
  if (p < 0.0001) return "< 0.0001";
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.2g", p);
  return buf;
}

}  // namespace

std::string backtest_table(const engine::Backtest& bt, int folds_asked, const std::vector<int>& dates) {
  std::string out;
  const engine::BacktestOptions& o = bt.options;
  // The history may hold fewer folds than asked for, so the title counts the folds actually run.
  const size_t count = bt.folds.size();
  add(out, "Walk-forward back-test of the pattern map: horizon %d, focus %d, %zu fold%s of %d judged days\n",
              o.horizon, o.focus, count, count == 1 ? "" : "s", engine::kAccuracyWindow);
  if (static_cast<int>(count) < folds_asked) {
    add(out, "(%d folds asked for; the history holds %zu: a fold needs %d training days before its window)\n",
                folds_asked, count, engine::kMinTrainingDays);
  }
  // The Dates header is padded to 26 characters to match each row's date text, which is at least
  // 24 characters plus two spaces.
  add(out, "\n%4s  %-11s  %s%-11s  %6s  %-12s  %6s  %6s  %s\n", "Fold", "Judged days",
              !dates.empty() ? "Dates                     " : "", "Trained on", "Map", "95% interval", "Zero", "Drift",
              "at");
  for (const engine::Fold& f : bt.folds) {
    const engine::Rate map = engine::wilson_rate(f.map_hits, engine::kAccuracyWindow);
    const std::string days = std::to_string(f.layout.window_first) + "-" + std::to_string(f.layout.window_last);
    const std::string trained = std::to_string(f.training.first) + "-" + std::to_string(f.training.last);
    std::string when;
    if (!dates.empty()) {
      when = engine::date_of_day(dates, f.layout.window_first) + " to " + engine::date_of_day(dates, f.layout.window_last);
      // Short date ranges are padded to 24 characters so the later columns line up; a longer range
      // is kept whole.
      when.resize(std::max<size_t>(when.size(), 24), ' ');
      when += "  ";
    }
    add(out, "%4d  %-11s  %s%-11s  %5.1f%%  %-12s  %5.1f%%  %5.1f%%  %+.2f%%\n", f.k, days.c_str(),
                when.c_str(), trained.c_str(), map.rate * 100.0, interval(map).c_str(), percent(f.zero_hits),
                percent(f.drift_hits), f.drift.percent());
  }

  // The folds' hits are pooled into one rate per forecast, over all judged days of all folds.
  const engine::Pooled pooled = engine::pool(bt);
  // Folds run newest first, so back() is the oldest window and front() the newest. This needs at
  // least one fold, which run_backtest ensures by checking folds_available before it runs the
  // back-test.
  const engine::FoldLayout& oldest = bt.folds.back().layout;
  const engine::FoldLayout& newest = bt.folds.front().layout;
  add(out, "\nPooled over the %d judged days %d to %d", pooled.map.days, oldest.window_first, newest.window_last);
  if (!dates.empty()) {
    add(out, " (%s to %s)", engine::date_of_day(dates, oldest.window_first).c_str(),
                engine::date_of_day(dates, newest.window_last).c_str());
  }
  add(out, ":\n");
  // The rows hold references into pooled, which lives until the function returns.
  const struct {
    const char* name;
    const engine::Rate& rate;
  } rows[] = {{"map", pooled.map}, {"forecast of 0", pooled.zero}, {"drift", pooled.drift}};
  for (const auto& row : rows) {
    add(out, "  %-14s %5.1f%%  95%% interval %s\n", row.name, row.rate.rate * 100.0, interval(row.rate).c_str());
  }
  add(out, "\nVerdict: %s.\n", chart::verdict_text(engine::judge(pooled, o.horizon)).c_str());
  return out;
}

std::string backtest_csv(const engine::Backtest& bt) {
  std::string out = "fold,window_first,window_last,training_first,training_last,map_hits,zero_hits,drift_percent,drift_hits\n";
  char row[160];
  for (const engine::Fold& f : bt.folds) {
    std::snprintf(row, sizeof row, "%d,%d,%d,%d,%d,%d,%d,%.2f,%d\n", f.k, f.layout.window_first,
                  f.layout.window_last, f.training.first, f.training.last, f.map_hits, f.zero_hits,
                  f.drift.percent(), f.drift_hits);
    out += row;
  }
  return out;
}

std::string horizons_table(const std::vector<engine::Backtest>& backtests, int folds_asked) {
  std::string out;
  // With no back-tests there is no front() to read options from, so the text is empty.
  if (backtests.empty()) return out;
  const engine::BacktestOptions& o = backtests.front().options;
  add(out, "Walk-forward back-test of the pattern map at %zu horizon%s: focus %d, %d fold%s of %d judged days asked for\n",
      backtests.size(), backtests.size() == 1 ? "" : "s", o.focus, folds_asked, folds_asked == 1 ? "" : "s",
      engine::kAccuracyWindow);
  // Where the history holds fewer folds than asked for, by runs of horizons
  // with the same number: "4 at horizons 1 to 40, 3 at horizons 41 to 60".
  std::string fewer;
  // Groups neighbouring horizons with equal fold counts into runs from i to end. Asking for 5
  // folds when horizons 1 to 3 hold 4, 4 and 3 gives "4 folds at horizons 1 to 2, 3 folds at
  // horizon 3".
  for (size_t i = 0; i < backtests.size();) {
    const size_t held = backtests[i].folds.size();
    size_t end = i;
    while (end + 1 < backtests.size() && backtests[end + 1].folds.size() == held) ++end;
    if (static_cast<int>(held) < folds_asked) {
      const int first = backtests[i].options.horizon, last = backtests[end].options.horizon;
      if (!fewer.empty()) fewer += ", ";
      // A single run that covers every horizon, when there are several, is said as "at every
      // horizon" instead of naming its range.
      fewer += std::to_string(held) + (held == 1 ? " fold" : " folds") + (i == 0 && end + 1 == backtests.size() && backtests.size() > 1
                                           ? " at every horizon"
                                           : first == last ? " at horizon " + std::to_string(first)
                                                           : " at horizons " + std::to_string(first) + " to " +
                                                                 std::to_string(last));
    }
    // Resumes after the run, so each horizon is looked at once.
    i = end + 1;
  }
  if (!fewer.empty()) {
    add(out, "(the history holds %s: a fold needs %d training days before its window)\n", fewer.c_str(),
        engine::kMinTrainingDays);
  }
  const std::vector<engine::Verdict> verdicts = engine::judge_horizons(backtests);
  // Only horizons with a verdict count toward the number the Holm adjustment allows for; horizons
  // that cannot be judged are left out.
  const size_t tested = static_cast<size_t>(std::count_if(verdicts.begin(), verdicts.end(), [](const engine::Verdict& v) {
    return v.outcome != engine::Verdict::Outcome::kCannotBeJudged;
  }));
  add(out, "\n%7s  %5s  %6s  %-12s  %9s  %-12s  %6s  %-12s  %8s  %10s  %s\n", "Horizon", "Folds", "Map",
      "95% interval", "No change", "95% interval", "Drift", "95% interval", "p", "adjusted p", "Verdict");
  for (size_t i = 0; i < backtests.size(); ++i) {
    const engine::Backtest& bt = backtests[i];
    const engine::Verdict& v = verdicts[i];
    const engine::Pooled pooled = engine::pool(bt);
    // A horizon that cannot be judged has no adjusted p, so its column shows "-".
    const bool judged = v.outcome != engine::Verdict::Outcome::kCannotBeJudged;
    add(out, "%7d  %5zu  %5.1f%%  %-12s  %8.1f%%  %-12s  %5.1f%%  %-12s  %8s  %10s  %s\n", bt.options.horizon,
        bt.folds.size(), pooled.map.rate * 100.0, interval(pooled.map).c_str(), pooled.zero.rate * 100.0,
        interval(pooled.zero).c_str(), pooled.drift.rate * 100.0, interval(pooled.drift).c_str(),
        p_text(v.p).c_str(), judged ? p_text(v.adjusted_p).c_str() : "-",
        chart::horizon_verdict_text(v).c_str());
  }
  out += "\nVerdict: " + chart::horizons_in_words(backtests) + "\n";  // longer than add() holds
  // The note on p and adjusted p is printed only when more than one horizon was judged.
  if (tested > 1) {
    add(out,
        "(p: McNemar's test of the map against the better simple forecast at that horizon alone; adjusted p: the\n"
        "same allowing for the %zu horizons tested, by Holm's method; a verdict is \"better\" or \"worse\" only\n"
        "where the adjusted p is below 0.05)\n",
        tested);
  }
  return out;
}

std::string horizons_csv(const std::vector<engine::Backtest>& backtests) {
  std::string out =
      "horizon,folds,judged_days,map_hits,map_low,map_high,zero_hits,zero_low,zero_high,drift_hits,drift_low,"
      "drift_high,baseline,map_only,other_only,p_value,adjusted_p_value,verdict,reason\n";
  const std::vector<engine::Verdict> verdicts = engine::judge_horizons(backtests);
  for (size_t i = 0; i < backtests.size(); ++i) {
    const engine::Backtest& bt = backtests[i];
    const engine::Verdict& v = verdicts[i];
    const engine::Pooled pooled = engine::pool(bt);
    const bool judged = v.outcome != engine::Verdict::Outcome::kCannotBeJudged;
    // Only better and worse are checked by name; any other outcome of a judged horizon is written
    // as no_clear_difference.
    const char* outcome = v.outcome == engine::Verdict::Outcome::kMapBetter  ? "better"
                          : v.outcome == engine::Verdict::Outcome::kMapWorse ? "worse"
                          : judged                                           ? "no_clear_difference"
                                                                             : "cannot_be_judged";
    // Stays empty for a horizon that cannot be judged, which leaves an empty CSV field.
    char adjusted[32] = "";
    if (judged) std::snprintf(adjusted, sizeof adjusted, "%.6g", v.adjusted_p);
    // The row ends with a comma because the reason column is appended separately; the interval
    // bounds are written as percentages with two decimals.
    add(out, "%d,%zu,%d,%d,%.2f,%.2f,%d,%.2f,%.2f,%d,%.2f,%.2f,%s,%d,%d,%.6g,%s,%s,", bt.options.horizon,
        bt.folds.size(), pooled.map.days, pooled.map.hits, pooled.map.low * 100.0, pooled.map.high * 100.0,
        pooled.zero.hits, pooled.zero.low * 100.0, pooled.zero.high * 100.0, pooled.drift.hits,
        pooled.drift.low * 100.0, pooled.drift.high * 100.0,
        v.baseline == engine::Verdict::Baseline::kDrift ? "drift" : "zero", v.discordance.map_only,
        v.discordance.other_only, v.p, adjusted, outcome);
    // Judged rows leave the reason empty; otherwise the reason is written in double quotes.
    out += (judged ? "" : "\"" + chart::cannot_be_judged_reason() + "\"") + "\n";
  }
  return out;
}

std::string yardstick_line(const engine::Yardstick& y) {
  std::string out;
  add(out, "Same 400 days with a forecast of 0 = %.0f%%, ", static_cast<double>(y.zero));
  // A drift with zero days means there was no day before the window to choose a drift on, so only
  // the forecast of 0 can be given.
  if (y.drift.days == 0) {
    add(out, "no day before them to choose a drift on");
  } else {
    // A drift of 0.0041 as a fraction would read "+0.41%", with its own hit rate rounded to a
    // whole percent.
    add(out, "with a drift of %+.2f%% = %.0f%%", y.drift.percent(), static_cast<double>(y.drift_accuracy));
  }
  return out;
}

std::string accuracy_words(float accuracy, const engine::Yardstick& y) {
  std::string out;
  // %.0f rounds to a whole percent, so 85.6 prints as "86 %"; the parenthesis stays open until the
  // drift part is decided.
  add(out, "accuracy %.0f %% (no change %.0f %%", static_cast<double>(accuracy), static_cast<double>(y.zero));
  // The drift yardstick is added only when a drift was chosen; otherwise the text reads "(no
  // change 80 %)".
  if (y.drift.days > 0) add(out, ", drift %.0f %%", static_cast<double>(y.drift_accuracy));
  return out + ")";
}

}  // namespace shell
