// inotify on the folders of the followed files, read without waiting.
#include "store/folder_watch.h"

#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "base/error.h"
#include "store/fileio.h"
#include "store/paths.h"

namespace store {

namespace {

// The writers replace a file by renaming a temporary over it; a person may
// also write one in place, copy one over it, or move it away.
constexpr uint32_t kEvents = IN_CLOSE_WRITE | IN_MOVED_TO | IN_CREATE | IN_DELETE | IN_MOVED_FROM |
                             IN_DELETE_SELF | IN_MOVE_SELF | IN_EXCL_UNLINK | IN_ONLYDIR;

// The folder of `path` and the name in it.
std::pair<std::string, std::string> split_path(const std::string& path) {
  // A name with no slash lies in the current folder, and a slash at the start keeps "/" as the
  // folder. For example, "x/y/z" gives {"x/y", "z"}, "/a" gives {"/", "a"} and "f" gives {".",
  // "f"}.
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return {".", path};
  return {slash == 0 ? "/" : path.substr(0, slash), path.substr(slash + 1)};
}

}  // namespace

FolderWatch::~FolderWatch() { stop(); }

// Closing the descriptor drops all its watches at once, so watched_ is cleared with it. A second
// call closes nothing, because fd_ is already -1.
void FolderWatch::stop() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  watched_.clear();
}

bool FolderWatch::start(const std::string& folder, const std::vector<std::string>& names, std::string* why) {
  stop();
  tried_ = true;
  lost_ = false;
  // The descriptor is nonblocking so that changed() can drain the queue and stop at EAGAIN instead
  // of waiting.
  fd_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (fd_ < 0) {
    *why = errno == EMFILE ? "the user's inotify instances are all taken (sysctl fs.inotify.max_user_instances)"
                           : std::string("inotify: ") + std::strerror(errno);
    return false;
  }
  // Each watch pairs its descriptor with one file name. A folder watch reports every entry in it,
  // so changed() must filter to the followed names, and several names in one folder share a
  // descriptor.
  const auto watch = [this, why](const std::string& dir, const std::string& name) {
    const int wd = inotify_add_watch(fd_, dir.c_str(), kEvents);
    if (wd < 0) {
      *why = errno == ENOSPC ? "the user's inotify watches are all taken (sysctl fs.inotify.max_user_watches)"
                             : "inotify on " + base::printable(dir) + ": " + std::strerror(errno);
      return false;
    }
    watched_.emplace_back(wd, name);
    return true;
  };
  for (const std::string& name : names) {
    const std::string path = in_folder(folder, name);
    auto [dir, base_name] = split_path(path);
    bool watching = watch(dir, base_name);
    store::Target target;
    base::Error ignored;
    // When the name resolves through a link to a regular or missing file elsewhere, the folder
    // where the link ends is watched too. A failed resolution keeps just the first watch.
    if (watching && store::resolve_target(path, &target, &ignored) && target.path != path &&
        (target.kind == store::Target::regular || target.kind == store::Target::absent)) {
      auto [end_dir, end_name] = split_path(target.path);
      watching = watch(end_dir, end_name);
    }
    // Any failed watch tears all of them down, so after a false return changed() reports true on
    // every call.
    if (!watching) {
      stop();
      return false;
    }
  }
  return true;
}

bool FolderWatch::changed() {
  // Without a descriptor, or after a watched folder went away, events can no longer be relied on,
  // so every call reports a change.
  if (fd_ < 0 || lost_) return true;
  bool seen = false;
  alignas(inotify_event) char buffer[4096];
  for (;;) {
    const ssize_t got = ::read(fd_, buffer, sizeof buffer);
    // A read of 0 and any error other than EINTR also end the draining.
    if (got <= 0) {
      if (got < 0 && errno == EINTR) continue;
      break;  // EAGAIN: nothing more for now
    }
    for (ssize_t at = 0; at < got;) {
      const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
      // Each event is followed by len bytes of its padded name, so the next event starts after
      // both.
      at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
      if (event->mask & IN_Q_OVERFLOW) seen = true;
      // lost_ stays set until start() runs again.
      if (event->mask & (IN_DELETE_SELF | IN_MOVE_SELF | IN_IGNORED | IN_UNMOUNT)) lost_ = seen = true;
      // Only events that carry an entry name can match a followed file.
      if (event->len == 0) continue;
      for (const auto& [wd, name] : watched_) {
        if (wd == event->wd && name == event->name) seen = true;
      }
    }
  }
  return seen || lost_;
}

}  // namespace store
