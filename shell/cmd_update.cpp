// velmora update: the stream update without a screen, for scripts and cron
// jobs. Reads the three data files, recomputes days 201..nod, rewrites the
// forecast stream file and prints the accuracy line.
#include <CLI/CLI.hpp>
#include <cstdio>
#include <memory>
#include <string>

#include "engine/accuracy.h"
#include "engine/backtest.h"
#include "engine/dates.h"
#include "engine/fileio.h"
#include "engine/forecast.h"
#include "engine/history.h"
#include "engine/pattern_map.h"
#include "engine/prd.h"
#include "engine/state.h"
#include "shell/app.h"
#include "shell/backtest_report.h"
#include "shell/command_line.h"
#include "shell/commands.h"
#include "shell/exit_status.h"
#include "shell/generations.h"
#include "shell/history_dates.h"
#include "shell/paths.h"
#include "shell/progress.h"

namespace shell {

bool compute_forecasts(const std::string& folder, const std::string& who, engine::Model& model, OldStream old,
                       const engine::DayProgress& progress, base::Error* error, std::string* hint) {
  engine::init_map(model.pmap);
  if (!engine::rd_cond(in_folder(folder, engine::kMapFile), model.pmap, nullptr, error)) {
    *hint = missing_file_hint(who, folder, engine::kMapFile, &model.days);
    return false;
  }
  const std::string prd = in_folder(folder, engine::kPrdFile);
  if (old == OldStream::kKeep) {
    std::string content;
    if (!engine::read_file_or_empty(prd, &content, error)) return false;
    if (!engine::parse_prd(content, prd, model.days, error)) {
      // The file this command rewrites must not block it for good.
      *hint = "deleting " + base::printable(prd) +
              " starts the forecast stream afresh; the forecasts of the days before " +
              std::to_string(engine::kFirstComputedDay) + ", which update does not compute, are then lost";
      return false;
    }
  }
  engine::compute_stream(model.days, model.pmap, progress);
  engine::c_acc(model);
  return true;
}

std::optional<ExitStatus> update_stream(const std::string& folder, const std::string& who, engine::Model& model,
                                       OldStream old, const engine::DayProgress& progress) {
  base::Error error;
  std::string hint;
  if (!compute_forecasts(folder, who, model, old, progress, &error, &hint)) {
    const ExitStatus status = failed(error);
    if (!hint.empty()) report(who, hint);
    return status;
  }
  std::string generation;
  if (!keep_generation(folder, "update", &error, &generation)) return failed(error);
  if (!engine::wrtpred(model.days, in_folder(folder, engine::kPrdFile), &error)) {
    drop_generation(folder, generation);
    return failed(error);
  }
  return std::nullopt;
}

int run_update(int argc, char** argv) {
  CommandLine cli{
      "velmora update",
      "Recomputes the forecasts of days 201 to the newest day from the index history "
      "(djia.dat) and the pattern map (maphc30.map), rewrites the forecast stream file "
      "(maph30.prd) and prints the accuracy over the last 400 judged days."};
  cli.add_folder("Folder holding the data files (default: the current one)");
  if (const auto end = cli.start(argc, argv)) return *end;

  const std::string prd = cli.path(engine::kPrdFile);
  base::Error error;
  // Held from reading to writing, so that two updates never interleave.
  engine::FolderLock lock;
  if (!lock.acquire(engine::folder_of(prd), engine::kLockWait_ms, &error)) {
    if (error.kind == base::ErrorKind::write) error.file = prd;  // the file it could not write
    return failed(error);
  }

  auto model = std::make_unique<engine::Model>();
  int closes = 0;
  if (const auto end = cli.load_history(model->days, &closes)) return *end;
  const std::string history = cli.path(engine::kHistoryFile);
  if (closes == 0) report(engine::empty_history_warning(history));
  const std::string newest = engine::date_of_day(dates_beside(history, model->days), model->days.nod);
  if (!engine::reserve_map(model->pmap)) {
    return failed(base::error_of(base::ErrorKind::resource, {}, "failed to allocate memory"));
  }

  ProgressBar bar("Updating forecasts");
  engine::DayProgress progress;
  if (bar.active()) {
    progress = [&bar](int16_t, double percent) { bar.show(percent); };
  }
  const auto end = update_stream(cli.folder, cli.name(), *model, OldStream::kKeep, progress);
  bar.finish();
  if (end) return *end;
  if (!newest.empty()) {
    std::printf("Newest day: %s (day %d, close %.2f)\n", newest.c_str(), model->days.nod,
                static_cast<double>(model->days.p[model->days.nod]));
  }
  std::printf("Last 400 days accuracy = %3.0f%%\n", static_cast<double>(model->accuracy));
  std::printf("%s\n", yardstick_line(engine::yardstick(model->days, model->pmap.flook, model->pmap.focus)).c_str());
  return kExitDone;
}

}  // namespace shell
