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
#include "engine/error.h"
#include "engine/fileio.h"
#include "engine/history.h"
#include "engine/state.h"
#include "shell/backtest_report.h"
#include "shell/command_line.h"
#include "shell/commands.h"
#include "shell/common_options.h"
#include "shell/exit_status.h"
#include "shell/history_dates.h"
#include "shell/paths.h"
#include "shell/progress.h"
#include "shell/stop_signals.h"

namespace shell {
namespace {

// The picture, written as every data file is: whole or not at all.
bool write_picture(const engine::Backtest& bt, const std::vector<std::string>* dates, const std::string& path,
                   engine::Error* error) {
  std::unique_ptr<display::Backend> backend = display::make_headless_backend();
  auto g = std::make_unique<display::Graphics>();
  g->backend = backend.get();
  int16_t driver = 0, mode = 0;
  display::detectgraph(*g, &driver, &mode);
  display::initgraph(*g, &driver, &mode, "");
  chart::draw_backtest(*g, bt, dates);
  backend->close();
  std::string bytes;
  if (!display::encode_png(g->screen, &bytes, error)) {
    error->file = path;
    return false;
  }
  return engine::replace_file(path, bytes, error);
}

}  // namespace

int run_backtest(int argc, char** argv) {
  CLI::App app{
      "Walk-forward back-test: how the pattern map learned as `velmora learn` learns it fares on "
      "the last 400-day windows of the history it was not trained on, against a forecast of 0 and "
      "drift (the constant forecast that hit most often on the training days). Fold k cuts the "
      "history 400k days before the newest day. Prints a table with 95% intervals, the pooled rates "
      "and a verdict from McNemar's test; writes nothing unless asked.",
      "velmora backtest"};
  app.footer(exit_status_help());
  std::string folder, csv_path, png_path;
  engine::BacktestOptions options;
  CLI::Option* folder_option =
      app.add_option("-C,--directory", folder, "Folder holding djia.dat (default: the current one)")
          ->option_text("DIR");
  CommonOptions common;
  add_common_options(app, common, folder_option);
  app.add_option("--horizon", options.horizon, "Look-ahead N in trading days, 1 to 5800 (default 30)")
      ->option_text("N")
      ->check(CLI::Range(1, engine::kMaxHorizon));
  app.add_option("--focus", options.focus, "Base-day offset F, 0 to 201 (default 0)")
      ->option_text("F")
      ->check(CLI::Range(0, engine::kMaxFocus));
  app.add_option("--folds", options.folds, "Folds K, 1 to 15 (default 5); fewer when the history is short")
      ->option_text("K")
      ->check(CLI::Range(1, engine::kMaxFolds));
  app.add_option("--csv", csv_path, "Also write one row per fold to FILE (relative to the current folder)")
      ->option_text("FILE");
  app.add_option("--png", png_path, "Also draw the figures as a 640x480 PNG picture in FILE")->option_text("FILE");
  if (const auto end = parse_options(app, argc, argv)) return *end;
  if (const auto end = use_user_data(common, &folder)) return *end;
  end_on_stop_signals();  // an interrupted write leaves no temporary file

  auto days = std::make_unique<engine::DayArrays>();
  engine::Error error;
  const std::string history = in_folder(folder, engine::kHistoryFile);
  if (!engine::load_history(history, *days, &error)) return failed(error);
  // The history's dates, when its dates file belongs to these closes.
  std::vector<std::string> iso_dates;
  for (int day_number : dates_beside(history, *days)) iso_dates.push_back(engine::iso_date(day_number));
  const std::vector<std::string>* dates = iso_dates.empty() ? nullptr : &iso_dates;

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

  std::fputs(backtest_table(bt, options.folds, dates).c_str(), stdout);
  std::fflush(stdout);

  ExitStatus status = kExitDone;
  if (!csv_path.empty() && !engine::replace_file(csv_path, backtest_csv(bt), &error)) status = failed(error);
  if (!png_path.empty() && !write_picture(bt, dates, png_path, &error)) status = failed(error);
  return status;
}

}  // namespace shell
