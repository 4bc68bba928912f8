// Whole-file reading, crash-safe replacing and the folder lock.
// Contents: reading; where a path really leads; replacing one file, or several
// as one unit; the folder lock.
//
// Replacing goes through a temporary file in the target's own folder so that
// the final rename is atomic: a reader sees either the old file or the new
// one, never a part. The name of the temporary file being written is kept
// where a signal handler can reach it without allocating, so that an
// interrupted program leaves nothing behind.
#include "store/fileio.h"

#include "store/generation_record.h"

#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <sys/file.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <csignal>
#include <cstring>
#include <thread>
#include <utility>
#include <vector>

namespace store {
namespace {

constexpr char kTooLarge[] = "larger than 16 MiB";

// --- reading -----------------------------------------------------------------

// A regular file is read straight into a string of its size (one byte more,
// so that the read which finds the end needs no second step); a pipe, a
// device, a file that grows meanwhile or one whose size says nothing (as in
// /proc) in steps that double.
bool read_fd(int fd, const std::string& path, std::string* content, base::Error* error) {
  struct stat info;
  const bool regular = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
  if (regular && static_cast<unsigned long long>(info.st_size) > kMaxReadBytes) {
    *error = base::error_of(base::ErrorKind::read, path, kTooLarge);
    return false;
  }
  std::string out(regular && info.st_size > 0 ? static_cast<size_t>(info.st_size) + 1 : size_t{65536}, '\0');
  size_t used = 0;
  for (;;) {
    if (used == out.size()) out.resize(std::min(2 * out.size(), kMaxReadBytes + 1));
    const ssize_t got = ::read(fd, out.data() + used, out.size() - used);
    if (got < 0) {
      if (errno == EINTR) continue;
      *error = base::read_error(path, errno);
      return false;
    }
    if (got == 0) break;
    used += static_cast<size_t>(got);
    if (used > kMaxReadBytes) {
      *error = base::error_of(base::ErrorKind::read, path, kTooLarge);
      return false;
    }
  }
  out.resize(used);
  *content = std::move(out);
  return true;
}

// With `existed`, a missing file reads as empty and *existed says so.
bool read_path(const std::string& path, std::string* content, base::Error* error, bool* existed) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (existed != nullptr) *existed = fd >= 0 || errno != ENOENT;
  if (fd < 0) {
    if (existed != nullptr && errno == ENOENT) {
      content->clear();
      return true;
    }
    *error = base::read_error(path, errno);
    return false;
  }
  bool ok = read_fd(fd, path, content, error);
  ::close(fd);
  return ok;
}

// --- files the store made ------------------------------------------------------

// Why an entry found in a folder is not one the store made (or may use): ""
// when it is a `kind` (S_IFREG, S_IFDIR) owned by the user or by the
// folder's owner, as the store's own files are.
std::string untrusted_entry(const struct stat& found, const struct stat& folder, mode_t kind) {
  if (S_ISLNK(found.st_mode)) return "is a link";
  if ((found.st_mode & S_IFMT) != kind) return kind == S_IFDIR ? "is not a folder" : "is not a regular file";
  if (found.st_uid != ::geteuid() && found.st_uid != folder.st_uid) return "belongs to another user";
  return "";
}

// The name of `path` in its folder.
std::string base_name(const std::string& path) { return path.substr(path.rfind('/') + 1); }

// --- where a path really leads -------------------------------------------------

// True when `folder` is on procfs: a link there (as in /proc/<pid>/fd) is an
// open descriptor, whose "target" text need not name any file.
bool on_procfs(const std::string& folder) {
  struct statfs info;
  return ::statfs(folder.c_str(), &info) == 0 && info.f_type == PROC_SUPER_MAGIC;
}

// The number of this program's own descriptor that the procfs link `at`
// stands for, or -1 when it is another process's.
int own_descriptor(const std::string& at) {
  char real[PATH_MAX];
  if (::realpath(folder_of(at).c_str(), real) == nullptr) return -1;
  const std::string own = "/proc/" + std::to_string(::getpid()) + "/";
  const std::string folder = real;
  const bool ours = folder == own + "fd" ||
                    (folder.rfind(own + "task/", 0) == 0 && folder.size() > 3 &&
                     folder.compare(folder.size() - 3, 3, "/fd") == 0);
  if (!ours) return -1;
  const std::string name = at.substr(at.rfind('/') + 1);
  if (name.empty() || name.size() > 6) return -1;
  int fd = 0;
  for (char ch : name) {
    if (ch < '0' || ch > '9') return -1;
    fd = fd * 10 + (ch - '0');
  }
  return fd;
}

// Not an errno: a link the walk refuses to follow (see walk).
constexpr int kUntrustedLink = -1;
std::string g_untrusted_link;  // the link refused, for the message

// The kernel's rule for links in shared folders (fs.protected_symlinks),
// applied by the program's own walk: in a sticky folder others may write to
// (as /tmp), a link is followed only when its owner is the user or the
// folder's owner, so that no one can plant a link that leads a write elsewhere.
bool trusted_link(const std::string& at, const struct stat& link) {
  struct stat folder;
  if (::stat(folder_of(at).c_str(), &folder) != 0) return true;
  const bool shared = (folder.st_mode & S_ISVTX) != 0 && (folder.st_mode & S_IWOTH) != 0;
  return !shared || link.st_uid == ::geteuid() || link.st_uid == folder.st_uid;
}

// The one walk along symbolic links; *failure holds errno (or
// kUntrustedLink) when false.
bool walk(const std::string& path, Target* target, int* failure) {
  std::string at = path;
  for (int hops = 0; hops < 40; ++hops) {
    struct stat info;
    if (::lstat(at.c_str(), &info) != 0) {
      if (errno != ENOENT) {
        *failure = errno;
        return false;
      }
      *target = Target{Target::absent, at, -1};  // a new file, or the missing end of a dangling link
      return true;
    }
    if (!S_ISLNK(info.st_mode)) {
      const Target::Kind kind = S_ISREG(info.st_mode)   ? Target::regular
                                : S_ISDIR(info.st_mode) ? Target::folder
                                                        : Target::stream;
      *target = Target{kind, at, -1};
      return true;
    }
    if (on_procfs(folder_of(at))) {
      *target = Target{Target::stream, at, own_descriptor(at)};
      return true;
    }
    if (!trusted_link(at, info)) {
      g_untrusted_link = at;
      *failure = kUntrustedLink;
      return false;
    }
    std::string link(PATH_MAX, '\0');
    const ssize_t n = ::readlink(at.c_str(), link.data(), link.size());
    if (n <= 0) {
      *failure = n < 0 ? errno : ENOENT;
      return false;
    }
    link.resize(static_cast<size_t>(n));
    at = link.front() == '/' ? link : folder_of(at) + "/" + link;
  }
  *failure = ELOOP;
  return false;
}

// The error of a walk that failed on `path`: a refused link is the user's to
// look at (kind option, naming the link); anything else a failed write.
base::Error walk_error(const std::string& path, int failure) {
  if (failure != kUntrustedLink) return base::write_error(path, failure);
  return base::error_of(base::ErrorKind::option, g_untrusted_link,
                        "is a link in a folder others may write to, owned by neither you nor the folder's owner: "
                        "not followed (nothing was written); remove it or replace it with the file");
}

bool write_all(int fd, std::string_view content) {
  while (!content.empty()) {
    ssize_t done = ::write(fd, content.data(), content.size());
    if (done < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    content.remove_prefix(static_cast<size_t>(done));
  }
  return true;
}

// Writes into what is there (a device, a FIFO, a descriptor) without replacing it.
bool write_straight(const Target& target, std::string_view content, int* failure) {
  int fd = target.descriptor;
  const bool own = fd < 0;
  if (own) fd = ::open(target.path.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) {
    *failure = errno;
    return false;
  }
  bool ok = write_all(fd, content);
  int error_number = errno;
  if (own && ::close(fd) != 0 && ok) {
    ok = false;
    error_number = errno;
  }
  if (!ok) *failure = error_number;
  return ok;
}

// --- replacing -----------------------------------------------------------------

// The temporary files being written, for remove_temporary_file: a slot for
// each file of a unit (replace_files). Set and cleared with the stop signals blocked, so a
// handler sees whole names.
struct TemporarySlot {
  char path[PATH_MAX + 16];
  volatile std::sig_atomic_t active;
};
TemporarySlot g_temporary[kMaxUnitFiles];

class StopSignalsBlocked {
 public:
  StopSignalsBlocked() {
    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, SIGINT);
    sigaddset(&stop, SIGTERM);
    sigaddset(&stop, SIGHUP);
    ::pthread_sigmask(SIG_BLOCK, &stop, &previous_);
  }
  ~StopSignalsBlocked() { ::pthread_sigmask(SIG_SETMASK, &previous_, nullptr); }
  StopSignalsBlocked(const StopSignalsBlocked&) = delete;
  StopSignalsBlocked& operator=(const StopSignalsBlocked&) = delete;

 private:
  sigset_t previous_;
};

void remove_temporary(TemporarySlot& slot) {
  StopSignalsBlocked blocked;
  if (slot.active) ::unlink(slot.path);
  slot.active = 0;
}

// A regular file (or a new name) about to be replaced: refused when it may
// not be written; else the mode and owner the new file is to keep.
struct Replaced {
  bool exists = false;
  struct stat old_file {};
  mode_t mode = 0;
};

bool check_replaceable(const Target& target, Replaced* replaced, int* failure) {
  if (target.kind == Target::folder) {
    *failure = EISDIR;
    return false;
  }
  replaced->exists = ::stat(target.path.c_str(), &replaced->old_file) == 0;
  if (replaced->exists && ::faccessat(AT_FDCWD, target.path.c_str(), W_OK, AT_EACCESS) != 0) {
    *failure = errno;
    return false;
  }
  if (replaced->exists) {
    replaced->mode = replaced->old_file.st_mode & 07777;
  } else {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    replaced->mode = 0666 & ~mask;
  }
  return true;
}

// Writes `content` to a new temporary file beside `target` (its name in
// `slot`) and syncs it; on failure nothing is left.
bool write_temporary(const std::string& target, const Replaced& replaced, std::string_view content,
                     TemporarySlot& slot, int* failure) {
  const std::string pattern = target + kTemporaryInfix + std::string(kTemporaryRandom, 'X');
  if (pattern.size() >= sizeof slot.path) {
    *failure = ENAMETOOLONG;
    return false;
  }
  int fd;
  {
    StopSignalsBlocked blocked;
    std::memcpy(slot.path, pattern.c_str(), pattern.size() + 1);
    fd = ::mkstemp(slot.path);
    if (fd < 0) {
      *failure = errno;
      return false;
    }
    slot.active = 1;
  }
  ::fcntl(fd, F_SETFD, FD_CLOEXEC);
  // Owner first: a change of owner clears set-id bits that fchmod then restores.
  if (replaced.exists) (void)!::fchown(fd, replaced.old_file.st_uid, replaced.old_file.st_gid);
  bool ok = ::fchmod(fd, replaced.mode) == 0 && write_all(fd, content) && ::fsync(fd) == 0;
  int error_number = errno;
  if (::close(fd) != 0 && ok) {
    ok = false;
    error_number = errno;
  }
  if (!ok) {
    remove_temporary(slot);
    *failure = error_number;
  }
  return ok;
}

// Makes the renames in the folder of `target` durable; the files are already
// in place if this fails.
void sync_folder(const std::string& target) {
  int folder = ::open(folder_of(target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder >= 0) {
    ::fsync(folder);
    ::close(folder);
  }
}

bool replace_regular(const Target& target, std::string_view content, int* failure) {
  Replaced replaced;
  if (!check_replaceable(target, &replaced, failure)) return false;
  TemporarySlot& slot = g_temporary[0];
  if (!write_temporary(target.path, replaced, content, slot, failure)) return false;
  {
    StopSignalsBlocked blocked;
    if (::rename(slot.path, target.path.c_str()) != 0) {
      *failure = errno;
      ::unlink(slot.path);
      slot.active = 0;
      return false;
    }
    slot.active = 0;
  }
  sync_folder(target.path);
  return true;
}

// Writes `content` to the new file `path` (which must not exist) with the
// permission bits `mode` and syncs it. On failure nothing is left and
// *failure is the errno.
bool write_new_synced(const std::string& path, std::string_view content, mode_t mode, int* failure) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
  if (fd < 0) {
    *failure = errno;
    return false;
  }
  bool ok = write_all(fd, content) && ::fsync(fd) == 0;
  int error_number = errno;
  if (::close(fd) != 0 && ok) {
    ok = false;
    error_number = errno;
  }
  if (!ok) {
    ::unlink(path.c_str());
    *failure = error_number;
  }
  return ok;
}

// A copy of the file at `path` under the new name `name`, synced, with its
// permission bits: the second name where the file system has no hard links.
bool copy_aside(const std::string& path, const std::string& name, int* failure) {
  std::string content;
  base::Error ignored;
  struct stat info;
  if (::stat(path.c_str(), &info) != 0 || !read_path(path, &content, &ignored, nullptr)) {
    *failure = errno != 0 ? errno : EIO;
    return false;
  }
  return write_new_synced(name, content, info.st_mode & 07777, failure);
}

// A second name for the file at `path` beside it (a hard link, or a copy
// where the file system has no links), so that it can be put back; "" with
// *failure when none can be made.
std::string keep_aside(const std::string& path, int* failure) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::string name =
        path + kSecondNameInfix + std::to_string(::getpid()) + "-" + std::to_string(attempt);
    if (::link(path.c_str(), name.c_str()) == 0) return name;
    if (errno == EEXIST) continue;
    *failure = errno;
    if (errno == ENOSPC || errno == EDQUOT || errno == EROFS || errno == EACCES) return "";
    // No links here (vfat, exFAT, some network file systems) or too many: a copy.
    if (copy_aside(path, name, failure)) return name;
    if (*failure == EEXIST) continue;
    return "";
  }
  *failure = EEXIST;
  return "";
}

// --- the unit's record -------------------------------------------------------------
//
// One line a file, in the unit's order: "file TARGET ASIDE TEMPORARY", each
// a path ("-" for none) with bytes up to the space, '%' and DEL as %XX; a
// file of the record's own folder by its bare name (the folder may be named
// otherwise by the next command), any other by its absolute path. The record
// is synced before the first rename, and its last line "end" says it is
// whole: one without it was cut off before any rename and stands for nothing.

// One file of a unit as its record names it.
struct UnitEntry {
  std::string target;     // the file itself (its links followed)
  std::string aside;      // the old file's second name; "" when there was none (a new file)
  std::string temporary;  // the new file's temporary; "" for a file that goes
  std::string shown;      // the name for a message
};

constexpr char kRecordHeading[] = "velmora unit: files replaced as one";

std::string in_folder_of(const std::string& folder, const std::string& name) {
  return folder.back() == '/' ? folder + name : folder + "/" + name;
}

std::string record_name(const std::string& folder, const std::string& path) {
  std::string name = path;
  if (path.empty()) return "-";
  if (folder_of(path) == folder) {
    name = path.substr(path.rfind('/') + 1);
  } else if (path.front() != '/') {
    std::string here(PATH_MAX, '\0');
    if (::getcwd(here.data(), here.size()) != nullptr) name = std::string(here.c_str()) + "/" + path;
  }
  std::string out;
  for (unsigned char ch : name) {
    if (ch <= ' ' || ch == '%' || ch == 0x7f || (out.empty() && ch == '-')) {
      static const char hex[] = "0123456789ABCDEF";
      out += '%';
      out += hex[ch >> 4];
      out += hex[ch & 15];
    } else {
      out += static_cast<char>(ch);
    }
  }
  return out;
}

// The path a record's field stands for; false for a field it did not write.
bool path_of_record(const std::string& folder, std::string_view field, std::string* path) {
  path->clear();
  if (field == "-") return true;
  std::string name;
  for (size_t i = 0; i < field.size(); ++i) {
    if (field[i] != '%') {
      name += field[i];
      continue;
    }
    if (i + 2 >= field.size()) return false;
    const auto digit = [](char c) { return c >= '0' && c <= '9' ? c - '0' : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1; };
    const int high = digit(field[i + 1]), low = digit(field[i + 2]);
    if (high < 0 || low < 0) return false;
    name += static_cast<char>(high * 16 + low);
    i += 2;
  }
  if (name.empty()) return false;
  *path = name.front() == '/' ? name : in_folder_of(folder, name);
  return true;
}

// Writes the record of `entries` at `record` (a new file) and makes it
// durable with its folder. On failure nothing is left.
std::string format_record(const std::string& folder, const std::vector<UnitEntry>& entries,
                          const std::string& generation, long pid) {
  std::string text = std::string(kRecordHeading) + "; left behind by a crash, the next velmora command here puts "
                     "the old files back\npid " + std::to_string(pid) + "\n";
  if (!generation.empty()) text += "generation " + generation + "\n";
  for (const UnitEntry& entry : entries) {
    text += "file " + record_name(folder, entry.target) + " " + record_name(folder, entry.aside) + " " +
            record_name(folder, entry.temporary) + "\n";
  }
  return text + "end\n";
}

bool write_record(const std::string& record, const std::string& folder, const std::vector<UnitEntry>& entries,
                  const std::string& generation, int* failure) {
  const std::string text = format_record(folder, entries, generation, ::getpid());
  if (!write_new_synced(record, text, 0666, failure)) return false;
  sync_folder(record);
  return true;
}

// What a record's text says.
struct ParsedRecord {
  enum State {
    cut_off,    // ends before its "end" line: written before any rename, it stands for nothing
    whole,      // every line this program's, up to "end"
    foreign,    // its first line is not this program's heading
    malformed,  // a whole line this program does not write
  };
  State state = cut_off;
  std::vector<UnitEntry> entries;
  long pid = 0;
  std::string generation;  // the generation kept for the unit, by its name; "" none
  int bad_line = 0;        // malformed: its number and text
  std::string bad_text;
};

ParsedRecord parse_record(const std::string& folder, std::string_view text) {
  ParsedRecord parsed;
  int number = 0;
  const auto bad = [&](std::string_view line) {
    parsed.state = ParsedRecord::malformed;
    parsed.bad_line = number;
    parsed.bad_text = std::string(line);
    return parsed;
  };
  while (!text.empty()) {
    const size_t end = text.find('\n');
    if (end == std::string_view::npos) break;  // a line cut off
    const std::string_view line = text.substr(0, end);
    text.remove_prefix(end + 1);
    ++number;
    if (number == 1) {
      if (line.substr(0, std::size(kRecordHeading) - 1) != kRecordHeading) {
        parsed.state = ParsedRecord::foreign;
        return parsed;
      }
      continue;
    }
    if (line == "end") {
      if (!text.empty()) return bad(text.substr(0, text.find('\n')));
      parsed.state = ParsedRecord::whole;
      return parsed;
    }
    if (line.substr(0, 4) == "pid ") {
      const std::string digits(line.substr(4));
      if (digits.empty() || digits.find_first_not_of("0123456789") != std::string::npos || digits.size() > 9) {
        return bad(line);
      }
      parsed.pid = std::strtol(digits.c_str(), nullptr, 10);
      continue;
    }
    if (line.substr(0, 11) == "generation ") {
      GenerationName ignored;
      const std::string_view name = line.substr(11);
      if (!parse_generation_name(name, &ignored)) return bad(line);
      parsed.generation = std::string(name);
      continue;
    }
    std::vector<std::string_view> fields;
    size_t at = 0;
    while (at <= line.size()) {
      const size_t space = std::min(line.find(' ', at), line.size());
      fields.push_back(line.substr(at, space - at));
      at = space + 1;
    }
    UnitEntry entry;
    if (fields.size() != 4 || fields[0] != "file" || !path_of_record(folder, fields[1], &entry.target) ||
        entry.target.empty() || !path_of_record(folder, fields[2], &entry.aside) ||
        !path_of_record(folder, fields[3], &entry.temporary) || (entry.aside.empty() && entry.temporary.empty())) {
      return bad(line);
    }
    entry.shown = entry.target;
    parsed.entries.push_back(std::move(entry));
  }
  return parsed;
}

// True when `name` is `target` followed by `suffix` and then `digits`
// characters from `allowed` (any count when `count` is 0, at least one).
bool named_after(const std::string& name, const std::string& target, const std::string& suffix, size_t count,
                 std::string_view allowed) {
  const std::string head = target + suffix;
  if (name.size() <= head.size() || name.compare(0, head.size(), head) != 0) return false;
  const std::string_view rest = std::string_view(name).substr(head.size());
  if (count != 0 && rest.size() != count) return false;
  return rest.find_first_not_of(allowed) == std::string_view::npos;
}

// Why a whole record cannot be followed: "" when every file it names is one
// a unit of this program's in `folder` writes. A target is one of the
// folder's files by its bare name, or the file a link of the folder leads to
// now; a second name is the target's ".old<pid>-<n>", a temporary its
// ".tmp" and six characters; and those that are there are regular files of
// the user's or the folder's owner's, reached without a link.
std::string untrusted_record(const std::string& folder, const ParsedRecord& record) {
  struct stat folder_info;
  if (::stat(folder.c_str(), &folder_info) != 0) return "its folder cannot be read";
  std::vector<std::string> linked;  // where the folder's links lead now
  bool linked_known = false;
  const std::string prefix = in_folder_of(folder, "");
  const std::string pid = std::to_string(record.pid);
  for (const UnitEntry& entry : record.entries) {
    const std::string shown = base::printable(entry.target);
    const bool bare = entry.target.compare(0, prefix.size(), prefix) == 0 &&
                      entry.target.find('/', prefix.size()) == std::string::npos;
    if (bare) {
      const std::string name = entry.target.substr(prefix.size());
      if (name.empty() || name.front() == '.' || name == kUnitRecord || name == kGenerationsFolder) {
        return "names " + shown + ", which no unit writes";
      }
    } else {
      if (!linked_known) {
        linked_known = true;
        std::vector<std::string> names;
        base::Error ignored;
        list_folder(folder, &names, &ignored);
        for (const std::string& name : names) {
          struct stat info;
          const std::string at = in_folder_of(folder, name);
          if (::lstat(at.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) continue;
          Target target;
          int failure = 0;
          if (walk(at, &target, &failure)) linked.push_back(target.path);
        }
      }
      if (std::find(linked.begin(), linked.end(), entry.target) == linked.end()) {
        return "names " + shown + ", which is not where a file of the folder leads";
      }
    }
    if (!entry.aside.empty() && !named_after(entry.aside, entry.target, kSecondNameInfix + pid + "-", 0, "0123456789")) {
      return "names " + base::printable(entry.aside) + " as the second name of " + shown;
    }
    if (!entry.temporary.empty() &&
        !named_after(entry.temporary, entry.target, kTemporaryInfix, kTemporaryRandom,
                     "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789")) {
      return "names " + base::printable(entry.temporary) + " as the temporary of " + shown;
    }
    for (const std::string* kept : {&entry.aside, &entry.temporary}) {
      struct stat info, beside;
      if (kept->empty() || ::lstat(kept->c_str(), &info) != 0) continue;
      const bool same_folder = folder_of(*kept) == folder;
      if (!same_folder && ::stat(folder_of(*kept).c_str(), &beside) != 0) return "names a file that cannot be checked";
      const std::string why = untrusted_entry(info, same_folder ? folder_info : beside, S_IFREG);
      if (!why.empty()) return base::printable(*kept) + ", which it names, " + why;
    }
  }
  return "";
}

// Puts the old files of a unit back, the last first: a file renamed into
// place (its temporary gone) or removed (no longer there) gets its old file
// back from its second name, or goes when it is new; a file not yet reached
// keeps its old file, and its temporary and second name go. Repeated, it
// does nothing more. *restored names the files put back; *lost says which
// old files could not be, and where they are kept. True when all are back.
bool put_back_unit(const std::vector<UnitEntry>& entries, std::vector<std::string>* restored, std::string* lost) {
  bool all = true;
  for (size_t k = entries.size(); k-- > 0;) {
    const UnitEntry& entry = entries[k];
    struct stat info;
    const bool done = entry.temporary.empty() ? ::lstat(entry.target.c_str(), &info) != 0
                                              : ::lstat(entry.temporary.c_str(), &info) != 0;
    if (!done) {
      ::unlink(entry.temporary.c_str());
      if (!entry.aside.empty()) ::unlink(entry.aside.c_str());
      continue;
    }
    if (entry.aside.empty()) {
      if (::unlink(entry.target.c_str()) == 0) {
        restored->push_back(entry.shown);
      } else if (errno != ENOENT) {
        const std::string why = base::system_error({}, errno, base::ErrorKind::write).what;
        *lost += "; the new " + base::printable(entry.shown) + " could not be removed (" + why + ")";
        all = false;
      }
      continue;
    }
    if (::lstat(entry.aside.c_str(), &info) != 0) continue;  // back already
    if (::rename(entry.aside.c_str(), entry.target.c_str()) == 0) {
      restored->push_back(entry.shown);
      sync_folder(entry.target);
      continue;
    }
    const std::string why = base::system_error({}, errno, base::ErrorKind::write).what;
    *lost += "; the old " + base::printable(entry.shown) + " could not be put back (" + why + ") and is kept as " +
             base::printable(entry.aside);
    all = false;
  }
  for (const UnitEntry& entry : entries) sync_folder(entry.target);
  std::reverse(restored->begin(), restored->end());
  return all;
}

// Removes the generation a unit put back had kept (the files are as they
// were in it again): a folder of the store's own under generations/, never
// what a link leads to.
void drop_unit_generation(const std::string& folder, const std::string& name) {
  if (name.empty()) return;
  const std::string generations = in_folder_of(folder, kGenerationsFolder);
  struct stat info, parent;
  if (::lstat(generations.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || ::stat(folder.c_str(), &parent) != 0 ||
      !untrusted_entry(info, parent, S_IFDIR).empty()) {
    return;
  }
  base::Error ignored;
  remove_folder(generations + "/" + name, &ignored);
}

// finish_unit, in `folder` (never ""); with `writer_may_run` (no lock to
// tell), only when the process that wrote the record is gone.
bool finish_unit_of(const std::string& folder, bool writer_may_run, std::vector<std::string>* put_back,
                    base::Error* error) {
  put_back->clear();
  const std::string record = in_folder_of(folder, kUnitRecord);
  std::string text;
  bool existed = false;
  if (!read_own_file(record, &text, error, &existed)) return false;
  if (!existed) return true;
  const ParsedRecord parsed = parse_record(folder, text);
  if (parsed.state == ParsedRecord::foreign) {
    *error = base::error_of(base::ErrorKind::option, record,
                            "is not the record of a write velmora began: nothing was read, written, moved or "
                            "removed; remove it if you put it there");
    return false;
  }
  if (parsed.state == ParsedRecord::malformed) {
    *error = base::Error{record, parsed.bad_line, parsed.bad_text,
                         "is not a line velmora writes: the write this record stands for is not undone and the "
                         "files stay as they are; every velmora command here stops until a person has looked at "
                         "the record and the files it names"};
    error->kind = base::ErrorKind::write;
    return false;
  }
  if (parsed.state == ParsedRecord::whole) {
    const std::string why = untrusted_record(folder, parsed);
    if (!why.empty()) {
      *error = base::error_of(base::ErrorKind::option, record,
                              why + ": not the record of a write velmora began here; nothing was read, written, "
                                    "moved or removed; remove it if you did not put it there");
      return false;
    }
  }
  if (writer_may_run && parsed.pid > 0 && (::kill(static_cast<pid_t>(parsed.pid), 0) == 0 || errno != ESRCH)) {
    return true;
  }
  std::string lost;
  if (parsed.state == ParsedRecord::whole && !put_back_unit(parsed.entries, put_back, &lost)) {
    *error = base::error_of(base::ErrorKind::write, record,
                            "a write cut short could not be undone" + lost +
                                (parsed.generation.empty() ? std::string()
                                                           : "; they are also kept in generation " + parsed.generation) +
                                "; every velmora command here stops with this message until they are back: make "
                                "the folder and its files writable again, and the next velmora command there puts "
                                "them back");
    return false;
  }
  for (std::string& name : *put_back) {
    if (folder_of(name) == folder) name.erase(0, name.rfind('/') + 1);  // the folder's own files by name
  }
  // The files are as the generation kept them: it goes with the record.
  if (parsed.state == ParsedRecord::whole) drop_unit_generation(folder, parsed.generation);
  if (::unlink(record.c_str()) != 0 && errno != ENOENT) {
    *error = base::write_error(record, errno);
    return false;
  }
  sync_folder(record);
  return true;
}

}  // namespace

std::string folder_of(const std::string& path) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

bool read_file(const std::string& path, std::string* content, base::Error* error) {
  return read_path(path, content, error, nullptr);
}

bool read_file_or_empty(const std::string& path, std::string* content, base::Error* error, bool* existed) {
  bool there = false;
  const bool ok = read_path(path, content, error, &there);
  if (existed != nullptr) *existed = there;
  return ok;
}

bool read_own_file(const std::string& path, std::string* content, base::Error* error, bool* existed, size_t tail) {
  if (existed != nullptr) *existed = false;
  const std::string folder = folder_of(path);
  const int folder_fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  struct stat folder_info;
  if (folder_fd < 0 || ::fstat(folder_fd, &folder_info) != 0) {
    *error = base::read_error(path, errno);
    if (folder_fd >= 0) ::close(folder_fd);
    return false;
  }
  // Without following a link, and never waiting for a FIFO's writer.
  const int fd = ::openat(folder_fd, base_name(path).c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  const int open_errno = errno;
  ::close(folder_fd);
  if (fd < 0) {
    if (open_errno == ENOENT && existed != nullptr) {
      content->clear();
      return true;
    }
    if (open_errno == ELOOP) {
      *error = base::error_of(base::ErrorKind::option, path,
                              "is a link, not a file velmora made: nothing was read or changed there; remove it "
                              "if you did not put it there");
    } else {
      *error = base::read_error(path, open_errno);
    }
    return false;
  }
  struct stat info;
  const std::string why = ::fstat(fd, &info) != 0 ? "cannot be looked at" : untrusted_entry(info, folder_info, S_IFREG);
  if (!why.empty()) {
    ::close(fd);
    *error = base::error_of(base::ErrorKind::option, path,
                            why + ", not a file velmora made: nothing was read or changed there; remove it if you "
                                  "did not put it there");
    return false;
  }
  // Back to blocking reads of the regular file.
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  if (existed != nullptr) *existed = true;
  if (tail > 0 && static_cast<unsigned long long>(info.st_size) > tail) {
    // The last `tail` bytes only, however large the file has grown.
    std::string out(tail, '\0');
    const ssize_t got = ::pread(fd, out.data(), tail, info.st_size - static_cast<off_t>(tail));
    const int read_errno = errno;
    ::close(fd);
    if (got < 0) {
      *error = base::read_error(path, read_errno);
      return false;
    }
    out.resize(static_cast<size_t>(got));
    *content = std::move(out);
    return true;
  }
  const bool ok = read_fd(fd, path, content, error);
  ::close(fd);
  return ok;
}

std::string untrusted_reason(const std::string& path, bool folder, bool* there) {
  struct stat info, parent;
  if (there != nullptr) *there = false;
  if (::lstat(path.c_str(), &info) != 0) return "";
  if (there != nullptr) *there = true;
  if (::stat(folder_of(path).c_str(), &parent) != 0) return "cannot be looked at";
  return untrusted_entry(info, parent, folder ? S_IFDIR : S_IFREG);
}

bool resolve_target(const std::string& path, Target* target, base::Error* error) {
  int failure = 0;
  if (walk(path, target, &failure)) return true;
  *error = walk_error(path, failure);
  return false;
}

bool is_standard_output(const std::string& path) {
  Target target;
  int failure = 0;
  if (!walk(path, &target, &failure)) return false;
  if (target.descriptor == STDOUT_FILENO) return true;
  struct stat out, there;
  return ::fstat(STDOUT_FILENO, &out) == 0 && ::stat(target.path.c_str(), &there) == 0 &&
         out.st_dev == there.st_dev && out.st_ino == there.st_ino;
}

bool replace_file(const std::string& path, std::string_view content, base::Error* error) {
  int failure = 0;
  Target target;
  const bool done = walk(path, &target, &failure) &&
                    (target.kind == Target::stream ? write_straight(target, content, &failure)
                                                   : replace_regular(target, content, &failure));
  if (!done) *error = walk_error(path, failure);
  return done;
}

bool replace_pair(const FileContent& main, const FileContent& companion, base::Error* error,
                  const std::function<void()>& after_main) {
  const FileContent both[] = {main, companion};
  return replace_files(both, error, after_main);
}

bool replace_files(std::span<const FileContent> files, base::Error* error, const std::function<void()>& after_main) {
  return write_unit(files, nullptr, error, after_main) == UnitOutcome::written;
}

UnitOutcome write_unit(std::span<const FileContent> files, const UnitGeneration* generation, base::Error* error,
                       const std::function<void()>& after_main) {
  int failure = 0;
  // Every failure but one leaves every file as it was, and says so.
  const auto fail = [&](const FileContent& which, int error_number) {
    *error = base::write_error(which.path, error_number);
    error->what += " (nothing was changed)";
    return UnitOutcome::refused;
  };
  if (files.empty()) return UnitOutcome::written;
  if (files.size() > kMaxUnitFiles) {
    *error = base::error_of(base::ErrorKind::write, files.front().path,
                            "too many files to change as one unit (nothing was changed)");
    return UnitOutcome::refused;
  }
  // What each file is and what it held, so that it can be put back.
  struct Change {
    Target target;
    Replaced old;
  };
  std::vector<Change> changes(files.size());
  for (size_t i = 0; i < files.size(); ++i) {
    if (!files[i].remove && !walk(files[i].path, &changes[i].target, &failure)) {
      if (failure != kUntrustedLink) return fail(files[i], failure);
      *error = walk_error(files[i].path, failure);
      return UnitOutcome::refused;
    }
  }
  for (size_t i = 0; i < files.size(); ++i) {
    // Files that stay in step are regular files; a stream has no place among them.
    if (!files[i].remove && changes[i].target.kind == Target::stream) {
      *error = base::error_of(base::ErrorKind::write, files[i].path, "not a regular file (nothing was changed)");
      return UnitOutcome::refused;
    }
  }
  for (size_t i = 0; i < files.size(); ++i) {
    struct stat info;
    if (files[i].remove && ::lstat(files[i].path.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) {
      return fail(files[i], EISDIR);  // only files go
    }
    if (!files[i].remove && !check_replaceable(changes[i].target, &changes[i].old, &failure)) {
      return fail(files[i], failure);
    }
  }
  for (size_t i = 0; i < files.size(); ++i) {
    if (files[i].remove) continue;
    if (!write_temporary(changes[i].target.path, changes[i].old, files[i].content, g_temporary[i], &failure)) {
      for (size_t j = 0; j < i; ++j) remove_temporary(g_temporary[j]);
      return fail(files[i], failure);
    }
  }
  const auto drop_temporaries = [&] {
    StopSignalsBlocked blocked;
    for (size_t i = 0; i < files.size(); ++i) {
      if (g_temporary[i].active) ::unlink(g_temporary[i].path);
      g_temporary[i].active = 0;
    }
  };
  // The unit as its record names it: every old file gets its second name
  // before anything moves, so that a unit cut short at any step can be put
  // back; a name that cannot be made is a refusal with every file as it was.
  // From here on a stop signal waits for the unit's end, so that no second
  // name is left behind without a record that names it.
  StopSignalsBlocked until_done;
  std::vector<UnitEntry> entries;
  const auto drop_asides = [&] {
    for (const UnitEntry& entry : entries) {
      if (!entry.aside.empty()) ::unlink(entry.aside.c_str());
    }
  };
  std::vector<size_t> entry_of(files.size(), files.size());  // files[k]'s entry; size(): none (nothing to remove)
  for (size_t k = 0; k < files.size(); ++k) {
    UnitEntry entry;
    entry.shown = files[k].path;
    entry.target = files[k].remove ? files[k].path : changes[k].target.path;
    if (!files[k].remove) entry.temporary = g_temporary[k].path;
    struct stat info;
    const bool there = files[k].remove ? ::lstat(files[k].path.c_str(), &info) == 0 : changes[k].old.exists;
    if (files[k].remove && !there) continue;  // nothing to remove
    if (there) {
      entry.aside = keep_aside(entry.target, &failure);
      if (entry.aside.empty()) {
        drop_asides();
        drop_temporaries();
        *error = base::write_error(files[k].path, failure);
        error->what += " (keeping a copy of the old file; nothing was changed)";
        return UnitOutcome::refused;
      }
    }
    entry_of[k] = entries.size();
    entries.push_back(std::move(entry));
  }
  const std::string folder = folder_of(files.front().path);
  const std::string record = in_folder_of(folder, kUnitRecord);
  size_t failed = files.size();
  bool record_kept = false;
  {
    StopSignalsBlocked blocked;  // every rename, or none
    // The record, durable with the second names and temporaries it names,
    // before the first rename.
    for (const UnitEntry& entry : entries) {
      if (folder_of(entry.target) != folder) sync_folder(entry.target);
    }
    if (!write_record(record, folder, entries, generation != nullptr ? generation->name : std::string(), &failure)) {
      drop_asides();
      drop_temporaries();
      *error = base::write_error(record, failure);
      error->what += " (nothing was changed)";
      return UnitOutcome::refused;
    }
    // The main file first: it is the file of record.
    for (size_t k = 0; k < files.size(); ++k) {
      if (k == 1 && after_main) after_main();
      bool ok = true;
      if (files[k].remove) {
        if (entry_of[k] < entries.size()) ok = ::unlink(files[k].path.c_str()) == 0 || errno == ENOENT;
      } else {
        ok = ::rename(g_temporary[k].path, changes[k].target.path.c_str()) == 0;
        if (ok) g_temporary[k].active = 0;
      }
      if (!ok) {
        failure = errno;
        failed = k;
        break;
      }
      // On disk too before the next: after a power cut the renames that
      // reached the disk are the first ones, never a later one alone.
      sync_folder(entry_of[k] < entries.size() ? entries[entry_of[k]].target : files[k].path);
    }
    // The generation of the files as they were goes in place once they are
    // all written, before the record goes: a crash before then puts the old
    // files back and drops it with the record.
    if (failed == files.size() && generation != nullptr && !generation->gathered.empty()) {
      if (::rename(generation->gathered.c_str(), generation->placed.c_str()) != 0) {
        failure = errno;
        failed = 0;
      } else {
        sync_folder(generation->placed);
      }
    }
    if (failed == files.size()) {
      // Done: the record goes first, then the second names it needed.
      if (::unlink(record.c_str()) != 0) {
        failure = errno;
        record_kept = true;
      } else {
        sync_folder(record);
        drop_asides();
      }
    } else {
      // Every file done is put back as it was, the newest first, as the next
      // command would after a crash. A kept file that cannot be put back is
      // the only copy left: it stays where it is, the record with it.
      std::vector<std::string> restored;
      std::string lost;
      if (put_back_unit(entries, &restored, &lost)) {
        ::unlink(record.c_str());
        sync_folder(record);
        drop_temporaries();
        return fail(files[failed], failure);
      }
      drop_temporaries();
      // Nothing may be lost: the generation stays with the record.
      if (generation != nullptr && !generation->gathered.empty() &&
          ::rename(generation->gathered.c_str(), generation->placed.c_str()) == 0) {
        sync_folder(generation->placed);
        lost += "; they are also kept in generation " + generation->name;
      }
      *error = base::write_error(files[failed].path, failure);
      error->what += lost + "; the next velmora command in that folder tries again to put them back";
      return UnitOutcome::pending;
    }
  }
  drop_temporaries();
  if (record_kept) {
    *error = base::write_error(record, failure);
    error->what += " (the files were written, but the next velmora command in that folder puts the old ones back)";
    return UnitOutcome::pending;
  }
  return UnitOutcome::written;
}

UnitRecordText read_unit_record_text(const std::string& folder, std::string_view text) {
  const ParsedRecord parsed = parse_record(folder, text);
  UnitRecordText out;
  out.state = static_cast<UnitRecordText::State>(parsed.state);
  out.pid = parsed.pid;
  out.generation = parsed.generation;
  for (const UnitEntry& entry : parsed.entries) out.files.push_back({entry.target, entry.aside, entry.temporary});
  return out;
}

std::string unit_record_text(const std::string& folder, const UnitRecordText& record) {
  std::vector<UnitEntry> entries;
  for (const auto& file : record.files) entries.push_back({file[0], file[1], file[2], file[0]});
  return format_record(folder, entries, record.generation, record.pid);
}

bool unit_pending(const std::string& folder) {
  struct stat info;
  return ::lstat(in_folder_of(folder.empty() ? "." : folder, kUnitRecord).c_str(), &info) == 0;
}

bool finish_unit(const std::string& folder, std::vector<std::string>* put_back, base::Error* error) {
  return finish_unit_of(folder.empty() ? "." : folder, false, put_back, error);
}

bool remove_file(const std::string& path, bool* removed, base::Error* error) {
  *removed = ::unlink(path.c_str()) == 0;
  if (*removed || errno == ENOENT) return true;
  *error = base::write_error(path, errno);
  return false;
}

bool list_folder(const std::string& path, std::vector<std::string>* names, base::Error* error) {
  names->clear();
  DIR* folder = ::opendir(path.c_str());
  if (folder == nullptr) {
    if (errno == ENOENT) return true;
    *error = base::read_error(path, errno);
    return false;
  }
  while (const dirent* entry = ::readdir(folder)) {
    const std::string name = entry->d_name;
    if (name != "." && name != "..") names->push_back(name);
  }
  ::closedir(folder);
  return true;
}

bool make_folder(const std::string& path, base::Error* error) {
  if (::mkdir(path.c_str(), 0777) == 0 || errno == EEXIST) return true;
  *error = base::write_error(path, errno);
  return false;
}

bool make_temporary_folder(const std::string& prefix, std::string* made, base::Error* error) {
  std::string pattern = prefix + "XXXXXX";
  if (::mkdtemp(pattern.data()) == nullptr) {
    *error = base::write_error(prefix, errno);
    return false;
  }
  const mode_t mask = ::umask(0);
  ::umask(mask);
  ::chmod(pattern.c_str(), 0777 & ~mask);  // as any folder the user makes
  *made = pattern;
  return true;
}

bool keep_copy(const std::string& from, const std::string& to, base::Error* error) {
  Target target;
  int failure = 0;
  if (!walk(from, &target, &failure)) {
    *error = failure == kUntrustedLink ? walk_error(from, failure) : base::write_error(to, failure);
    return false;
  }
  if (::link(target.path.c_str(), to.c_str()) == 0 || copy_aside(target.path, to, &failure)) return true;
  *error = base::write_error(to, failure);
  return false;
}

bool rename_path(const std::string& from, const std::string& to, base::Error* error) {
  if (::rename(from.c_str(), to.c_str()) != 0) {
    *error = base::write_error(to, errno);
    return false;
  }
  sync_folder(to);
  return true;
}

bool remove_folder(const std::string& path, base::Error* error) {
  // A link in a folder's place goes itself, never what it leads to.
  struct stat info;
  if (::lstat(path.c_str(), &info) != 0) return errno == ENOENT || (*error = base::write_error(path, errno), false);
  if (!S_ISDIR(info.st_mode)) {
    if (::unlink(path.c_str()) == 0 || errno == ENOENT) return true;
    *error = base::write_error(path, errno);
    return false;
  }
  std::vector<std::string> names;
  if (!list_folder(path, &names, error)) return false;
  for (const std::string& name : names) {
    const std::string file = path + "/" + name;
    if (::unlink(file.c_str()) != 0 && errno != ENOENT) {
      *error = base::write_error(file, errno);
      return false;
    }
  }
  if (::rmdir(path.c_str()) != 0 && errno != ENOENT) {
    *error = base::write_error(path, errno);
    return false;
  }
  return true;
}

FileStamp file_stamp(const std::string& path) {
  FileStamp stamp;
  struct stat info;
  if (::stat(path.c_str(), &info) == 0) {
    stamp.device = info.st_dev;
    stamp.inode = info.st_ino;
    stamp.size = static_cast<unsigned long long>(info.st_size);
    stamp.modified_s = info.st_mtim.tv_sec;
    stamp.modified_ns = info.st_mtim.tv_nsec;
  }
  return stamp;
}

void remove_temporary_file() noexcept {
  for (TemporarySlot& slot : g_temporary) {
    if (slot.active) ::unlink(slot.path);
  }
}

// --- the folder lock -------------------------------------------------------------

bool FolderLock::acquire(const std::string& folder, int wait_ms, base::Error* error) {
  release();
  busy_ = false;
  put_back_.clear();
  const std::string name = folder.empty() ? "." : folder;
  int fd = ::open(name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) {
    // Nothing can be read or written in a folder that is not there.
    if (errno == ENOENT) *error = base::error_of(base::ErrorKind::option, name, "the folder does not exist");
    else if (errno == ENOTDIR) *error = base::error_of(base::ErrorKind::option, name, "is not a folder");
    else *error = base::write_error(name, errno);
    return false;
  }
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(wait_ms);
  for (;;) {
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
      fd_ = fd;
      if (finish_unit_of(name, false, &put_back_, error)) return true;
      release();
      return false;
    }
    const int error_number = errno;
    if (error_number == EINTR) continue;
    if (error_number != EWOULDBLOCK) {
      // No locking here (some network file systems): go on unlocked.
      ::close(fd);
      return finish_unit_of(name, true, &put_back_, error);
    }
    if (std::chrono::steady_clock::now() >= deadline) {
      ::close(fd);
      busy_ = true;
      *error = base::error_of(base::ErrorKind::write, name,
                        "another program is writing there (waited " +
                            (wait_ms % 1000 == 0 ? std::to_string(wait_ms / 1000) + " s)"
                                                 : std::to_string(wait_ms) + " ms)"));
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

void FolderLock::release() noexcept {
  if (fd_ >= 0) {
    ::close(fd_);  // closing the last descriptor drops the lock
    fd_ = -1;
  }
}

// --- amending a shared file -------------------------------------------------------

namespace {

// Removes the temporaries replace_file makes for `path` (its name, ".tmp"
// and six characters) that are in its folder.
void remove_temporaries_of(const std::string& path) {
  const size_t slash = path.rfind('/');
  const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash == 0 ? 1 : slash);
  const std::string prefix = (slash == std::string::npos ? path : path.substr(slash + 1)) + kTemporaryInfix;
  std::vector<std::string> names;
  base::Error ignored;
  if (!list_folder(folder, &names, &ignored)) return;
  for (const std::string& name : names) {
    if (name.size() == prefix.size() + kTemporaryRandom && name.compare(0, prefix.size(), prefix) == 0) {
      ::unlink((folder + "/" + name).c_str());
    }
  }
}

}  // namespace

bool amend_file(const std::string& path, const std::function<std::string(const std::string&)>& change, int wait_ms,
                base::Error* error) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(wait_ms);
  for (;;) {
    // Only a file of the store's own, never through a link or into a FIFO.
    const std::string why = untrusted_reason(path, false);
    if (!why.empty()) {
      *error = base::error_of(base::ErrorKind::option, path,
                              why + ", not a file velmora made: nothing was written there; remove it if you did not "
                                    "put it there");
      return false;
    }
    const Target target{Target::regular, path, -1};
    const int fd = ::open(target.path.c_str(), O_RDONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, 0666);
    struct stat opened;
    if (fd < 0 || ::fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode)) {
      *error = fd < 0 ? base::write_error(path, errno)
                      : base::error_of(base::ErrorKind::option, path, "is not a regular file: nothing was written there");
      if (fd >= 0) ::close(fd);
      return false;
    }
    bool locked = false;
    for (;;) {
      if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
        locked = true;
        break;
      }
      if (errno == EINTR) continue;
      if (errno != EWOULDBLOCK) break;  // no locking here: go on unlocked
      if (std::chrono::steady_clock::now() >= deadline) {
        ::close(fd);
        *error = base::error_of(base::ErrorKind::write, path,
                                "another program is writing it (waited " + std::to_string(wait_ms) + " ms)");
        return false;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // The lock holds the file it was taken on; the name may lead to a newer one by now.
    struct stat held, named;
    if (locked && (::fstat(fd, &held) != 0 || ::lstat(target.path.c_str(), &named) != 0 ||
                   held.st_dev != named.st_dev || held.st_ino != named.st_ino)) {
      ::close(fd);
      continue;
    }
    // Under the lock no other rewrite is under way: a temporary of the file
    // is one a killed process left.
    if (locked) remove_temporaries_of(target.path);
    // Only the newest part of a file grown too large is read, and kept.
    std::string old;
    bool ok = true;
    if (opened.st_size > static_cast<off_t>(kAmendedTail)) {
      old.resize(kAmendedTail);
      const ssize_t got = ::pread(fd, old.data(), kAmendedTail, opened.st_size - static_cast<off_t>(kAmendedTail));
      ok = got >= 0;
      if (ok) old.resize(static_cast<size_t>(got));
      else *error = base::read_error(path, errno);
    } else {
      ok = read_fd(fd, path, &old, error);
    }
    if (ok) ok = replace_file(path, change(old), error);
    ::close(fd);  // after the rename: the next one waits for the new file
    return ok;
  }
}

}  // namespace store
