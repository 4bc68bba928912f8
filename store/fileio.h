// The one place where the engine touches the disk: whole files in, whole
// files replaced so that a failure at any moment leaves the old file whole,
// and the lock that keeps two writers of one folder apart.
#pragma once

#include <array>
#include <cstddef>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"

namespace store {

// No file the program reads may be larger: the largest real input (a CSV
// export of every trading day since 1896) is about 3 MB, so an endless
// device or pipe stops here instead of exhausting memory.
inline constexpr size_t kMaxReadBytes = 16u << 20;  // 16 MiB

// Reads the whole file into *content. On failure returns false and *error
// (kind read) names the path, with the system's reason (e.g. "No such file or
// directory") as its `what`; a file larger than kMaxReadBytes fails with
// "larger than 16 MiB". Pipes and devices are read like files.
bool read_file(const std::string& path, std::string* content, base::Error* error);

// As read_file, but a file that does not exist reads as empty (true), and
// *existed (when given) says whether it was there.
bool read_file_or_empty(const std::string& path, std::string* content, base::Error* error,
                        bool* existed = nullptr);

// What a path leads to once its symbolic links are followed: the one place
// that decides by what is there (never by how the path is spelled).
struct Target {
  enum Kind {
    absent,   // nothing there yet: a new file (or the missing end of a dangling link)
    regular,  // a regular file
    folder,   // a folder
    stream,   // a device, FIFO or socket, or an open descriptor (/dev/stdout, /dev/fd/N)
  };
  Kind kind = absent;
  std::string path;     // the name at the end of the links
  int descriptor = -1;  // for this program's own open descriptor: its number
};

// Follows the links of `path`. A link that stands for an open descriptor
// (those of /proc/<pid>/fd, where /dev/stdout leads) ends the walk as a
// stream, whatever the descriptor is open on. False (kind write) when a link
// cannot be read or the links go round.
bool resolve_target(const std::string& path, Target* target, base::Error* error);

// True when `path` leads where this program's standard output goes (the same
// open file, pipe or terminal): a command then sends its reports to stderr.
bool is_standard_output(const std::string& path);

// Puts `content` at `path` as the user means it:
// - a regular file (or a new name) is replaced safely: a temporary file in the
//   same folder is written, synced and renamed over it, then the folder is
//   synced. The new file keeps the old one's permission bits and, where
//   allowed, its owner (new files: 0666 less umask). A file the user may not
//   write is refused ("Permission denied") and left as it is.
// - a symbolic link is followed: its final target is replaced as above and
//   the link stays (a dangling link gets its target created).
// - anything else (a device, a FIFO, /dev/stdout or /dev/fd/N) is written
//   straight into, never replaced.
// On any failure the old file is untouched, no temporary file is left, false
// is returned and *error (kind write) names the path with the system's reason.
bool replace_file(const std::string& path, std::string_view content, base::Error* error);

// One file of a unit written as one: its new content, or, with `remove`, its
// going (derived data that no longer belongs, such as a replaced history's
// forecasts).
struct FileContent {
  std::string path;
  std::string_view content;
  bool remove = false;
};

// The names the writer gives its own files beside a file F, spelled here
// only: F + kTemporaryInfix + six characters, the new content being written;
// F + kSecondNameInfix + "<pid>-<n>", the old file kept while a unit is
// under way.
inline constexpr char kTemporaryInfix[] = ".tmp";
inline constexpr size_t kTemporaryRandom = 6;
inline constexpr char kSecondNameInfix[] = ".old";

// The most files replace_files changes as one unit.
inline constexpr size_t kMaxUnitFiles = 6;

// Replaces `main` and its `companion` (a history and its dates) as one unit:
// replace_files({main, companion}).
bool replace_pair(const FileContent& main, const FileContent& companion, base::Error* error,
                  const std::function<void()>& after_main = {});

// Changes `files` (at most kMaxUnitFiles; files[0] is the main one) as one
// unit; all but the removed must lead to regular files or new names. Every
// temporary file is written and synced first, and every old file gets a
// second name beside it (a hard link, or a copy where the file system has
// none); then, with the stop signals held off, the unit's record
// (kUnitRecord, beside the main file as named) is written and synced, the
// files are renamed into place (or removed) from the main file to the last,
// each made durable (its folder synced) before the next, and the record goes
// before the second names. A unit cut short by a crash or a power cut thus
// leaves its record, by which the next FolderLock::acquire of the folder puts
// the old files back (finish_unit). Any refusal or failure leaves every file,
// and any link leading to one, as it was (a second name or a record that
// cannot be made is a refusal before the first rename), and the error then
// ends with "(nothing was changed)". Only when an old file cannot be put back
// does the error instead say so and name the second name it is kept under,
// which is then never removed, and the record stays for the next command to
// try again. No name the user gave is ever removed unless it is asked to go.
// False with *error (kind write) naming the file that failed. The caller
// holds the folder's lock. `after_main`, when given, is called once the main
// file is in place and before the others are (for tests that look at that
// moment).
bool replace_files(std::span<const FileContent> files, base::Error* error,
                   const std::function<void()>& after_main = {});

// What became of a unit.
enum class UnitOutcome {
  written,  // every file is in place
  refused,  // nothing was changed (the error says why)
  pending,  // cut short and not yet put back: the record stays, and the next
            // command's lock puts the old files back (the error says where they are)
};

// A generation gathered for a unit (the folder's files as they were), put in
// place by renaming `gathered` to `placed` once every file of the unit is,
// before the record goes; the record names it, so that a unit put back
// drops it again.
struct UnitGeneration {
  std::string gathered, placed, name;
};

// replace_files with its outcome as a value, and with `generation` (may be
// null) put in place as part of the unit.
UnitOutcome write_unit(std::span<const FileContent> files, const UnitGeneration* generation, base::Error* error,
                       const std::function<void()>& after_main = {});

// Reads the file at `path` only when it is one of the store's own: a regular
// file reached without following a link (a FIFO or a device is never
// opened for longer than it takes to see what it is), owned by the user or
// by its folder's owner. A missing file reads as empty with *existed false
// (an error without `existed`). Otherwise false with *error: kind option
// naming the file and why it is not trusted (nothing was read), or kind read.
// With `tail`, only the last `tail` bytes of a longer file are read.
bool read_own_file(const std::string& path, std::string* content, base::Error* error, bool* existed = nullptr,
                   size_t tail = 0);

// Why the entry at `path` is not one the store may use as a `folder` (true) or
// a regular file (false): a link, another kind, another user's; "" when it
// may, and also when there is nothing there (*there then false).
std::string untrusted_reason(const std::string& path, bool folder, bool* there = nullptr);

// The record of a unit under way, in the folder of its main file. It names
// each file of the unit with the second name of its old file (or none: a new
// file) and its temporary, and is there only while the renames go on or
// after they were cut short.
inline constexpr char kUnitRecord[] = "velmora.unit";

// Puts back the unit whose record is in `folder` ("" the current one), if
// any: each file renamed or removed goes back to its old file (a new one
// goes), the temporaries and second names left go, then the record. Called
// with the folder's lock held (FolderLock::acquire does), so that no writer
// is at work. True when there was none or the old files are back; *put_back
// then names the files put back (as the record names them; empty when there
// was no record). False with *error (kind write) when a file cannot be put
// back: the record then stays and the error says where the old file is kept.
bool finish_unit(const std::string& folder, std::vector<std::string>* put_back, base::Error* error);

// True when `folder` ("" the current one) holds something in the place of a
// unit's record: a write cut short to put back (or a file to refuse) before
// anything there is read.
bool unit_pending(const std::string& folder);

// What the text of a unit's record says, as finish_unit reads it (for
// checking the reader without a disk): whether it is whole, cut off before
// its end (written before any rename), not this program's, or holds a line
// the writer does not write; the files it names (each its target, second
// name and temporary, "" for none), the writer's pid and the generation.
struct UnitRecordText {
  enum State { cut_off, whole, foreign, malformed };
  State state = cut_off;
  std::vector<std::array<std::string, 3>> files;
  long pid = 0;
  std::string generation;
};
UnitRecordText read_unit_record_text(const std::string& folder, std::string_view text);
// The text the writer gives `record` (its state not used).
std::string unit_record_text(const std::string& folder, const UnitRecordText& record);

// --- Folders of kept files (generations) ---------------------------------------

// The names in folder `path` (not "." and ".."), unsorted; a folder that is
// not there has none (true). False with *error (kind read) otherwise.
bool list_folder(const std::string& path, std::vector<std::string>* names, base::Error* error);

// Makes folder `path` (0777 less umask) unless it is there. False with *error (kind write).
bool make_folder(const std::string& path, base::Error* error);

// A new folder beside `prefix` named prefix + six random characters, for
// files gathered before they are put in place as a whole; *made is its name.
bool make_temporary_folder(const std::string& prefix, std::string* made, base::Error* error);

// Puts the file `from` (a regular file, its links followed) under the new name
// `to`: a hard link where the file system allows it, else a synced copy with
// the same permission bits. False with *error (kind write) naming `to`.
bool keep_copy(const std::string& from, const std::string& to, base::Error* error);

// Renames `from` (a file or folder) to `to` and syncs the folder of `to`.
bool rename_path(const std::string& from, const std::string& to, base::Error* error);

// Removes folder `path` and the files in it (one level: what keep_copy and
// replace_file put there). False with *error (kind write).
bool remove_folder(const std::string& path, base::Error* error);

// Removes the file at `path` (a link itself, never what it leads to), for
// derived data that no longer belongs (a replaced history's forecasts). True
// when it is gone, *removed saying whether it was there; else false with
// *error (kind write).
bool remove_file(const std::string& path, bool* removed, base::Error* error);

// Removes the temporary files that replace_file or replace_files are writing
// at this moment, if any. Async-signal-safe: for a SIGINT or SIGTERM handler
// that then ends the program.
void remove_temporary_file() noexcept;

// One version of a file as the folder shows it: any rewrite or replacement
// changes it (a missing file has a stamp of its own).
struct FileStamp {
  unsigned long long device = 0, inode = 0, size = 0;
  long long modified_s = -1, modified_ns = 0;
  bool operator==(const FileStamp&) const = default;
};
FileStamp file_stamp(const std::string& path);

// An advisory lock on a folder (flock on the folder itself, so no lock file
// is left behind), held by the writers of the folder's data files so that two
// of them never interleave. Readers never take it: they see whole files
// thanks to replace_file.
class FolderLock {
 public:
  FolderLock() = default;
  ~FolderLock() { release(); }
  FolderLock(const FolderLock&) = delete;
  FolderLock& operator=(const FolderLock&) = delete;

  // Takes the lock on `folder` ("" is the current one), waiting at most
  // `wait_ms` while another process holds it, then puts back a unit a crash
  // left there part way (finish_unit), so that whoever holds the lock finds
  // whole old or whole new files. False when the folder cannot be opened,
  // the wait ran out or such a unit cannot be put back; *error then names
  // the folder (or the file) and says why: kind option for a folder that
  // does not exist or is not a folder (nothing can be read or written
  // there), kind write otherwise. Where the file system cannot lock at all,
  // the lock is taken as granted.
  bool acquire(const std::string& folder, int wait_ms, base::Error* error);
  void release() noexcept;
  bool held() const { return fd_ >= 0; }
  // The last acquire failed because another process kept the lock.
  bool busy() const { return busy_; }
  // The files the last acquire put back (a unit cut short); usually none.
  const std::vector<std::string>& put_back() const { return put_back_; }

 private:
  int fd_ = -1;
  bool busy_ = false;
  std::vector<std::string> put_back_;
};

// How long a writer waits for another writer of the same folder. An update
// of the largest history takes well under a second.
inline constexpr int kLockWait_ms = 10000;

// The folder that holds `path` ("." for a bare name).
std::string folder_of(const std::string& path);

// Rewrites the small file at `path` from what it holds: `change` gets the old
// content ("" for a new file) and gives the new one, which is put in place as
// replace_file puts it. One process at a time, without the folder's lock
// (for a record kept beside the data files while another writer may hold
// that): an flock on the file itself, created empty when it is not there,
// checked once granted to be still the file of that name (another process
// may have replaced it meanwhile) and taken again on the new one if not, so
// that of two rewrites at once neither is lost. Waits at most `wait_ms` for
// another process. False with *error naming the path (kind read when the old
// content cannot be read, else write).
// amend_file reads no more than the last this many bytes of the file.
inline constexpr size_t kAmendedTail = 256u << 10;
bool amend_file(const std::string& path, const std::function<std::string(const std::string&)>& change, int wait_ms,
                base::Error* error);

}  // namespace store
