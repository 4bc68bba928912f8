#include "shell/common_options.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <utility>
#include <vector>

#include "engine/dates.h"
#include "store/fileio.h"
#include "store/generations.h"
#include "engine/history.h"
#include "engine/pattern_map.h"
#include "engine/prd.h"
#include "shell/command_line.h"
#include "shell/exit_status.h"
#include "shell/module_loader.h"

#ifndef VELMORA_VERSION
#define VELMORA_VERSION "unknown"
#endif
#ifndef VELMORA_SAMPLE_RELDIR
#define VELMORA_SAMPLE_RELDIR "../share/velmora-sample"
#endif

namespace shell {
namespace fs = std::filesystem;

namespace {

const char* const kDataFiles[] = {engine::kHistoryFile, engine::kMapFile, engine::kPrdFile};
// What a new data folder is filled with: the data files, the history's dates
// and the README that says where the sample comes from; the history last (its
// presence says the folder is filled).
const char* const kSampleFiles[] = {engine::kDatesFile, engine::kMapFile, engine::kPrdFile, "README.md",
                                    engine::kHistoryFile};

std::vector<std::string> sample_folders() {
  const std::string here = program_folder();
  if (here.empty()) return {};
  return {here + "/" VELMORA_SAMPLE_RELDIR, here + "/share/velmora-sample"};
}

bool holds_data(const fs::path& folder) {
  std::error_code ec;
  for (const char* name : kDataFiles)
    if (fs::exists(folder / name, ec)) return true;
  return false;
}

// Copies the sample files present in `from` and missing in `to` to `to`, as
// one unit through the store: all of them or none; what an older fill cut
// short left is kept and the rest filled in. *copied counts the files copied.
bool copy_samples(const fs::path& from, const fs::path& to, base::Error* error, int* copied) {
  *copied = 0;
  std::vector<std::string> contents;
  contents.reserve(std::size(kSampleFiles));  // the unit below points into them
  std::vector<store::FileContent> unit;
  for (const char* name : kSampleFiles) {
    std::error_code ec;
    if (!fs::exists(from / name, ec) || fs::symlink_status(to / name, ec).type() != fs::file_type::not_found) continue;
    ++*copied;
    contents.emplace_back();
    if (!store::read_file((from / name).string(), &contents.back(), error)) return false;
    unit.push_back({(to / name).string(), contents.back()});
  }
  // The history first: the unit's record goes beside it.
  std::stable_partition(unit.begin(), unit.end(), [](const store::FileContent& f) {
    return fs::path(f.path).filename() == engine::kHistoryFile;
  });
  const store::Commit done = store::commit(to.string(), "fill", unit, error);
  return done.outcome == store::Commit::changed || done.outcome == store::Commit::unchanged;
}

}  // namespace

std::string version_line() { return "velmora (Velmora Trendwarden) " VELMORA_VERSION; }

void add_common_options(CLI::App& app, CommonOptions& options) {
  app.set_version_flag("--version", version_line(), "Show the version and end");
  app.add_flag(
      "--user-data", options.user_data,
      "Work in your own data folder, $XDG_DATA_HOME/velmora (default ~/.local/share/velmora); "
      "on first use it is made and filled with the sample data (not with -C)");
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

std::string sample_data_folder() {
  std::error_code ec;
  for (const std::string& sample : sample_folders()) {
    if (fs::exists(fs::path(sample) / engine::kHistoryFile, ec)) return fs::path(sample).lexically_normal().string();
  }
  return "";
}

bool sample_file(const std::string& folder, const char* name, std::string* text) {
  const std::string sample = sample_data_folder();
  if (sample.empty()) return false;
  std::error_code ec;
  if (fs::equivalent(folder.empty() ? "." : folder, sample, ec)) return false;  // the sample's own folder
  base::Error ignored;
  return store::read_file((fs::path(sample) / name).string(), text, &ignored);
}

std::optional<ExitStatus> use_user_data(const CommonOptions& options, std::string* folder, std::string* made) {
  if (!options.user_data) return std::nullopt;
  const std::string dir = user_data_folder();
  if (dir.empty()) {
    return failed("velmora", base::error_of(base::ErrorKind::option, {},
                                              "--user-data: neither XDG_DATA_HOME nor HOME names a folder"));
  }
  *folder = dir;
  std::error_code ec;
  if (fs::exists(fs::path(dir) / engine::kHistoryFile, ec)) return std::nullopt;  // filled

  fs::create_directories(dir, ec);
  if (ec) {
    return failed("velmora", base::error_of(base::ErrorKind::write, dir, ec.message()));
  }
  // Another start may be filling it: wait for it, then look again.
  store::FolderLock lock;
  base::Error error;
  if (!lock.acquire(dir, store::kLockWait_ms, &error)) return failed("velmora", error);
  if (fs::exists(fs::path(dir) / engine::kHistoryFile, ec)) return std::nullopt;  // filled meanwhile
  const bool partly = holds_data(dir);  // a fill cut short (a full disk, a kill): the rest is filled in
  const std::string sample = sample_data_folder();
  if (sample.empty()) {
    const std::string said = "made your data folder " + base::printable(dir) +
                             "; no sample data to put in it (looked in " +
                             base::printable(sample_data_search_path()) + ")";
    report("velmora", said);
    if (made) *made = said;
    return std::nullopt;
  }
  int copied = 0;
  if (!copy_samples(sample, dir, &error, &copied)) {
    const ExitStatus status = failed("velmora", error);
    report("velmora", "your data folder " + base::printable(dir) +
                          " is filled in the next time --user-data is given; free some room there first if the disk is full");
    return status;
  }
  const std::string said = (partly ? "filled in what your data folder " + base::printable(dir) + " was missing"
                                   : "made your data folder " + base::printable(dir)) +
                           " with the sample data from " + base::printable(sample);
  report("velmora", said);
  if (made) *made = said;
  return std::nullopt;
}

}  // namespace shell
