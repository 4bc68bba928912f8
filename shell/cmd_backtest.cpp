// velmora backtest: the walk-forward back-test of the pattern map against the
// forecast of 0 and drift, as a table on standard output and, on request, a
// CSV file and a 640x480 picture.
#include <CLI/CLI.hpp>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "chart/backtest_chart.h"
#include "display/graphics.h"
#include "engine/backtest.h"
#include "engine/dates.h"
#include "base/error.h"
#include "engine/fileio.h"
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
  return engine::replace_file(path, bytes, error);
}

std::string closes_text(int n) { return std::to_string(n) + (n == 1 ? " close" : " closes"); }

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
  add_horizon_option(app, &options.horizon, "Look-ahead N in trading days, 1 to 5800 (default 30)");
  add_focus_option(app, &options.focus, "Base-day offset F, 0 to 201 (default 0)");
  app.add_option("--folds", options.folds, "Folds K, 1 to 15 (default 5); fewer when the history is short")
      ->option_text("K")
      ->check(CLI::Range(1, engine::kMaxFolds));
  add_file_option(app, "--csv", &csv_path, "Also write one row per fold to FILE (relative to the current folder)");
  add_file_option(app, "--png", &png_path, "Also draw the figures as a 640x480 PNG picture in FILE");
  if (const auto end = cli.start(argc, argv)) return *end;

  auto days = std::make_unique<engine::DayArrays>();
  base::Error error;
  const std::string history = cli.path(engine::kHistoryFile);
  int closes = 0;
  if (const auto end = cli.load_history(*days, &closes)) return *end;
  if (engine::folds_available(days->nod, options) == 0) {
    return failed(base::Error{history, 0, {}, too_short(closes, options)});
  }
  // The history's dates, when its dates file belongs to these closes.
  const std::vector<int> dates = dates_beside(history, *days);

  engine::Backtest bt;
  ProgressBar bar("Back-testing");
  engine::BacktestProgress progress;
  if (bar.active()) progress = [&bar](double percent) { bar.show(percent); };
  const bool done = engine::run_backtest(*days, options, &bt, &error, progress);
  bar.finish();
  if (!done) {
    error.file = history;
    return failed(error);
  }

  // The table is a report: it keeps out of a CSV or picture sent to standard output.
  const bool data_to_stdout = (!csv_path.empty() && engine::is_standard_output(csv_path)) ||
                              (!png_path.empty() && engine::is_standard_output(png_path));
  FILE* const said = data_to_stdout ? stderr : stdout;
  std::fputs(backtest_table(bt, options.folds, dates).c_str(), said);
  std::fflush(said);

  ExitStatus status = kExitDone;
  if (!csv_path.empty() && !engine::replace_file(csv_path, backtest_csv(bt), &error)) status = failed(error);
  if (!png_path.empty() && !write_picture(bt, dates, png_path, &error)) status = failed(error);
  return status;
}

}  // namespace shell
