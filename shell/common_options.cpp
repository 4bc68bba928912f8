#include "shell/common_options.h"

#include "engine/dates.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <utility>
#include <vector>

#include "engine/fileio.h"
#include "engine/history.h"
#include "engine/pattern_map.h"
#include "engine/prd.h"
#include "shell/command_line.h"
#include "shell/exit_status.h"
#include "shell/module_loader.h"

#ifndef VELMORA_VERSION
#define VELMORA_VERSION "unknown"
#endif
#ifndef VELMORA_DATA_RELDIR
#define VELMORA_DATA_RELDIR "../share/velmora"
#endif

namespace shell {
namespace fs = std::filesystem;

namespace {

const char* const kDataFiles[] = {engine::kHistoryFile, engine::kMapFile, engine::kPrdFile};
// What a new data folder is filled with: the data files and the history's dates.
const char* const kSampleFiles[] = {engine::kHistoryFile, engine::kDatesFile, engine::kMapFile,
                                    engine::kPrdFile};

std::vector<std::string> sample_folders() {
  const std::string here = program_folder();
  if (here.empty()) return {};
  return {here + "/" VELMORA_DATA_RELDIR, here + "/share/velmora"};
}

bool holds_data(const fs::path& folder) {
  std::error_code ec;
  for (const char* name : kDataFiles)
    if (fs::exists(folder / name, ec)) return true;
  return false;
}

// Copies the sample files present in `from` to `to`, each written whole or
// not at all, as the user's own files (0666 less umask, whatever the
// installed copies' modes).
bool copy_samples(const fs::path& from, const fs::path& to, engine::Error* error) {
  for (const char* name : kSampleFiles) {
    std::error_code ec;
    if (!fs::exists(from / name, ec)) continue;
    std::string content;
    if (!engine::read_file((from / name).string(), &content, error) ||
        !engine::replace_file((to / name).string(), content, error)) {
      return false;
    }
  }
  return true;
}

}  // namespace

std::string version_line() { return "velmora (Velmora Trendwarden) " VELMORA_VERSION; }

void add_common_options(CLI::App& app, CommonOptions& options, CLI::Option* folder_option) {
  app.set_version_flag("--version", version_line(), "Show the version and end");
  CLI::Option* user = app.add_flag(
      "--user-data", options.user_data,
      "Work in your own data folder, $XDG_DATA_HOME/velmora (default ~/.local/share/velmora); "
      "on first use it is made and filled with the sample data");
  if (folder_option != nullptr) user->excludes(folder_option);
}

std::string user_data_folder() {
  const char* xdg = std::getenv("XDG_DATA_HOME");
  if (xdg != nullptr && xdg[0] == '/') return std::string(xdg) + "/velmora";
  const char* home = std::getenv("HOME");
  if (home != nullptr && home[0] == '/') return std::string(home) + "/.local/share/velmora";
  return "";
}

std::string sample_data_search_path() {
  std::string joined;
  for (const std::string& folder : sample_folders()) joined += (joined.empty() ? "" : ":") + folder;
  return joined;
}

std::optional<ExitStatus> use_user_data(const CommonOptions& options, std::string* folder) {
  if (!options.user_data) return std::nullopt;
  const std::string dir = user_data_folder();
  if (dir.empty()) {
    return failed("velmora", engine::error_of(engine::ErrorKind::option, "",
                                              "--user-data: neither XDG_DATA_HOME nor HOME names a folder"));
  }
  *folder = dir;
  if (holds_data(dir)) return std::nullopt;

  std::error_code ec;
  fs::create_directories(dir, ec);
  if (ec) {
    return failed("velmora", engine::error_of(engine::ErrorKind::write, dir, ec.message()));
  }
  for (const std::string& sample : sample_folders()) {
    if (!fs::exists(fs::path(sample) / engine::kHistoryFile, ec)) continue;
    engine::Error error;
    if (!copy_samples(sample, dir, &error)) return failed("velmora", error);
    std::fprintf(stderr, "velmora: made your data folder %s with the sample data from %s\n",
                 dir.c_str(), fs::path(sample).lexically_normal().c_str());
    return std::nullopt;
  }
  std::fprintf(stderr, "velmora: made your data folder %s; no sample data to put in it (looked in %s)\n",
               dir.c_str(), sample_data_search_path().c_str());
  return std::nullopt;
}

}  // namespace shell
