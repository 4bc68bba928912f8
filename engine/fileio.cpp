// Whole-file reading, crash-safe replacing and the folder lock.
// Contents: reading; where a path really leads; replacing; the folder lock.
//
// Replacing goes through a temporary file in the target's own folder so that
// the final rename is atomic: a reader sees either the old file or the new
// one, never a part. The name of the temporary file being written is kept
// where a signal handler can reach it without allocating, so that an
// interrupted program leaves nothing behind.
#include "engine/fileio.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <csignal>
#include <cstring>
#include <thread>

namespace engine {
namespace {

constexpr char kTooLarge[] = "larger than 16 MiB";

// --- reading -----------------------------------------------------------------

bool read_fd(int fd, const std::string& path, std::string* content, Error* error) {
  struct stat info;
  const bool regular = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
  if (regular && static_cast<unsigned long long>(info.st_size) > kMaxReadBytes) {
    *error = Error{path, 0, {}, kTooLarge};
    return false;
  }
  std::string out;
  if (regular) out.reserve(static_cast<size_t>(info.st_size));  // one allocation for a whole file
  char buffer[65536];
  for (;;) {
    ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got < 0) {
      if (errno == EINTR) continue;
      *error = system_error(path, errno);
      return false;
    }
    if (got == 0) break;
    if (out.size() + static_cast<size_t>(got) > kMaxReadBytes) {
      *error = Error{path, 0, {}, kTooLarge};
      return false;
    }
    out.append(buffer, static_cast<size_t>(got));
  }
  *content = std::move(out);
  return true;
}

bool read_path(const std::string& path, std::string* content, Error* error,
               bool missing_is_empty) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    if (missing_is_empty && errno == ENOENT) {
      content->clear();
      return true;
    }
    *error = system_error(path, errno);
    return false;
  }
  bool ok = read_fd(fd, path, content, error);
  ::close(fd);
  return ok;
}

// --- where a path really leads -------------------------------------------------

// The open descriptor a name stands for (/dev/stdout, /dev/fd/1, ...), or -1.
int descriptor_named(const std::string& path) {
  if (path == "/dev/stdout") return STDOUT_FILENO;
  if (path == "/dev/stderr") return STDERR_FILENO;
  for (const char* prefix : {"/dev/fd/", "/proc/self/fd/", "/proc/thread-self/fd/"}) {
    const size_t n = std::strlen(prefix);
    if (path.compare(0, n, prefix) != 0 || path.size() == n || path.size() > n + 6) continue;
    int fd = 0;
    for (size_t i = n; i < path.size(); ++i) {
      if (path[i] < '0' || path[i] > '9') return -1;
      fd = fd * 10 + (path[i] - '0');
    }
    return fd;
  }
  return -1;
}

// Follows symbolic links from `path` to the name that is not a link (or does
// not exist yet), stopping early at a name that stands for a descriptor.
bool final_target(const std::string& path, std::string* target, int* failure) {
  std::string at = path;
  for (int hops = 0; hops < 40; ++hops) {
    if (descriptor_named(at) >= 0) break;
    struct stat info;
    if (::lstat(at.c_str(), &info) != 0) {
      if (errno == ENOENT) break;  // a new file, or the missing end of a dangling link
      *failure = errno;
      return false;
    }
    if (!S_ISLNK(info.st_mode)) break;
    std::string link(PATH_MAX, '\0');
    ssize_t n = ::readlink(at.c_str(), link.data(), link.size());
    if (n < 0) {
      *failure = errno;
      return false;
    }
    link.resize(static_cast<size_t>(n));
    at = link.front() == '/' ? link : folder_of(at) + "/" + link;
    if (hops == 39) {
      *failure = ELOOP;
      return false;
    }
  }
  *target = at;
  return true;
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
bool write_straight(const std::string& path, int fd, std::string_view content, int* failure) {
  const bool own = fd < 0;
  if (own) fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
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

// The temporary file being written, for remove_temporary_file. Set and
// cleared with the stop signals blocked, so a handler sees a whole name.
char g_temp_path[PATH_MAX + 16];
volatile std::sig_atomic_t g_temp_active = 0;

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

 private:
  sigset_t previous_;
};

// Creates the temporary file beside `target`; its name goes to g_temp_path.
int make_temporary(const std::string& target, int* failure) {
  const std::string pattern = target + ".tmpXXXXXX";
  if (pattern.size() >= sizeof g_temp_path) {
    *failure = ENAMETOOLONG;
    return -1;
  }
  StopSignalsBlocked blocked;
  std::memcpy(g_temp_path, pattern.c_str(), pattern.size() + 1);
  int fd = ::mkstemp(g_temp_path);
  if (fd < 0) {
    *failure = errno;
    return -1;
  }
  ::fcntl(fd, F_SETFD, FD_CLOEXEC);
  g_temp_active = 1;
  return fd;
}

void forget_temporary() {
  StopSignalsBlocked blocked;
  g_temp_active = 0;
}

bool replace_regular(const std::string& target, std::string_view content, int* failure) {
  struct stat old_file;
  const bool exists = ::stat(target.c_str(), &old_file) == 0;
  if (exists && ::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0) {
    *failure = errno;
    return false;
  }
  mode_t mode;
  if (exists) {
    mode = old_file.st_mode & 07777;
  } else {
    mode_t mask = ::umask(0);
    ::umask(mask);
    mode = 0666 & ~mask;
  }
  int fd = make_temporary(target, failure);
  if (fd < 0) return false;
  auto fail = [&](int error_number, bool open) {
    if (open) ::close(fd);
    ::unlink(g_temp_path);
    forget_temporary();
    *failure = error_number;
    return false;
  };
  // Owner first: a change of owner clears set-id bits that fchmod then restores.
  if (exists) (void)!::fchown(fd, old_file.st_uid, old_file.st_gid);
  if (::fchmod(fd, mode) != 0) return fail(errno, true);
  if (!write_all(fd, content)) return fail(errno, true);
  if (::fsync(fd) != 0) return fail(errno, true);
  if (::close(fd) != 0) return fail(errno, false);
  {
    StopSignalsBlocked blocked;
    if (::rename(g_temp_path, target.c_str()) != 0) {
      int error_number = errno;
      ::unlink(g_temp_path);
      g_temp_active = 0;
      *failure = error_number;
      return false;
    }
    g_temp_active = 0;
  }
  // Make the rename itself durable; the file is already in place if this fails.
  int folder = ::open(folder_of(target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder >= 0) {
    ::fsync(folder);
    ::close(folder);
  }
  return true;
}

}  // namespace

std::string folder_of(const std::string& path) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

bool read_file(const std::string& path, std::string* content, Error* error) {
  return read_path(path, content, error, false);
}

bool read_file_or_empty(const std::string& path, std::string* content, Error* error) {
  return read_path(path, content, error, true);
}

bool replace_file(const std::string& path, std::string_view content, Error* error) {
  int failure = 0;
  const bool done = [&] {
    std::string target;
    if (!final_target(path, &target, &failure)) return false;
    const int descriptor = descriptor_named(target);
    if (descriptor >= 0) return write_straight(target, descriptor, content, &failure);
    struct stat info;
    if (::lstat(target.c_str(), &info) == 0) {
      if (S_ISDIR(info.st_mode)) {
        failure = EISDIR;
        return false;
      }
      if (!S_ISREG(info.st_mode)) return write_straight(target, -1, content, &failure);
    }
    return replace_regular(target, content, &failure);
  }();
  if (!done) *error = system_error(path, failure);
  return done;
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
  if (g_temp_active) ::unlink(g_temp_path);
}

// --- the folder lock -------------------------------------------------------------

bool FolderLock::acquire(const std::string& folder, int wait_ms, Error* error) {
  release();
  const std::string name = folder.empty() ? "." : folder;
  int fd = ::open(name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) {
    *error = system_error(name, errno);
    return false;
  }
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(wait_ms);
  for (;;) {
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
      fd_ = fd;
      return true;
    }
    const int error_number = errno;
    if (error_number == EINTR) continue;
    if (error_number != EWOULDBLOCK) {
      // No locking here (some network file systems): go on unlocked.
      ::close(fd);
      return true;
    }
    if (std::chrono::steady_clock::now() >= deadline) {
      ::close(fd);
      *error = Error{name, 0, {},
                     "another program is writing there (waited " +
                         (wait_ms % 1000 == 0 ? std::to_string(wait_ms / 1000) + " s)"
                                              : std::to_string(wait_ms) + " ms)")};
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

}  // namespace engine
