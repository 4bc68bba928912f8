// velmora backtest: the walk-forward back-test of the pattern map against the
// forecast of 0 and drift, as a table on standard output and, on request, a
// CSV file and a 640x480 picture.
#include <CLI/CLI.hpp>
#include <algorithm>
#include <cstdio>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "store/data_files.h"
#include "chart/backtest_chart.h"
#include "display/graphics.h"
#include "engine/backtest.h"
#include "engine/dates.h"
#include "base/error.h"
#include "store/fileio.h"
#include "engine/history.h"
#include "engine/state.h"
#include "shell/backtest_report.h"
#include "shell/command_line.h"
#include "shell/commands.h"
#include "shell/exit_status.h"
#include "shell/history_dates.h"
#include "shell/progress.h"

namespace shell {
namespace {

// The picture, written as every data file is: whole or not at all.
bool write_picture(const engine::Backtest& bt, const std::vector<int>& dates, const std::string& path,
                   base::Error* error) {
  std::unique_ptr<display::OffscreenDevice> device = display::open_offscreen();
  chart::draw_backtest(device->g, bt, dates);
  std::string bytes;
  if (!display::encode_png(device->g.screen, &bytes, error)) {
    error->file = path;
    return false;
  }
  return store::replace_file(path, bytes, error);
}

std::string closes_text(int n) { return std::to_string(n) + (n == 1 ? " close" : " closes"); }

// --horizons LIST: horizons and ranges of horizons separated by commas
// ("5,10,20", "1-60", "1-10,20,30"), each 1 to kMaxHorizon; into `horizons`,
// increasing, each once. "" when it reads, else why not (after "--horizons: ").
// The ranges are merged as they are read, so a list costs no more than its
// distinct horizons however often it repeats them.
std::string read_horizons(const std::string& list, std::vector<int>* horizons) {
  const std::string how = " (give horizons 1 to " + std::to_string(engine::kMaxHorizon) +
                          " separated by commas, or a range such as 1-60)";
  auto number = [&](const std::string& text, int* value) -> std::string {
    if (text.empty() || text.size() > 9 || text.find_first_not_of("0123456789") != std::string::npos) {
      return base::quote_text(text) + " is not a horizon" + how;
    }
    *value = std::stoi(text);
    if (*value < 1 || *value > engine::kMaxHorizon) {
      return "horizon " + text + " is outside 1 to " + std::to_string(engine::kMaxHorizon);
    }
    return {};
  };
  std::map<int, int> ranges;  // first -> last, apart and not touching
  size_t at = 0;
  while (at <= list.size()) {
    size_t end = list.find(',', at);
    if (end == std::string::npos) end = list.size();
    const std::string item = list.substr(at, end - at);
    if (item.empty()) return "an empty item in " + base::quote_text(list) + how;
    const size_t dash = item.find('-', 1);
    int first = 0, last = 0;
    if (dash == std::string::npos) {
      if (std::string why = number(item, &first); !why.empty()) return why;
      last = first;
    } else {
      if (std::string why = number(item.substr(0, dash), &first); !why.empty()) return why;
      if (std::string why = number(item.substr(dash + 1), &last); !why.empty()) return why;
      if (last < first) {
        return "the range " + item + " runs backwards; write " + std::to_string(last) + "-" + std::to_string(first);
      }
    }
    // Merge with every range it overlaps or touches.
    auto it = ranges.upper_bound(first);
    if (it != ranges.begin() && std::prev(it)->second + 1 >= first) --it;
    while (it != ranges.end() && it->first <= last + 1) {
      first = std::min(first, it->first);
      last = std::max(last, it->second);
      it = ranges.erase(it);
    }
    ranges.emplace(first, last);
    at = end + 1;
  }
  std::vector<int> out;
  for (const auto& [first, last] : ranges) {
    for (int h = first; h <= last; ++h) out.push_back(h);
  }
  *horizons = std::move(out);
  return {};
}

// The picture of several horizons, written as every data file is.
bool write_horizons_picture(const std::vector<engine::Backtest>& bts, const std::string& path, base::Error* error) {
  std::unique_ptr<display::OffscreenDevice> device = display::open_offscreen();
  chart::draw_horizons(device->g, bts);
  std::string bytes;
  if (!display::encode_png(device->g.screen, &bytes, error)) {
    error->file = path;
    return false;
  }
  return store::replace_file(path, bytes, error);
}

// A horizon of the list that the history holds no fold for, with the longest that fits.
std::string horizon_too_long(int closes, int horizon, int focus) {
  engine::BacktestOptions options;
  options.horizon = horizon;
  options.focus = focus;
  std::string text = "too short a history for a back-test at horizon " + std::to_string(horizon) + ": " +
                     closes_text(closes) + "; with --focus " + std::to_string(focus) + " it needs at least " +
                     closes_text(engine::closes_for_one_fold(options)) + " for one fold";
  const int longest = engine::longest_horizon(closes - 1, focus);
  if (longest > 0) return text + "; the longest horizon that fits is " + std::to_string(longest);
  options.horizon = 1;
  return text + "; even horizon 1 needs " + closes_text(engine::closes_for_one_fold(options));
}

// Why the history holds no fold, and which options would work with it.
std::string too_short(int closes, const engine::BacktestOptions& options) {
  std::string text = "too short a history for a back-test: " + closes_text(closes) + "; --horizon " +
                     std::to_string(options.horizon) + " --focus " + std::to_string(options.focus) +
                     " needs at least " + closes_text(engine::closes_for_one_fold(options)) +
                     " for one fold";
  // The longest horizon one fold fits with, the focus kept.
  engine::BacktestOptions shorter = options;
  shorter.folds = 1;
  int longest = 0;
  for (int n = options.horizon - 1; n >= 1 && longest == 0; --n) {
    shorter.horizon = n;
    if (engine::folds_available(closes - 1, shorter) > 0) longest = n;
  }
  if (longest > 0) return text + "; with " + closes_text(closes) + ", --horizon " + std::to_string(longest) + " or less works";
  shorter.horizon = 1;
  shorter.focus = 0;
  return text + "; even --horizon 1 --focus 0 needs " + closes_text(engine::closes_for_one_fold(shorter));
}

// Runs `run` (a back-test taking a progress callback) with a progress bar
// on a terminal; its result.
template <typename Run>
bool with_progress_bar(const Run& run) {
  ProgressBar bar("Back-testing");
  engine::BacktestProgress progress;
  if (bar.active()) progress = [&bar](double percent) { bar.show(percent); };
  const bool done = run(progress);
  bar.finish();
  return done;
}

// Where the table goes: it is a report, and keeps out of a CSV or picture
// sent to standard output.
FILE* table_stream(const std::string& csv_path, const std::string& png_path) {
  const bool data_to_stdout = (!csv_path.empty() && store::is_standard_output(csv_path)) ||
                              (!png_path.empty() && store::is_standard_output(png_path));
  return data_to_stdout ? stderr : stdout;
}

// The table, and on request the CSV and the picture, of the back-tests at
// several horizons.
int backtest_horizons(const engine::DayArrays& days, int closes, const std::string& history,
                      const std::vector<int>& horizons, const engine::BacktestOptions& options,
                      const std::string& csv_path, const std::string& png_path) {
  for (int h : horizons) {
    engine::BacktestOptions one = options;
    one.horizon = h;
    if (engine::folds_available(days.nod, one) == 0) {
      return failed(base::Error{history, 0, {}, horizon_too_long(closes, h, options.focus)});
    }
  }
  std::vector<engine::Backtest> bts;
  base::Error error;
  if (!with_progress_bar([&](const engine::BacktestProgress& progress) {
        return engine::run_backtests(days, horizons, options.focus, options.folds, &bts, &error, progress);
      })) {
    error.file = history;
    return failed(error);
  }
  FILE* const said = table_stream(csv_path, png_path);
  std::fputs(horizons_table(bts, options.folds).c_str(), said);
  std::fflush(said);

  ExitStatus status = kExitDone;
  if (!csv_path.empty() && !store::replace_file(csv_path, horizons_csv(bts), &error)) status = failed(error);
  if (!png_path.empty() && !write_horizons_picture(bts, png_path, &error)) status = failed(error);
  return status;
}

}  // namespace

int run_backtest(int argc, char** argv) {
  CommandLine cli{
      "velmora backtest",
      "Walk-forward back-test: how the pattern map learned as `velmora learn` learns it fares on "
      "the last 400-day windows of the history it was not trained on, against a forecast of 0 and "
      "drift (the constant forecast that hit most often on the training days). Fold k cuts the "
      "history 400k days before the newest day. Prints a table with 95% intervals, the pooled rates "
      "and a verdict from McNemar's test; writes nothing unless asked. When the CSV or the "
      "picture goes to standard output, the table goes to standard error."};
  std::string csv_path, png_path;
  engine::BacktestOptions options;
  CLI::App& app = cli.app;
  cli.add_folder("Folder holding djia.dat (default: the current one)");
  CLI::Option* one_horizon =
      add_horizon_option(app, &options.horizon, "Look-ahead N in trading days, 1 to 5800 (default 30)");
  std::string horizons_list;
  std::vector<int> horizons;
  app.add_option("--horizons", horizons_list,
                 "Back-test at each of several horizons (e.g. 5,10,20,30,60 or 1-60): one row per horizon, "
                 "the verdicts, allowing for the number of horizons tested (Holm's method), in one sentence; "
                 "--csv writes one row per horizon, --png a plot of the map's hit rate minus the better simple "
                 "forecast's against the horizon")
      ->option_text("LIST")
      ->excludes(one_horizon)
      ->check(CLI::Validator(
          [&horizons](std::string& value) -> std::string { return read_horizons(value, &horizons); }, "LIST"));
  add_focus_option(app, &options.focus, "Base-day offset F, 0 to 201 (default 0)");
  app.add_option("--folds", options.folds, "Folds K, 1 to 15 (default 5); fewer when the history is short")
      ->option_text("K")
      ->check(CLI::Range(1, engine::kMaxFolds));
  add_file_option(app, "--csv", &csv_path, "Also write one row per fold (per horizon with --horizons) to FILE (relative to the current folder)");
  add_file_option(app, "--png", &png_path, "Also draw the figures as a 640x480 PNG picture in FILE");
  if (const auto end = cli.start(argc, argv)) return *end;

  auto days = std::make_unique<engine::DayArrays>();
  base::Error error;
  const std::string history = cli.path(engine::kHistoryFile);
  int closes = 0;
  if (const auto end = cli.load_history(*days, &closes)) return *end;
  if (!horizons.empty()) return backtest_horizons(*days, closes, history, horizons, options, csv_path, png_path);
  if (engine::folds_available(days->nod, options) == 0) {
    return failed(base::Error{history, 0, {}, too_short(closes, options)});
  }
  // The history's dates, when its dates file belongs to these closes.
  const std::vector<int> dates = dates_beside(history, *days);

  engine::Backtest bt;
  if (!with_progress_bar([&](const engine::BacktestProgress& progress) {
        return engine::run_backtest(*days, options, &bt, &error, progress);
      })) {
    error.file = history;
    return failed(error);
  }

  FILE* const said = table_stream(csv_path, png_path);
  std::fputs(backtest_table(bt, options.folds, dates).c_str(), said);
  std::fflush(said);

  ExitStatus status = kExitDone;
  if (!csv_path.empty() && !store::replace_file(csv_path, backtest_csv(bt), &error)) status = failed(error);
  if (!png_path.empty() && !write_picture(bt, dates, png_path, &error)) status = failed(error);
  return status;
}

}  // namespace shell
