#include "shell/common_options.h"

#include "engine/dates.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <utility>
#include <vector>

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

engine::Error error_of(std::string file, std::string what) {
  engine::Error error;
  error.file = std::move(file);
  error.what = std::move(what);
  return error;
}

const char* const kDataFiles[] = {engine::kHistoryFile, engine::kMapFile, engine::kPrdFile};
// What a new data folder is filled with: the data files, the history's dates
// and the README that says where the sample comes from.
const char* const kSampleFiles[] = {engine::kHistoryFile, engine::kDatesFile, engine::kMapFile,
                                    engine::kPrdFile, "README.md"};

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

// Copies the sample files present in `from` to `to`, each through a temporary
// name so that a failed copy leaves no half file under the real name.
bool copy_samples(const fs::path& from, const fs::path& to, engine::Error* error) {
  for (const char* name : kSampleFiles) {
    std::error_code ec;
    if (!fs::exists(from / name, ec)) continue;
    const fs::path temporary = to / (std::string(name) + ".seed");
    fs::copy_file(from / name, temporary, fs::copy_options::overwrite_existing, ec);
    if (!ec) fs::permissions(temporary, fs::perms::owner_read | fs::perms::owner_write, fs::perm_options::add, ec);
    if (!ec) fs::rename(temporary, to / name, ec);
    if (ec) {
      *error = error_of((to / name).string(), "cannot write: " + ec.message());
      fs::remove(temporary, ec);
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

std::optional<ExitStatus> use_user_data(const CommonOptions& options, std::string* folder, std::string* made) {
  if (!options.user_data) return std::nullopt;
  const std::string dir = user_data_folder();
  if (dir.empty()) {
    report("velmora", error_of("", "--user-data: neither XDG_DATA_HOME nor HOME names a folder"));
    return kExitBadInput;
  }
  *folder = dir;
  if (holds_data(dir)) return std::nullopt;

  std::error_code ec;
  fs::create_directories(dir, ec);
  if (ec) {
    report("velmora", error_of(dir, "cannot make the data folder: " + ec.message()));
    return kExitWriteFailed;
  }
  for (const std::string& sample : sample_folders()) {
    if (!fs::exists(fs::path(sample) / engine::kHistoryFile, ec)) continue;
    engine::Error error;
    if (!copy_samples(sample, dir, &error)) {
      report("velmora", error);
      return kExitWriteFailed;
    }
    const std::string said = "made your data folder " + dir + " with the sample data from " +
                             fs::path(sample).lexically_normal().string();
    std::fprintf(stderr, "velmora: %s\n", said.c_str());
    if (made) *made = said;
    return std::nullopt;
  }
  const std::string said = "made your data folder " + dir + "; no sample data to put in it (looked in " +
                           sample_data_search_path() + ")";
  std::fprintf(stderr, "velmora: %s\n", said.c_str());
  if (made) *made = said;
  return std::nullopt;
}

}  // namespace shell
