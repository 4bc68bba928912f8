// Committing a unit with its generation, sweeping what killed writers left,
// pruning, and reading what each generation holds.
// Contents: names; the generations folder; copies kept once; sweeping;
// commit; listing and reading.
#include "store/generations.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <memory>

#include "engine/dates.h"
#include "engine/history.h"
#include "engine/pattern_map.h"
#include "engine/prd.h"
#include "engine/state.h"
#include "engine/stream_tie.h"
#include "store/data_files.h"
#include "store/paths.h"

namespace store {

const std::vector<std::string>& generation_files() {
  static const std::vector<std::string> files = {engine::kHistoryFile, engine::kDatesFile, engine::kMapFile,
                                                 engine::kPrdFile, engine::kTieFile};
  return files;
}

std::string generations_folder(const std::string& folder) { return in_folder(folder, kGenerationsFolder); }

namespace {

// --- names ---------------------------------------------------------------------

// A generation being gathered: ".keeping-<pid>-" and six characters.
constexpr char kGatheringPrefix[] = ".keeping-";

std::string gathering_prefix() { return kGatheringPrefix + std::to_string(::getpid()) + "-"; }

bool process_gone(long pid) { return pid > 0 && ::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH; }

// The pid in `name` after `prefix` when digits and then `separator` follow.
long pid_after(const std::string& name, size_t prefix, char separator) {
  const size_t end = name.find(separator, prefix);
  if (end == std::string::npos || end == prefix) return 0;
  if (name.find_first_not_of("0123456789", prefix) != end || end - prefix > 9) return 0;
  return std::strtol(name.c_str() + prefix, nullptr, 10);
}

// A temporary of `file` (".tmp" and six characters, replace_file's).
bool temporary_of(const std::string& name, const std::string& file) {
  const std::string head = file + kTemporaryInfix;
  return name.size() == head.size() + kTemporaryRandom && name.compare(0, head.size(), head) == 0;
}

// The pid of a second name of `file` (".old<pid>-<n>", replace_files's); 0 when it is not one.
long aside_of(const std::string& name, const std::string& file) {
  const std::string head = file + kSecondNameInfix;
  if (name.size() <= head.size() || name.compare(0, head.size(), head) != 0) return 0;
  const long pid = pid_after(name, head.size(), '-');
  const size_t dash = name.find('-', head.size());
  if (pid == 0 || dash + 1 >= name.size() || name.find_first_not_of("0123456789", dash + 1) != std::string::npos) {
    return 0;
  }
  return pid;
}

// --- the generations folder -------------------------------------------------------

// generations/ of `folder` when it may be used: a folder of the store's own
// (or none yet, *there false). False with *error (kind option) naming it.
bool usable_generations(const std::string& folder, bool* there, base::Error* error) {
  const std::string where = generations_folder(folder);
  const std::string why = untrusted_reason(where, true, there);
  if (why.empty()) return true;
  *error = base::error_of(base::ErrorKind::option, where,
                          why + ": generations are kept only in a folder velmora made there; nothing was changed; "
                                "move it away, and velmora makes a new one");
  return false;
}

// Reads a generation's record when it and its folder are the store's own.
bool read_record(const std::string& generation, GenerationRecord* record, base::Error* error) {
  const std::string why = untrusted_reason(generation, true);
  if (!why.empty()) {
    *error = base::error_of(base::ErrorKind::option, generation, why);
    return false;
  }
  const std::string path = generation + "/" + kGenerationRecord;
  std::string text;
  if (!read_own_file(path, &text, error) || !parse_generation_record(text, path, record, error)) return false;
  // A generation names only the folder's data files.
  const auto& data = generation_files();
  for (const auto* names : {&record->present, &record->absent}) {
    for (const std::string& name : *names) {
      if (std::find(data.begin(), data.end(), name) == data.end()) {
        *error = base::error_of(base::ErrorKind::parse, path, "names " + base::printable(name) + ", not a data file");
        return false;
      }
    }
  }
  return true;
}

// The generation folders of `folder` (names only), unsorted.
std::vector<std::string> generation_names(const std::string& folder) {
  std::vector<std::string> names, out;
  base::Error ignored;
  list_folder(generations_folder(folder), &names, &ignored);
  GenerationName parsed;
  for (const std::string& name : names) {
    if (parse_generation_name(name, &parsed)) out.push_back(name);
  }
  return out;
}

// The generations of `folder` with their records, oldest first: by serial,
// then (those from before serials, and ties) by name.
std::vector<GenerationInfo> ordered(const std::string& folder) {
  std::vector<GenerationInfo> out;
  const std::string where = generations_folder(folder);
  for (const std::string& name : generation_names(folder)) {
    GenerationInfo info;
    info.name = name;
    parse_generation_name(name, &info.when);
    base::Error error;
    if (!read_record(where + "/" + name, &info.record, &error)) {
      info.broken = true;
      info.problem = error.message();
    }
    out.push_back(std::move(info));
  }
  std::stable_sort(out.begin(), out.end(), [](const GenerationInfo& a, const GenerationInfo& b) {
    if (a.record.serial != b.record.serial) return a.record.serial < b.record.serial;
    return a.when.when != b.when.when ? a.when.when < b.when.when : a.when.sequence < b.when.sequence;
  });
  return out;
}

// --- copies kept once --------------------------------------------------------------

// Writes `content` as the new file `to` with `mode`, a reflink of `from_fd`
// where the file system makes one, and syncs it. False with *error.
bool write_copy(int from_fd, std::string_view content, const std::string& to, mode_t mode, base::Error* error) {
  const int fd = ::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
  if (fd < 0) {
    *error = base::write_error(to, errno);
    return false;
  }
  bool ok = from_fd >= 0 && ::ioctl(fd, FICLONE, from_fd) == 0;
  if (!ok) {
    ok = ::ftruncate(fd, 0) == 0;
    for (std::string_view rest = content; ok && !rest.empty();) {
      const ssize_t done = ::write(fd, rest.data(), rest.size());
      if (done < 0 && errno == EINTR) continue;
      ok = done > 0;
      if (ok) rest.remove_prefix(static_cast<size_t>(done));
    }
  }
  ok = ok && ::fsync(fd) == 0;
  const int failure = errno;
  if (::close(fd) != 0 && ok) ok = false;
  if (!ok) {
    *error = base::write_error(to, failure);
    ::unlink(to.c_str());
  }
  return ok;
}

// Keeps `file` of `folder` (its links followed, as the data files' walk
// follows them) in the gathering folder: a hard link to an identical copy an
// earlier generation keeps, else a copy of its own.
bool keep_file(const std::string& folder, const std::string& file, const std::string& gathering,
               const std::vector<GenerationInfo>& earlier, base::Error* error) {
  Target target;
  if (!resolve_target(in_folder(folder, file), &target, error)) return false;
  const int fd = ::open(target.path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  struct stat info;
  if (fd < 0 || ::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    *error = base::read_error(in_folder(folder, file), fd < 0 ? errno : EINVAL);
    if (fd >= 0) ::close(fd);
    return false;
  }
  std::string content;
  bool ok = read_file(target.path, &content, error);
  const std::string to = gathering + "/" + file;
  // The newest generations first: the likeliest to hold the same bytes.
  for (auto g = earlier.rbegin(); ok && g != earlier.rend(); ++g) {
    if (g->broken) continue;
    const std::string kept = generations_folder(folder) + "/" + g->name + "/" + file;
    struct stat seen;
    if (::lstat(kept.c_str(), &seen) != 0 || !S_ISREG(seen.st_mode) ||
        seen.st_size != static_cast<off_t>(content.size()) || !untrusted_reason(kept, false).empty()) {
      continue;
    }
    std::string old;
    base::Error ignored;
    if (read_own_file(kept, &old, &ignored) && old == content && ::link(kept.c_str(), to.c_str()) == 0) {
      ::close(fd);
      return true;
    }
  }
  ok = ok && write_copy(fd, content, to, info.st_mode & 07777, error);
  ::close(fd);
  return ok;
}

// Gathers the files of `folder` named in `files` as a generation of
// `command` in a new folder under generations/ (*gathered; "" when the folder
// holds none of them). False with *error, nothing left.
bool gather(const std::string& folder, const std::string& command, const std::vector<std::string>& files,
            const std::vector<GenerationInfo>& earlier, std::string* gathered, base::Error* error) {
  gathered->clear();
  GenerationRecord record;
  record.command = command;
  for (const std::string& file : files) {
    Target target;
    base::Error ignored;
    if (!resolve_target(in_folder(folder, file), &target, &ignored)) continue;
    // Only files are kept; a folder or a device in a file's place is left out.
    if (target.kind == Target::regular) record.present.push_back(file);
    if (target.kind == Target::absent) record.absent.push_back(file);
  }
  if (record.present.empty()) return true;  // nothing yet to keep
  for (const GenerationInfo& g : earlier) record.serial = std::max(record.serial, g.record.serial);
  ++record.serial;
  const std::string generations = generations_folder(folder);
  std::string made;
  if (!make_folder(generations, error) ||
      !make_temporary_folder(generations + "/" + gathering_prefix(), &made, error)) {
    error->file = generations;
    error->what += " (keeping the files as they were, as a generation; nothing was changed)";
    return false;
  }
  bool ok = true;
  for (const std::string& file : record.present) {
    if (!(ok = keep_file(folder, file, made, earlier, error))) {
      // Named by the folder the user knows, not the one being gathered.
      if (error->kind == base::ErrorKind::write) {
        error->file = generations;
        error->what += " (keeping " + file + " as it was, as a generation; nothing was changed)";
      }
      break;
    }
  }
  if (ok && !write_copy(-1, format_generation_record(record), made + "/" + kGenerationRecord, 0666, error)) {
    ok = false;
    error->file = generations;
    error->what += " (keeping the files as they were, as a generation; nothing was changed)";
  }
  if (ok) {
    // The copies' names durable with them.
    const int fd = ::open(made.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
      ::fsync(fd);
      ::close(fd);
    }
    *gathered = made;
    return true;
  }
  base::Error ignored;
  remove_folder(made, &ignored);
  return false;
}

// --- sweeping ------------------------------------------------------------------------

// Removes generations/ when nothing is left in it.
void remove_if_empty(const std::string& folder) {
  std::vector<std::string> left;
  base::Error ignored;
  const std::string generations = generations_folder(folder);
  if (untrusted_reason(generations, true).empty() && list_folder(generations, &left, &ignored) && left.empty()) {
    ::rmdir(generations.c_str());
  }
}

// True when `path` holds the same bytes as the data file `file` of `folder`
// or as the copy of it in one of `kept`.
bool kept_already(const std::string& path, const std::string& folder, const std::string& file,
                  const std::vector<GenerationInfo>& kept) {
  std::string content, other;
  base::Error ignored;
  if (!read_own_file(path, &content, &ignored)) return false;
  if (read_file(in_folder(folder, file), &other, &ignored) && other == content) return true;
  for (const GenerationInfo& g : kept) {
    const std::string copy = generations_folder(folder) + "/" + g.name + "/" + file;
    if (!g.broken && read_own_file(copy, &other, &ignored) && other == content) return true;
  }
  return false;
}

// What killed writers of the folder's files left (the caller holds the
// folder's lock, so no writer of these files is at work): temporaries go;
// second names of old files of dead processes go into a generation
// ("recovered") unless their bytes are kept already; generations never put
// in place go. A link among them goes itself, never what it leads to.
void sweep_leftovers(const std::string& folder, const std::vector<std::string>& files) {
  std::vector<std::string> names;
  base::Error ignored;
  // A unit whose record stays (one that could not be put back) still needs what it named.
  if (::access(in_folder(folder, kUnitRecord).c_str(), F_OK) == 0 || errno != ENOENT) return;
  const std::string generations = generations_folder(folder);
  bool generations_usable = untrusted_reason(generations, true).empty();
  if (generations_usable && list_folder(generations, &names, &ignored)) {
    for (const std::string& name : names) {
      if (name.compare(0, std::size(kGatheringPrefix) - 1, kGatheringPrefix) != 0) continue;
      if (process_gone(pid_after(name, std::size(kGatheringPrefix) - 1, '-'))) {
        remove_folder(generations + "/" + name, &ignored);
      }
    }
  }
  if (!list_folder(folder.empty() ? "." : folder, &names, &ignored)) return;
  std::vector<std::pair<std::string, std::string>> recovered;  // second name, data file
  std::vector<GenerationInfo> kept;
  bool kept_read = false;
  for (const std::string& name : names) {
    for (const std::string& file : files) {
      const std::string path = in_folder(folder, name);
      if (temporary_of(name, file)) {
        ::unlink(path.c_str());
        continue;
      }
      if (!process_gone(aside_of(name, file))) continue;
      if (!untrusted_reason(path, false).empty()) {
        ::unlink(path.c_str());  // not an old file of ours: the link or stranger goes itself
        continue;
      }
      if (!kept_read) {
        kept = generations_usable ? ordered(folder) : std::vector<GenerationInfo>{};
        kept_read = true;
      }
      if (kept_already(path, folder, file, kept)) {
        ::unlink(path.c_str());
      } else {
        recovered.push_back({path, file});
      }
    }
  }
  if (recovered.empty() || !generations_usable) return;
  // The old files a dead writer held under second names: a generation of their own.
  GenerationRecord record;
  record.command = "recovered";
  for (const GenerationInfo& g : kept) record.serial = std::max(record.serial, g.record.serial);
  ++record.serial;
  std::string made;
  if (!make_folder(generations, &ignored) ||
      !make_temporary_folder(generations + "/" + gathering_prefix(), &made, &ignored)) {
    return;
  }
  for (const auto& [path, file] : recovered) {
    if (std::find(record.present.begin(), record.present.end(), file) != record.present.end()) continue;
    if (::link(path.c_str(), (made + "/" + file).c_str()) == 0) record.present.push_back(file);
  }
  std::vector<std::string> taken = generation_names(folder);
  const std::string name = generation_name(std::time(nullptr), taken);
  if (write_copy(-1, format_generation_record(record), made + "/" + kGenerationRecord, 0666, &ignored) &&
      rename_path(made, generations + "/" + name, &ignored)) {
    for (const auto& [path, file] : recovered) {
      if (std::find(record.present.begin(), record.present.end(), file) != record.present.end()) ::unlink(path.c_str());
    }
    return;
  }
  remove_folder(made, &ignored);
}

// Whether `unit` would leave every file as it is.
bool unchanged(const std::vector<FileContent>& unit) {
  for (const FileContent& file : unit) {
    struct stat info;
    if (file.remove) {
      if (::lstat(file.path.c_str(), &info) == 0) return false;
      continue;
    }
    std::string content;
    base::Error ignored;
    bool existed = false;
    if (!read_file_or_empty(file.path, &content, &ignored, &existed) || !existed || content != file.content) {
      return false;
    }
  }
  return true;
}

}  // namespace

// --- commit ------------------------------------------------------------------------

Commit commit(const std::string& folder, const std::string& command, const std::vector<FileContent>& unit,
              base::Error* error, const std::vector<std::string>& also) {
  Commit done;
  std::vector<std::string> files = generation_files();
  for (const std::string& file : also) {
    if (std::find(files.begin(), files.end(), file) == files.end()) files.push_back(file);
  }
  bool there = false;
  if (!usable_generations(folder, &there, error)) {
    done.outcome = Commit::refused;
    return done;
  }
  sweep_leftovers(folder, files);
  if (unchanged(unit)) return done;
  done.outcome = Commit::refused;
  std::vector<GenerationInfo> earlier = ordered(folder);
  std::string gathered;
  if (!gather(folder, command, files, earlier, &gathered, error)) {
    remove_if_empty(folder);
    return done;
  }
  UnitGeneration generation;
  if (!gathered.empty()) {
    generation.gathered = gathered;
    generation.name = generation_name(std::time(nullptr), generation_names(folder));
    generation.placed = generations_folder(folder) + "/" + generation.name;
  }
  switch (write_unit(unit, gathered.empty() ? nullptr : &generation, error)) {
    case UnitOutcome::written:
      done.outcome = Commit::changed;
      done.generation = generation.name;
      break;
    case UnitOutcome::pending:
      done.outcome = Commit::pending;
      done.generation = generation.name;
      return done;
    case UnitOutcome::refused: {
      base::Error ignored;
      if (!gathered.empty()) remove_folder(gathered, &ignored);
      remove_if_empty(folder);
      return done;
    }
  }
  // The oldest beyond what is kept go, in the order they were made; one
  // that cannot go stays for the next time.
  std::vector<std::string> oldest_first;
  for (const GenerationInfo& g : ordered(folder)) oldest_first.push_back(g.name);
  for (const std::string& old : ordered_generations_to_prune(oldest_first, std::time(nullptr))) {
    base::Error ignored;
    remove_folder(generations_folder(folder) + "/" + old, &ignored);
  }
  return done;
}

// --- listing and reading ---------------------------------------------------------------

bool list_generations(const std::string& folder, std::vector<GenerationInfo>* generations, base::Error* error) {
  generations->clear();
  bool there = false;
  if (!usable_generations(folder, &there, error)) return false;
  if (!there) return true;
  const std::string where = generations_folder(folder);
  std::vector<std::string> probe;
  if (!list_folder(where, &probe, error)) return false;
  *generations = ordered(folder);
  for (GenerationInfo& info : *generations) {
    const auto& present = info.record.present;
    if (info.broken || std::find(present.begin(), present.end(), engine::kHistoryFile) == present.end()) continue;
    const std::string history = where + "/" + info.name + "/" + engine::kHistoryFile;
    std::string text;
    base::Error ignored;
    auto days = std::make_unique<engine::DayArrays>();
    int closes = 0;
    if (!read_own_file(history, &text, &ignored) || !engine::parse_history(text, history, *days, &ignored, &closes)) {
      continue;
    }
    info.closes = closes;
    const engine::HistoryDates dates =
        load_dates(where + "/" + info.name + "/" + engine::kDatesFile, engine::kDatesFile, *days, history);
    if (dates.known() && !dates.days.empty()) {
      info.first = engine::iso_date(dates.days.front());
      info.last = engine::iso_date(dates.days.back());
    }
  }
  return true;
}

bool read_generation(const std::string& folder, const GenerationInfo& g, std::vector<std::string>* contents,
                     base::Error* error) {
  contents->clear();
  const std::string from = generations_folder(folder) + "/" + g.name;
  const std::string why = untrusted_reason(from, true);
  if (!why.empty()) {
    *error = base::error_of(base::ErrorKind::option, from, why);
    return false;
  }
  for (const std::string& file : g.record.present) {
    std::string content;
    if (!read_own_file(from + "/" + file, &content, error)) return false;
    contents->push_back(std::move(content));
  }
  return true;
}

bool folder_matches(const std::string& folder, const GenerationInfo& g, const std::vector<std::string>& contents) {
  for (size_t i = 0; i < g.record.present.size() && i < contents.size(); ++i) {
    std::string now;
    base::Error ignored;
    bool existed = false;
    if (!read_file_or_empty(in_folder(folder, g.record.present[i]), &now, &ignored, &existed) || !existed ||
        now != contents[i]) {
      return false;
    }
  }
  for (const std::string& file : g.record.absent) {
    struct stat info;
    if (::lstat(in_folder(folder, file).c_str(), &info) == 0) return false;
  }
  return true;
}

}  // namespace store
