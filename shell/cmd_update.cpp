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
#include "shell/commands.h"
#include "shell/common_options.h"
#include "shell/paths.h"

namespace shell {
namespace {

constexpr int kExitBadData = 2;
constexpr int kExitNoMemory = 1;
constexpr int kExitWriteFailed = 3;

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
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    int status = app.exit(e);
    return status == 0 ? 0 : kExitBadData;
  }
  if (int status = use_user_data(common, &folder); status != 0) return status;

  auto model = std::make_unique<engine::Model>();
  engine::DataError error;
  if (!engine::load_history(in_folder(folder, engine::kHistoryFile),
                            in_folder(folder, engine::kHistoryFile), model->days, &error)) {
    std::fprintf(stderr, "%s\n", error.message.c_str());
    return kExitBadData;
  }
  if (!engine::reserve_map(model->pmap)) {
    std::fprintf(stderr, "failed to allocate memory\n");
    return kExitNoMemory;
  }
  engine::init_map(model->pmap);
  if (!engine::rd_cond(in_folder(folder, engine::kMapFile), in_folder(folder, engine::kMapFile),
                       model->pmap, nullptr, &error) ||
      !engine::input_prd(in_folder(folder, engine::kPrdFile), in_folder(folder, engine::kPrdFile),
                         model->days, &error)) {
    std::fprintf(stderr, "%s\n", error.message.c_str());
    return kExitBadData;
  }

  ProgressBar bar;
  engine::DayProgress progress;
  if (::isatty(STDERR_FILENO)) {
    progress = [&bar](int16_t, double percent) { bar.show(percent); };
  }
  std::string write_error;
  bool written = engine::stream_update(*model, in_folder(folder, engine::kPrdFile),
                                       in_folder(folder, engine::kPrdFile), progress, &write_error);
  bar.finish();
  if (!written) {
    std::fprintf(stderr, "%s\n", write_error.c_str());
    return kExitWriteFailed;
  }
  std::printf("Last 400 days accuracy = %3.0f%%\n", static_cast<double>(model->accuracy));
  return 0;
}

}  // namespace shell
