// velmora learn: learns a pattern map from the index history and writes the
// pattern map file, then shows how the map's forecasts would have fared over
// the 400-day accuracy window against a plain forecast of 0 and against drift,
// the constant forecast that hit most often on the training days.
#include <CLI/CLI.hpp>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "store/data_files.h"
#include "engine/backtest.h"
#include "engine/dates.h"
#include "store/fileio.h"
#include "engine/history.h"
#include "engine/learn.h"
#include "engine/pattern_map.h"
#include "engine/prd.h"
#include "engine/state.h"
#include "shell/command_line.h"
#include "shell/commands.h"
#include "shell/exit_status.h"
#include "shell/folder_stream.h"
#include "store/generations.h"
#include "shell/history_dates.h"
#include "shell/progress.h"

namespace shell {

namespace {

std::string closes_text(int n) { return std::to_string(n) + (n == 1 ? " close" : " closes"); }

// Which days the map learned from and which it is judged on, by day number
// and, when the history is dated, by date.
void say_training_days(FILE* said, const engine::DayArrays& days, const std::vector<int>& dates,
                       const engine::TrainingDays& span, const engine::LearnOptions& options) {
  std::fprintf(said, "Learned from days %d to %d of 0 to %d (%d training %s", span.first, span.last,
               days.nod, span.used, span.used == 1 ? "day" : "days");
  if (span.skipped > 0) std::fprintf(said, ", %d left out for a close of 0", span.skipped);
  if (span.window_start < 0) {
    std::fprintf(said, "); the accuracy window would start at day %d, before the first close: the days "
                 "before day 0 count as misses\n",
                 span.window_start);
  } else if (options.all) {
    std::fprintf(said, "), the accuracy window %d to %d included\n", span.window_start,
                 days.nod - options.horizon);
  } else {
    std::fprintf(said, "); days from %d on held out for the accuracy window %d to %d\n", span.last + 1,
                 span.window_start, days.nod - options.horizon);
  }
  if (dates.empty() || span.used == 0) return;
  // The same windows by date; a window day before day 0 has none.
  const int window_end = days.nod - options.horizon;
  std::fprintf(said, "Training days %s to %s", engine::date_of_day(dates, span.first).c_str(),
               engine::date_of_day(dates, span.last).c_str());
  if (span.window_start >= 0 && window_end >= span.window_start) {
    std::fprintf(said, ", accuracy window %s to %s", engine::date_of_day(dates, span.window_start).c_str(),
                 engine::date_of_day(dates, window_end).c_str());
  }
  std::fprintf(said, "\n");
}

// Writes the map file whole, with no other writer of the folder meanwhile.
// The folder's own map goes in with the forecast stream recomputed with it,
// as one unit kept first as the command's generation (*recomputed then says
// so), so that the folder's forecasts are always its map's. Where that
// stream cannot be computed (no history beside the map, an old stream that
// does not read) the map goes in alone, with the reason on stderr: the
// stream's tie then makes the next command recompute it and say why.
bool write_map(const std::string& who, const std::string& path, const std::string& text, bool* recomputed,
               base::Error* error) {
  *recomputed = false;
  store::FolderLock lock;
  const std::string folder = store::folder_of(path);
  if (!lock.acquire(folder, store::kLockWait_ms, error)) {
    if (error->kind == base::ErrorKind::write) error->file = path;  // the file it could not write
    return false;
  }
  const bool folders_map = std::filesystem::path(path).filename() == engine::kMapFile;
  if (folders_map) {
    ProgressBar bar("Updating forecasts");
    engine::DayProgress progress;
    if (bar.active()) progress = [&bar](int, double percent) { bar.show(percent); };
    StreamUpdate update;
    base::Error unread;
    std::string hint;
    const bool read = write_map_with_stream(folder, who, text, progress, &update, &unread, &hint);
    bar.finish();
    if (read) {
      if (!update.written) *error = update.write_error;
      *recomputed = update.written;
      return update.written;
    }
    const std::string prd = std::filesystem::path(path).replace_filename(engine::kPrdFile).string();
    report(who, unread.message() + "; the map is written alone, without the forecast stream " +
                    base::printable(prd) + " (velmora update computes it)");
    if (!hint.empty() && unread.file == prd) report(who, hint);  // how to unblock the stream
    const store::FileContent map[] = {{path, text}};
    const store::Commit done = store::commit(folder, "learn", {std::begin(map), std::end(map)}, error);
    if (done.outcome == store::Commit::changed || done.outcome == store::Commit::unchanged) return true;
    if (done.outcome == store::Commit::pending) return false;
  } else if (store::replace_file(path, text, error)) {
    return true;
  }
  if (error->kind == base::ErrorKind::write) error->file = path;  // the file it could not write
  return false;
}

// How the learned map, a forecast of 0 and drift fare over the accuracy window.
void say_accuracy(FILE* said, const engine::DayArrays& days, const engine::PatternMap& pmap,
                  const engine::TrainingDays& span, const engine::LearnOptions& options) {
  const engine::MapAccuracy accuracy = engine::evaluate_map(days, pmap);
  // With --all the window was among the training days: the figure is no forecast's.
  std::fprintf(said, "Last 400 days accuracy with the learned map = %3.0f%%%s\n", static_cast<double>(accuracy.learned),
               options.all ? " (on the days it learned from; see velmora backtest)" : "");
  std::fprintf(said, "Last 400 days accuracy with a forecast of 0 = %3.0f%%\n", static_cast<double>(accuracy.zero));
  const engine::Drift drift =
      engine::best_drift(days, engine::training_days(days, span, options.focus), options.horizon);
  std::fprintf(said, "Last 400 days accuracy with a drift of %+.2f%% = %3.0f%%\n", drift.percent(),
               static_cast<double>(engine::constant_accuracy(days, engine::drift_forecast(drift.hundredths),
                                                             pmap.flook)));
}

}  // namespace

std::string describe(const engine::LearnProblem& problem, const engine::LearnOptions& options) {
  using Kind = engine::LearnProblem::Kind;
  const std::string n = std::to_string(options.horizon);
  const std::string f = std::to_string(options.focus);
  switch (problem.kind) {
    case Kind::horizon_out_of_range:
      return out_of_range("--horizon", 1, engine::kMaxHorizon, n);
    case Kind::focus_out_of_range:
      return out_of_range("--focus", 0, engine::kMaxFocus, f);
    case Kind::too_short:
      return "too short a history: " + closes_text(problem.closes) + "; --horizon " + n +
             " --focus " + f + " needs at least " + closes_text(problem.need) +
             (options.all ? "" : " (" + std::to_string(problem.need_all) + " with --all)");
    case Kind::no_training_day:
      return "no training day: every close of days " + std::to_string(problem.first) + " to " +
             std::to_string(problem.last) + " or of its base day is 0";
    case Kind::none:
      break;
  }
  return {};
}

int run_learn(int argc, char** argv) {
  CommandLine cli{
      "velmora learn",
      "Learns a pattern map from the index history (djia.dat): for every training day and "
      "every lag 1 to 199, the cell of the change bucket the forecast picks gets the mean "
      "relative change over the next N days. Writes maphc30.map and, when it is the folder's "
      "own map, the forecast stream maph30.prd recomputed with it (as velmora update does), "
      "and prints the accuracy of the learned map, of a forecast "
      "of 0 and of drift (the constant forecast from -10.00% to +10.00% that hit most often on the "
      "training days) over the last 400 judged days. When the map goes to standard output, "
      "these lines go to standard error."};
  std::string output = engine::kMapFile;
  engine::LearnOptions options;
  CLI::App& app = cli.app;
  cli.add_folder("Folder holding the data files (default: the current one)");
  add_horizon_option(app, &options.horizon, "Look-ahead N in trading days, 1 to 5800; becomes flook (default 30)");
  add_focus_option(app, &options.focus, "Base-day offset F, 0 to 201; becomes focus (default 0)");
  app.add_flag("--all", options.all,
               "Train on every day, the accuracy window too (default: hold the window out, so "
               "the accuracy is out of sample)");
  add_file_option(app, "-o,--output", &output, "Map file to write, inside DIR when relative (default maphc30.map)");
  if (const auto end = cli.start(argc, argv)) return *end;

  auto days = std::make_unique<engine::DayArrays>();
  base::Error error;
  const std::string history = cli.path(engine::kHistoryFile);
  int closes = 0;
  if (const auto end = cli.load_history(*days, &closes)) return *end;
  if (closes == 0) return failed(cli.name(), base::Error{history, 0, {}, "no close in the file"});
  const std::vector<int> dates = dates_beside(history, *days);
  engine::PatternMap pmap;
  engine::TrainingDays span;
  engine::LearnProblem problem;
  if (!engine::learn_map(*days, options, pmap, &span, &problem)) {
    return failed(cli.name(), base::Error{{}, 0, {}, describe(problem, options)});
  }
  // The lines below are reports: they keep out of a map sent to standard output.
  const std::string path = cli.path(output);
  FILE* const said = store::is_standard_output(path) ? stderr : stdout;
  say_training_days(said, *days, dates, span, options);
  bool recomputed = false;
  if (!write_map(cli.name(), path, engine::format_map(pmap), &recomputed, &error)) return failed(error);
  std::fprintf(said, "Wrote %s (focus %d, flook %d)\n", base::printable(path).c_str(), pmap.focus, pmap.flook);
  if (recomputed) {
    std::fprintf(said, "Recomputed %s with it\n",
                 base::printable(std::filesystem::path(path).replace_filename(engine::kPrdFile).string()).c_str());
  }
  say_accuracy(said, *days, pmap, span, options);
  return kExitDone;
}

}  // namespace shell
