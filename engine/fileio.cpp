// Whole-file reading and crash-safe replacing. Replacing goes through a
// temporary file in the target's own folder so that the final rename is
// atomic: a reader sees either the old file or the new one, never a part.
#include "engine/fileio.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

namespace engine {
namespace {

bool read_fd(int fd, const std::string& path, std::string* content, Error* error) {
  std::string out;
  char buffer[65536];
  for (;;) {
    ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got < 0) {
      if (errno == EINTR) continue;
      *error = system_error(path, errno);
      return false;
    }
    if (got == 0) break;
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

std::string folder_of(const std::string& path) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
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

mode_t new_file_mode(const std::string& path) {
  struct stat old_file;
  if (::stat(path.c_str(), &old_file) == 0) return old_file.st_mode & 07777;
  mode_t mask = ::umask(0);
  ::umask(mask);
  return 0666 & ~mask;
}

}  // namespace

bool read_file(const std::string& path, std::string* content, Error* error) {
  return read_path(path, content, error, false);
}

bool read_file_or_empty(const std::string& path, std::string* content, Error* error) {
  return read_path(path, content, error, true);
}

bool replace_file(const std::string& path, std::string_view content, Error* error) {
  std::string temp_name = path + ".tmpXXXXXX";
  std::vector<char> temp(temp_name.begin(), temp_name.end());
  temp.push_back('\0');
  int fd = ::mkstemp(temp.data());
  if (fd < 0) {
    *error = system_error(path, errno);
    return false;
  }
  auto fail = [&](int error_number) {
    ::close(fd);
    ::unlink(temp.data());
    *error = system_error(path, error_number);
    return false;
  };
  if (::fchmod(fd, new_file_mode(path)) != 0) return fail(errno);
  if (!write_all(fd, content)) return fail(errno);
  if (::fsync(fd) != 0) return fail(errno);
  if (::close(fd) != 0) {
    int error_number = errno;
    ::unlink(temp.data());
    *error = system_error(path, error_number);
    return false;
  }
  if (::rename(temp.data(), path.c_str()) != 0) {
    int error_number = errno;
    ::unlink(temp.data());
    *error = system_error(path, error_number);
    return false;
  }
  // Make the rename itself durable; the file is already in place if this fails.
  int folder = ::open(folder_of(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder >= 0) {
    ::fsync(folder);
    ::close(folder);
  }
  return true;
}

}  // namespace engine
