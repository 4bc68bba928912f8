// Keeping the folder's data files as a generation, pruning the old ones, and
// reading what each generation holds.
#include "store/generations.h"

#include <algorithm>
#include <ctime>
#include <memory>

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "engine/dates.h"
#include "store/data_files.h"
#include "store/fileio.h"
#include "engine/history.h"
#include "engine/pattern_map.h"
#include "engine/prd.h"
#include "engine/state.h"
#include "engine/stream_tie.h"
#include "store/paths.h"

namespace store {

const std::vector<std::string>& generation_files() {
  static const std::vector<std::string> files = {engine::kHistoryFile, engine::kDatesFile, engine::kMapFile,
                                                 engine::kPrdFile, engine::kTieFile};
  return files;
}

std::string generations_folder(const std::string& folder) { return in_folder(folder, store::kGenerationsFolder); }

namespace {

// keep_generation's work; the caller adds what a failure means.
bool keep(const std::string& folder, const std::string& command, const std::vector<std::string>& files,
          base::Error* error, std::string* name) {
  store::GenerationRecord record;
  record.command = command;
  for (const std::string& file : files) {
    store::Target target;
    base::Error ignored;
    if (!store::resolve_target(in_folder(folder, file), &target, &ignored)) continue;
    // Only files are kept; a folder or a device in a file's place is left out.
    if (target.kind == store::Target::regular) record.present.push_back(file);
    if (target.kind == store::Target::absent) record.absent.push_back(file);
  }
  if (record.present.empty()) return true;  // nothing yet to keep

  const std::string generations = generations_folder(folder);
  if (!store::make_folder(generations, error)) return false;
  // Gathered in a temporary folder, then put in place by one rename: a
  // generation is whole or not there.
  std::string gathering;
  if (!store::make_temporary_folder(generations + "/.keeping-" + std::to_string(::getpid()) + "-", &gathering,
                                     error)) {
    return false;
  }
  bool ok = true;
  for (const std::string& file : record.present) {
    if (!store::keep_copy(in_folder(folder, file), gathering + "/" + file, error)) {
      ok = false;
      break;
    }
  }
  std::vector<std::string> names;
  ok = ok && store::replace_file(gathering + "/" + store::kGenerationRecord,
                                  store::format_generation_record(record), error) &&
       store::list_folder(generations, &names, error);
  if (ok) {
    *name = store::generation_name(std::time(nullptr), names);
    ok = store::rename_path(gathering, generations + "/" + *name, error);
  }
  if (!ok) {
    name->clear();
    base::Error ignored;
    store::remove_folder(gathering, &ignored);
    return false;
  }
  // The oldest beyond what is kept go; one that cannot go stays for the next time.
  names.push_back(*name);
  for (const std::string& old : store::generations_to_prune(names, std::time(nullptr))) {
    base::Error ignored;
    store::remove_folder(generations + "/" + old, &ignored);
  }
  return true;
}

// True when `name` is `file` + suffix, a temporary or second name a writer
// of `file` leaves when it is killed: ".tmp" and six characters
// (replace_file), ".old<pid>-<n>" (replace_files) of a process no longer
// running.
bool stale_leftover(const std::string& name, const std::string& file) {
  if (name.size() <= file.size() || name.compare(0, file.size(), file) != 0) return false;
  const std::string rest = name.substr(file.size());
  if (rest.size() == 10 && rest.compare(0, 4, ".tmp") == 0) return true;
  if (rest.compare(0, 4, ".old") != 0) return false;
  const size_t dash = rest.find('-', 4);
  if (dash == std::string::npos || dash == 4 || dash + 1 == rest.size()) return false;
  if (rest.find_first_not_of("0123456789", 4) != dash || rest.find_first_not_of("0123456789", dash + 1) != std::string::npos) {
    return false;
  }
  const long pid = std::strtol(rest.c_str() + 4, nullptr, 10);
  return pid > 0 && ::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH;
}

// Removes what killed writers of the folder's files left (the caller holds
// the folder's lock, so no writer of these files is at work): temporaries,
// second names of dead processes, generations never put in place.
void sweep_leftovers(const std::string& folder, const std::vector<std::string>& files) {
  std::vector<std::string> names;
  base::Error ignored;
  // A write under way (where the folder cannot be locked) still needs what it named.
  if (store::file_stamp(in_folder(folder, store::kUnitRecord)).modified_s >= 0) return;
  if (store::list_folder(folder.empty() ? "." : folder, &names, &ignored)) {
    for (const std::string& name : names) {
      for (const std::string& file : files) {
        bool removed = false;
        if (stale_leftover(name, file)) store::remove_file(in_folder(folder, name), &removed, &ignored);
      }
    }
  }
  const std::string generations = generations_folder(folder);
  if (store::list_folder(generations, &names, &ignored)) {
    for (const std::string& name : names) {
      // .keeping-<pid>-XXXXXX
      if (name.compare(0, 9, ".keeping-") != 0) continue;
      const long pid = std::strtol(name.c_str() + 9, nullptr, 10);
      if (pid > 0 && ::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH) {
        store::remove_folder(generations + "/" + name, &ignored);
      }
    }
  }
}

// Removes generations/ when nothing is left in it.
void remove_if_empty(const std::string& generations) {
  std::vector<std::string> left;
  base::Error ignored;
  if (store::list_folder(generations, &left, &ignored) && left.empty()) store::remove_folder(generations, &ignored);
}

}  // namespace

bool keep_generation(const std::string& folder, const std::string& command, base::Error* error, std::string* name,
                     const std::vector<std::string>& also) {
  std::vector<std::string> files = generation_files();
  for (const std::string& file : also) {
    if (std::find(files.begin(), files.end(), file) == files.end()) files.push_back(file);
  }
  sweep_leftovers(folder, files);
  std::string kept;
  const bool ok = keep(folder, command, files, error, &kept);
  if (!ok) {
    remove_if_empty(generations_folder(folder));
    error->what += " (keeping the files as they were, as a generation; nothing was changed)";
  }
  if (name != nullptr) *name = kept;
  return ok;
}

void drop_generation(const std::string& folder, const std::string& name) {
  if (name.empty()) return;
  base::Error ignored;
  store::remove_folder(generations_folder(folder) + "/" + name, &ignored);
  remove_if_empty(generations_folder(folder));
}

bool list_generations(const std::string& folder, std::vector<GenerationInfo>* generations, base::Error* error) {
  generations->clear();
  const std::string where = generations_folder(folder);
  std::vector<std::string> names;
  if (!store::list_folder(where, &names, error)) return false;
  for (const std::string& name : store::sorted_generations(names)) {
    GenerationInfo info;
    info.name = name;
    store::parse_generation_name(name, &info.when);
    const std::string record_path = where + "/" + name + "/" + store::kGenerationRecord;
    std::string text;
    if (!store::read_file(record_path, &text, error) ||
        !store::parse_generation_record(text, record_path, &info.record, error)) {
      return false;
    }
    const auto& present = info.record.present;
    if (std::find(present.begin(), present.end(), engine::kHistoryFile) != present.end()) {
      auto days = std::make_unique<engine::DayArrays>();
      const std::string history = where + "/" + name + "/" + engine::kHistoryFile;
      base::Error ignored;
      int closes = 0;
      if (store::load_history(history, *days, &ignored, &closes)) {
        info.closes = closes;
        const engine::HistoryDates dates =
            store::load_dates(where + "/" + name + "/" + engine::kDatesFile, engine::kDatesFile, *days, history);
        if (dates.known() && !dates.days.empty()) {
          info.first = engine::iso_date(dates.days.front());
          info.last = engine::iso_date(dates.days.back());
        }
      }
    }
    generations->push_back(std::move(info));
  }
  return true;
}

}  // namespace store
