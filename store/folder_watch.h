// The window's watch on its data folder: inotify tells when one of the
// followed files may have been written, replaced or removed, so that an idle
// window looks at the files only then. Where inotify cannot be had (its
// limits reached, a file system without it) the watch says why and the
// caller looks at the files' stamps instead.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace store {

class FolderWatch {
 public:
  FolderWatch() = default;
  ~FolderWatch();
  FolderWatch(const FolderWatch&) = delete;
  FolderWatch& operator=(const FolderWatch&) = delete;

  // Starts watching the files `names` of `folder` ("" the current one): each
  // in the folder itself and, where the name is a link, in the folder where
  // its links end (the writers write there). False, with *why ("the user's
  // inotify watches are all taken (sysctl fs.inotify.max_user_watches)"),
  // when inotify cannot watch them.
  bool start(const std::string& folder, const std::vector<std::string>& names, std::string* why);
  // True once start() has been tried, whatever it gave.
  bool tried() const { return tried_; }
  // True when, since the last call, one of the names was written, created,
  // renamed or removed (or the kernel dropped events, or the watched folder
  // itself went away); always true without a working watch. Never waits.
  bool changed();

 private:
  void stop();

  int fd_ = -1;
  bool tried_ = false;
  bool lost_ = false;  // a watched folder went away: no more events will tell
  std::vector<std::pair<int, std::string>> watched_;  // watch descriptor, file name
};

}  // namespace store
