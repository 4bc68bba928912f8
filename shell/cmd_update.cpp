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
#include "store/fileio.h"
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
#include "store/fetch_log.h"
#include "shell/folder_stream.h"
#include "shell/history_dates.h"
#include "store/paths.h"
#include "shell/progress.h"

namespace shell {

int run_update(int argc, char** argv) {
  CommandLine cli{
      "velmora update",
      "Recomputes the forecasts of days 201 to the newest day from the index history "
      "(djia.dat) and the pattern map (maphc30.map), rewrites the forecast stream file "
      "(maph30.prd) and prints the accuracy over the last 400 judged days. When the folder's last "
      "velmora fetch failed (its record, fetch.log), says so on stderr."};
  cli.add_folder("Folder holding the data files (default: the current one)");
  if (const auto end = cli.start(argc, argv)) return *end;

  const std::string prd = cli.path(engine::kPrdFile);
  base::Error error;
  // Held from reading to writing, so that two updates never interleave.
  store::FolderLock lock;
  // A failure to take the lock that is of the write kind is reported against the forecast stream
  // file.
  if (!lock.acquire(store::folder_of(prd), store::kLockWait_ms, &error)) {
    if (error.kind == base::ErrorKind::write) error.file = prd;  // the file it could not write
    return failed(error);
  }

  ProgressBar bar("Updating forecasts");
  engine::DayProgress progress;
  // Without an active bar the callback stays empty, and the update runs without progress output.
  if (bar.active()) {
    progress = [&bar](int, double percent) { bar.show(percent); };
  }
  StreamUpdate update;
  std::string hint;
  // A false result means the inputs could not be read. A failed write instead shows up as
  // update.written being false.
  const bool read = update_folder_stream(cli.folder, cli.name(), true, progress, &update, &error, &hint);
  bar.finish();
  if (!read) {
    // The error is printed first and the hint after it, so the hint reads as advice on that error.
    const ExitStatus status = failed(error);
    if (!hint.empty()) report(cli.name(), hint);
    return status;
  }
  // The inputs were read but the stream could not be written; write_error says why.
  if (!update.written) return failed(update.write_error);
  const engine::Model* model = update.model.get();
  // When no date is known for day nod, the newest-day line is left out.
  const std::string newest = engine::date_of_day(update.files.dates, model->days.nod);
  if (!newest.empty()) {
    std::printf("Newest day: %s (day %d, close %.2f)\n", newest.c_str(), model->days.nod,
                static_cast<double>(model->days.p[model->days.nod]));
  }
  std::printf("Last 400 days accuracy = %3.0f%%\n", static_cast<double>(model->accuracy));
  std::printf("%s\n", yardstick_line(engine::yardstick(model->days, model->pmap.flook, model->pmap.focus)).c_str());
  // A daily timer that fails is said where someone looks.
  const std::string fetch_failure = store::fetch_failure_notice(store::read_fetch_log(cli.folder));
  if (!fetch_failure.empty()) {
    // Flushing stdout first keeps the accuracy lines ahead of the stderr notice when both go to
    // one place.
    std::fflush(stdout);
    report(cli.name(), fetch_failure);
    // The hint repeats how the folder was named (--user-data, -C DIR, or nothing for the current
    // folder), so the suggested command reads the same folder.
    const std::string where = cli.user_data()      ? " --user-data"
                              : cli.folder.empty() ? std::string()
                                                   : " -C " + base::printable(cli.folder);
    report(cli.name(), "`velmora fetch" + where + " --last` lists its last runs");
  }
  return kExitDone;
}

}  // namespace shell
