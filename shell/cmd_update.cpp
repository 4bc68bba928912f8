// velmora update: the stream update without a screen, for scripts and cron
// jobs. Reads the three data files, recomputes days 201..nod, rewrites the
// forecast stream file and prints the accuracy line.
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <cstdio>
#include <memory>
#include <string>

#include "engine/accuracy.h"
#include "engine/forecast.h"
#include "engine/history.h"
#include "engine/pattern_map.h"
#include "engine/prd.h"
#include "engine/state.h"
#include "shell/app.h"
#include "shell/command_line.h"
#include "shell/commands.h"
#include "shell/common_options.h"
#include "shell/exit_status.h"
#include "shell/paths.h"

namespace shell {
namespace {

// A bar on standard error, redrawn when the whole percent changes.
class ProgressBar {
 public:
  void show(double percent) {
    int whole = static_cast<int>(percent);
    if (whole == shown_) return;
    shown_ = whole;
    constexpr int kWidth = 40;
    int filled = whole * kWidth / 100;
    std::fprintf(stderr, "\rUpdating forecasts [%s%s] %3d%%",
                 std::string(static_cast<size_t>(filled), '#').c_str(),
                 std::string(static_cast<size_t>(kWidth - filled), ' ').c_str(), whole);
    std::fflush(stderr);
  }
  void finish() {
    if (shown_ >= 0) std::fprintf(stderr, "\n");
  }

 private:
  int shown_ = -1;
};

}  // namespace

int run_update(int argc, char** argv) {
  CLI::App app{
      "Recomputes the forecasts of days 201 to the newest day from the index history "
      "(djia.dat) and the pattern map (maphc30.map), rewrites the forecast stream file "
      "(maph30.prd) and prints the accuracy over the last 400 judged days.\n"
      "Exit status: 0 done; 1 no memory for the pattern map; 2 bad options or a data file "
      "missing, unreadable or malformed (nothing is written); 3 maph30.prd could not be "
      "written (the old file is kept).",
      "velmora update"};
  std::string folder;
  CommonOptions common;
  add_common_options(app, common,
                     app.add_option("-C,--directory", folder, "Folder holding the data files (default: the current one)")
                         ->option_text("DIR"));
  if (const auto end = parse_options(app, argc, argv)) return *end;
  if (const auto end = use_user_data(common, &folder)) return *end;

  auto model = std::make_unique<engine::Model>();
  engine::Error error;
  if (!engine::load_history(in_folder(folder, engine::kHistoryFile), model->days, &error)) {
    report(error);
    return kExitBadInput;
  }
  if (!engine::reserve_map(model->pmap)) {
    std::fprintf(stderr, "failed to allocate memory\n");
    return kExitQuit;
  }
  engine::init_map(model->pmap);
  if (!engine::rd_cond(in_folder(folder, engine::kMapFile), model->pmap, nullptr, &error) ||
      !engine::input_prd(in_folder(folder, engine::kPrdFile), model->days, &error)) {
    report(error);
    return kExitBadInput;
  }

  ProgressBar bar;
  engine::DayProgress progress;
  if (::isatty(STDERR_FILENO)) {
    progress = [&bar](int16_t, double percent) { bar.show(percent); };
  }
  const bool written =
      recompute_stream(*model, in_folder(folder, engine::kPrdFile), progress, &error);
  bar.finish();
  if (!written) {
    report(error);
    return kExitWriteFailed;
  }
  std::printf("Last 400 days accuracy = %3.0f%%\n", static_cast<double>(model->accuracy));
  return kExitDone;
}

}  // namespace shell
