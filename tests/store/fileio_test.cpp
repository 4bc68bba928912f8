// The disk edge: what replace_file does with each kind of path, the size
// limit of every read, and the folder lock.
#include "store/data_files.h"
#include "store/fileio.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "engine/dates.h"
#include "engine/history.h"
#include "tests/temp_folder.h"

namespace store {
using namespace engine;
namespace {

using Folder = velmora_testing::TempFolder;

std::string contents(const std::string& path) {
  std::string content;
  base::Error error;
  EXPECT_TRUE(read_file(path, &content, &error)) << path << ": " << error.message();
  return content;
}

void put(const std::string& path, const std::string& text) {
  base::Error error;
  ASSERT_TRUE(replace_file(path, text, &error)) << error.message();
}

// Runs `work` in a child process, as an ordinary user (nobody) when asked and
// the test runs as root, so that file permissions bind; returns the child's status.
int as_ordinary_user_if(const std::function<int()>& work, bool ordinary) {
  pid_t pid = ::fork();
  if (pid == 0) {
    if (ordinary && ::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(99);
    ::_exit(work());
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 100;
}
int as_ordinary_user(const std::function<int()>& work) { return as_ordinary_user_if(work, true); }

// Each kind of path: what is there afterwards, and that nothing else is left.
TEST(ReplaceFile, EachKindOfPath) {
  struct Case {
    const char* kind;
    std::function<void(const Folder&)> make;  // prepares "out" (and maybe more)
    const char* expect_error;                  // nullptr when the write succeeds
    std::function<void(const Folder&)> check;  // looks at the result
  };
  auto inode = [](const std::string& path) {
    struct stat info {};
    ::lstat(path.c_str(), &info);
    return info.st_ino;
  };
  ino_t old_inode = 0;
  const Case cases[] = {
      {"a new name", [](const Folder&) {}, nullptr,
       [&](const Folder& f) { EXPECT_EQ(contents(f.file("out")), "new"); }},
      {"a regular file: replaced by a new one",
       [&](const Folder& f) {
         put(f.file("out"), "old");
         old_inode = inode(f.file("out"));
       },
       nullptr,
       [&](const Folder& f) {
         EXPECT_EQ(contents(f.file("out")), "new");
         EXPECT_NE(inode(f.file("out")), old_inode);
       }},
      {"a link to a file: the target is replaced, the link stays",
       [](const Folder& f) {
         put(f.file("target"), "old");
         ASSERT_EQ(::symlink("target", f.file("out").c_str()), 0);
       },
       nullptr,
       [](const Folder& f) {
         struct stat info;
         ASSERT_EQ(::lstat(f.file("out").c_str(), &info), 0);
         EXPECT_TRUE(S_ISLNK(info.st_mode));
         EXPECT_EQ(contents(f.file("target")), "new");
       }},
      {"a chain of links, absolute and relative",
       [](const Folder& f) {
         put(f.file("target"), "old");
         ASSERT_EQ(::symlink(f.file("target").c_str(), f.file("middle").c_str()), 0);
         ASSERT_EQ(::symlink("middle", f.file("out").c_str()), 0);
       },
       nullptr, [](const Folder& f) { EXPECT_EQ(contents(f.file("target")), "new"); }},
      {"a dangling link: its target is created",
       [](const Folder& f) { ASSERT_EQ(::symlink("target", f.file("out").c_str()), 0); }, nullptr,
       [](const Folder& f) { EXPECT_EQ(contents(f.file("target")), "new"); }},
      {"a link that loops", [](const Folder& f) { ASSERT_EQ(::symlink("out", f.file("out").c_str()), 0); },
       "Too many levels of symbolic links", nullptr},
      {"a folder", [](const Folder& f) { ASSERT_EQ(::mkdir(f.file("out").c_str(), 0700), 0); },
       "Is a directory", [](const Folder& f) { ::rmdir(f.file("out").c_str()); }},
      {"a link to /dev/null: written into, never replaced",
       [](const Folder& f) { ASSERT_EQ(::symlink("/dev/null", f.file("out").c_str()), 0); }, nullptr,
       [](const Folder&) {
         struct stat info;
         ASSERT_EQ(::stat("/dev/null", &info), 0);
         EXPECT_TRUE(S_ISCHR(info.st_mode));
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    Folder folder;
    c.make(folder);
    const std::vector<std::string> names_before = folder.names();
    std::vector<std::string> expected_names = names_before;  // plus what the write creates
    for (const char* name : {"out", "target"}) {
      if (std::find(expected_names.begin(), expected_names.end(), name) == expected_names.end() &&
          (name == std::string("out") || std::string(c.kind).find("dangling") != std::string::npos))
        expected_names.push_back(name);
    }
    std::sort(expected_names.begin(), expected_names.end());
    base::Error error;
    const bool written = replace_file(folder.file("out"), "new", &error);
    if (c.expect_error) {
      EXPECT_FALSE(written);
      EXPECT_EQ(error.what, c.expect_error);
      EXPECT_EQ(error.file, folder.file("out")) << "the error names the path as given";
      EXPECT_EQ(folder.names(), names_before) << "a file left behind";
    } else {
      EXPECT_TRUE(written) << error.message();
      EXPECT_EQ(folder.names(), expected_names) << "a file left behind or lost";
    }
    if (c.check) c.check(folder);
  }
}

// A file the user may not write is refused and kept, though its folder would
// let the rename through.
TEST(ReplaceFile, RefusesAFileTheUserMayNotWrite) {
  Folder folder;
  ::chmod(folder.path().c_str(), 0777);
  const std::string path = folder.file("out");
  put(path, "old");
  ::chmod(path.c_str(), 0444);
  const int status = as_ordinary_user([&] {
    base::Error error;
    if (replace_file(path, "new", &error)) return 1;
    return error.what == "Permission denied" ? 0 : 2;
  });
  EXPECT_EQ(status, 0) << "1: replaced anyway; 2: refused for another reason";
  EXPECT_EQ(contents(path), "old");
  EXPECT_EQ(folder.names(), std::vector<std::string>{"out"});
}

// A FIFO and a descriptor name (/dev/fd/N, as /dev/stdout is): the bytes go
// through to the reader and the name stays what it was.
TEST(ReplaceFile, StreamsIntoFifosAndDescriptors) {
  Folder folder;
  const std::string fifo = folder.file("fifo");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  std::string got;
  std::thread reader([&] { got = contents(fifo); });
  base::Error error;
  EXPECT_TRUE(replace_file(fifo, "through the fifo", &error)) << error.message();
  reader.join();
  EXPECT_EQ(got, "through the fifo");
  struct stat info;
  ASSERT_EQ(::lstat(fifo.c_str(), &info), 0);
  EXPECT_TRUE(S_ISFIFO(info.st_mode));

  int pipe_fds[2];
  ASSERT_EQ(::pipe(pipe_fds), 0);
  EXPECT_TRUE(replace_file("/dev/fd/" + std::to_string(pipe_fds[1]), "through the pipe", &error)) << error.message();
  ::close(pipe_fds[1]);
  char buffer[64] = {};
  EXPECT_EQ(::read(pipe_fds[0], buffer, sizeof buffer), 16);
  EXPECT_STREQ(buffer, "through the pipe");
  ::close(pipe_fds[0]);
  ::unlink(fifo.c_str());
}

// Everything under a folder as it stands: each name with its kind and its
// bytes (a link's target text), to prove that a refusal changed nothing.
std::string snapshot(const std::string& folder) {
  std::string out;
  std::vector<std::string> names;
  if (DIR* dir = ::opendir(folder.c_str())) {
    while (dirent* entry = ::readdir(dir)) {
      const std::string name = entry->d_name;
      if (name != "." && name != "..") names.push_back(name);
    }
    ::closedir(dir);
  }
  std::sort(names.begin(), names.end());
  for (const std::string& name : names) {
    const std::string path = folder + "/" + name;
    struct stat info {};
    ::lstat(path.c_str(), &info);
    out += name + " mode " + std::to_string(info.st_mode) + " inode " + std::to_string(info.st_ino);
    if (S_ISLNK(info.st_mode)) {
      char target[4096] = {};
      out += " -> " + std::string(target, static_cast<size_t>(std::max<ssize_t>(0, ::readlink(path.c_str(), target, sizeof target))));
    } else if (S_ISDIR(info.st_mode)) {
      out += " {" + snapshot(path) + "}";
    } else if (S_ISREG(info.st_mode)) {
      std::string content;
      base::Error error;
      out += read_file(path, &content, &error) ? " \"" + content + "\"" : " unreadable";
    }
    out += "\n";
  }
  return out;
}

// A history and its dates replaced as one unit: every refusal leaves both
// files, and any link leading to them, exactly as they were (same bytes, same
// inodes), with nothing left beside them.
TEST(ReplacePair, ARefusalLeavesBothFilesAndTheirLinks) {
  struct Case {
    const char* name;
    std::function<void(const Folder&)> make;  // djia.dat and djia.dates, as the case has them
    const char* failing;                       // the file the error names
    const char* reason;
    bool as_user = false;          // run as an ordinary user, so that permissions bind
    long file_size_limit = 0;      // stands in for a full disk
  };
  const Case cases[] = {
      {"the dates are a folder; the history a link into another folder",
       [](const Folder& f) {
         ASSERT_EQ(::mkdir(f.file("real").c_str(), 0755), 0);
         put(f.file("real/djia.dat"), "100\r\n");
         ASSERT_EQ(::symlink("real/djia.dat", f.file("djia.dat").c_str()), 0);
         ASSERT_EQ(::mkdir(f.file("djia.dates").c_str(), 0755), 0);
       },
       "djia.dates", "Is a directory"},
      {"a write-only history; dates that belong to someone else",
       [](const Folder& f) {
         ::chmod(f.path().c_str(), 0777);
         put(f.file("djia.dat"), "100\r\n");
         put(f.file("djia.dates"), "1989-12-29\r\n");
         if (::geteuid() == 0) {
           ASSERT_EQ(::chown(f.file("djia.dat").c_str(), 65534, 65534), 0);
         }
         ::chmod(f.file("djia.dat").c_str(), 0200);
         ::chmod(f.file("djia.dates").c_str(), 0644);
       },
       "djia.dates", "Permission denied", true},
      {"a history the user may not write",
       [](const Folder& f) {
         ::chmod(f.path().c_str(), 0777);
         put(f.file("djia.dat"), "100\r\n");
         ::chmod(f.file("djia.dat").c_str(), 0444);
       },
       "djia.dat", "Permission denied", true},
      {"the history is a folder",
       [](const Folder& f) {
         ASSERT_EQ(::mkdir(f.file("djia.dat").c_str(), 0755), 0);
         put(f.file("djia.dates"), "1989-12-29\r\n");
       },
       "djia.dat", "Is a directory"},
      {"the dates lead to a device",
       [](const Folder& f) {
         put(f.file("djia.dat"), "100\r\n");
         ASSERT_EQ(::symlink("/dev/null", f.file("djia.dates").c_str()), 0);
       },
       "djia.dates", "not a regular file"},
      {"the dates link into a folder that is not there",
       [](const Folder& f) {
         put(f.file("djia.dat"), "100\r\n");
         ASSERT_EQ(::symlink("gone/djia.dates", f.file("djia.dates").c_str()), 0);
       },
       "djia.dates", "No such file or directory"},
      {"the disk fills up on the second file",
       [](const Folder& f) {
         put(f.file("djia.dat"), "100\r\n");
         put(f.file("djia.dates"), "1989-12-29\r\n");
       },
       "djia.dates", "File too large", false, 8192},
  };
  const std::string history(6000, '1'), dates(12000, '2');  // the dates pass the size limit
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Folder folder;
    c.make(folder);
    const std::string before = snapshot(folder.path());
    const std::string expected = folder.file(c.failing) + ": cannot write: " + c.reason + " (nothing was changed)";
    const auto refused = [&] {
      if (c.file_size_limit > 0) {
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit small{static_cast<rlim_t>(c.file_size_limit), static_cast<rlim_t>(c.file_size_limit)};
        if (::setrlimit(RLIMIT_FSIZE, &small) != 0) return 3;
      }
      base::Error error;
      if (replace_pair({folder.file("djia.dat"), c.file_size_limit > 0 ? "small" : history},
                       {folder.file("djia.dates"), dates}, &error)) {
        return 1;
      }
      return error.message() == expected && error.kind == base::ErrorKind::write ? 0 : 2;
    };
    const int status = c.as_user ? as_ordinary_user(refused) : as_ordinary_user_if(refused, false);
    EXPECT_EQ(status, 0) << "1: written anyway; 2: refused with another message than " << expected;
    EXPECT_EQ(snapshot(folder.path()), before);
    for (const char* name : {"real/djia.dat", "djia.dat", "djia.dates"}) ::chmod(folder.file(name).c_str(), 0644);
    ::unlink(folder.file("real/djia.dat").c_str());
    ::rmdir(folder.file("real").c_str());
    ::rmdir(folder.file("djia.dates").c_str());
    ::rmdir(folder.file("djia.dat").c_str());
  }
}

// What succeeds: both files new, or both replaced through their links (the
// links stay), each keeping its mode.
TEST(ReplacePair, WritesBothThroughTheirLinks) {
  Folder folder;
  base::Error error;
  ASSERT_TRUE(replace_pair({folder.file("djia.dat"), "1"}, {folder.file("djia.dates"), "a"}, &error))
      << error.message();
  EXPECT_EQ(folder.names(), (std::vector<std::string>{"djia.dat", "djia.dates"}));
  ASSERT_EQ(::mkdir(folder.file("real").c_str(), 0755), 0);
  ASSERT_EQ(::rename(folder.file("djia.dat").c_str(), folder.file("real/djia.dat").c_str()), 0);
  ASSERT_EQ(::symlink("real/djia.dat", folder.file("djia.dat").c_str()), 0);
  ::chmod(folder.file("djia.dates").c_str(), 0640);
  ASSERT_TRUE(replace_pair({folder.file("djia.dat"), "2"}, {folder.file("djia.dates"), "b"}, &error))
      << error.message();
  EXPECT_EQ(contents(folder.file("real/djia.dat")), "2");
  EXPECT_EQ(contents(folder.file("djia.dates")), "b");
  struct stat info {};
  ASSERT_EQ(::lstat(folder.file("djia.dat").c_str(), &info), 0);
  EXPECT_TRUE(S_ISLNK(info.st_mode));
  ASSERT_EQ(::stat(folder.file("djia.dates").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0640u);
  EXPECT_EQ(folder.names(), (std::vector<std::string>{"djia.dat", "djia.dates", "real"}));
  ::unlink(folder.file("real/djia.dat").c_str());
  ::rmdir(folder.file("real").c_str());
}

// A unit of several files with a removal: all change, or a failure at a
// later step (the removal of a folder) puts back the files already renamed,
// same bytes and same inodes, and leaves nothing beside them.
TEST(ReplaceFiles, AllChangeOrEveryFileDoneIsPutBack) {
  Folder folder;
  put(folder.file("djia.dat"), "100\r\n");
  put(folder.file("djia.dates"), "1989-12-29\r\n");
  put(folder.file("maph30.prd"), "old stream");
  ASSERT_EQ(::mkdir(folder.file("stale").c_str(), 0755), 0);
  const std::string before = snapshot(folder.path());
  base::Error error;
  const FileContent refused[] = {{folder.file("djia.dat"), "1"},
                                 {folder.file("stale"), {}, true},
                                 {folder.file("djia.dates"), "a"},
                                 {folder.file("maph30.prd"), "new stream"}};
  EXPECT_FALSE(replace_files(refused, &error));
  EXPECT_EQ(error.message(), folder.file("stale") + ": cannot write: Is a directory (nothing was changed)");
  EXPECT_EQ(snapshot(folder.path()), before);

  ASSERT_EQ(::rmdir(folder.file("stale").c_str()), 0);
  const FileContent done[] = {{folder.file("djia.dat"), "1"},
                              {folder.file("djia.dates"), "a"},
                              {folder.file("maph30.prd"), {}, true},
                              {folder.file("not-there"), {}, true}};
  ASSERT_TRUE(replace_files(done, &error)) << error.message();
  EXPECT_EQ(folder.names(), (std::vector<std::string>{"djia.dat", "djia.dates"}));
  EXPECT_EQ(contents(folder.file("djia.dat")), "1");
  EXPECT_EQ(contents(folder.file("djia.dates")), "a");
}

// Between the two renames of a pair the history is new and its dates are still
// the old ones (what a crash there leaves): those dates are never taken for
// the new closes, and an append still finds the dates of the closes they were
// written for. Then the dates follow.
TEST(ReplacePair, BetweenTheRenamesTheOldDatesAreNotTakenForTheNewHistory) {
  const std::string old_history = "100\r\n101\r\n102\r\n";
  const std::vector<int> old_dates = {10957, 10958, 10959};  // 2000-01-01 to 2000-01-03
  struct Case {
    const char* name;
    std::string history;
    std::vector<int> dates;
    std::string whole_reason;    // why the old dates are not the new history's
    std::vector<int> leading;  // what an append takes from them
  } cases[] = {
      {"two closes appended", old_history + "103\r\n104\r\n", {10957, 10958, 10959, 10960, 10961},
       "djia.dates: was written for 3 closes; djia.dat holds 5", old_dates},
      {"other closes", "200\r\n201\r\n202\r\n", {11000, 11001, 11002},
       "djia.dates: was written for a last close of 102; djia.dat ends with 202.00", {}},
  };
  const auto days_of = [](const std::string& history) {
    auto days = std::make_unique<DayArrays>();
    base::Error error;
    EXPECT_TRUE(parse_history(history, "djia.dat", *days, &error)) << error.message();
    return days;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Folder folder;
    const std::string history = folder.file("djia.dat"), dates = folder.file("djia.dates");
    base::Error error;
    ASSERT_TRUE(replace_pair({history, old_history}, {dates, format_dates(old_dates, *days_of(old_history), "102")},
                             &error));
    const auto new_days = days_of(c.history);
    const std::string new_dates = format_dates(c.dates, *new_days, c.history.substr(c.history.size() - 5, 3));
    bool looked = false;
    ASSERT_TRUE(replace_pair({history, c.history}, {dates, new_dates}, &error, [&] {
      looked = true;
      auto days = std::make_unique<DayArrays>();
      base::Error load_error;
      ASSERT_TRUE(load_history(history, *days, &load_error)) << load_error.message();
      EXPECT_EQ(days->nod + 1, static_cast<int>(c.dates.size()));
      const HistoryDates whole = load_dates(dates, "djia.dates", *days, "djia.dat");
      EXPECT_TRUE(whole.present);
      EXPECT_FALSE(whole.known());
      EXPECT_EQ(whole.reason.message(), c.whole_reason);
      EXPECT_EQ(load_dates(dates, "djia.dates", *days, "djia.dat", DatesMatch::leading).days, c.leading);
    })) << error.message();
    EXPECT_TRUE(looked);
    EXPECT_EQ(load_dates(dates, "djia.dates", *new_days, "djia.dat").days, c.dates);
    EXPECT_EQ(folder.names(), (std::vector<std::string>{"djia.dat", "djia.dates"}));
  }
}

// When the second rename fails, the old history is put back beside its dates.
TEST(ReplacePair, ASecondRenameThatFailsPutsTheOldHistoryBack) {
  Folder folder;
  const std::string history = folder.file("djia.dat"), dates = folder.file("djia.dates");
  base::Error error;
  ASSERT_TRUE(replace_pair({history, "1"}, {dates, "a"}, &error)) << error.message();
  EXPECT_FALSE(replace_pair({history, "2"}, {dates, "b"}, &error, [&] {
    // The dates become a folder that a file cannot be renamed over.
    ::unlink(dates.c_str());
    ASSERT_EQ(::mkdir(dates.c_str(), 0755), 0);
    put(dates + "/kept", "x");
  }));
  EXPECT_EQ(error.message(), dates + ": cannot write: Is a directory (nothing was changed)");
  EXPECT_EQ(contents(history), "1");
  EXPECT_EQ(contents(dates + "/kept"), "x");
  EXPECT_EQ(folder.names(), (std::vector<std::string>{"djia.dat", "djia.dates"}));
  ::unlink((dates + "/kept").c_str());
  ::rmdir(dates.c_str());
}

// A unit cut short (the process gone after its main file's rename) leaves
// its record; the next lock of the folder puts the old files back, a file
// reached through a link into another folder (named in a folder whose name
// has a space) and a new file among them, and leaves nothing else. A record
// cut off before it was whole stands for no rename and just goes.
TEST(ReplaceFiles, AUnitCutShortIsPutBackByTheNextLock) {
  Folder folder;
  const std::string data = folder.file("data"), elsewhere = folder.file("other 100%");
  ASSERT_EQ(::mkdir(data.c_str(), 0755), 0);
  ASSERT_EQ(::mkdir(elsewhere.c_str(), 0755), 0);
  put(data + "/djia.dat", "100\r\n");
  put(elsewhere + "/djia.dates", "1989-12-29\r\n");
  ASSERT_EQ(::symlink("../other 100%/djia.dates", (data + "/djia.dates").c_str()), 0);
  put(data + "/maph30.prd", "old stream");
  const int status = as_ordinary_user_if(
      [&] {
        const FileContent unit[] = {{data + "/djia.dat", "1"},
                                    {data + "/djia.dates", "a"},
                                    {data + "/maph30.for", "tie"},
                                    {data + "/maph30.prd", {}, true}};
        base::Error error;
        replace_files(unit, &error, [] { ::_exit(9); });  // killed here
        return 0;
      },
      false);
  ASSERT_EQ(status, 9);
  ASSERT_EQ(contents(data + "/djia.dat"), "1");
  FolderLock lock;
  base::Error error;
  ASSERT_TRUE(lock.acquire(data, 0, &error)) << error.message();
  EXPECT_EQ(lock.put_back(), std::vector<std::string>{"djia.dat"});
  EXPECT_EQ(contents(data + "/djia.dat"), "100\r\n");
  EXPECT_EQ(contents(elsewhere + "/djia.dates"), "1989-12-29\r\n");
  EXPECT_EQ(contents(data + "/maph30.prd"), "old stream");
  std::vector<std::string> names;
  ASSERT_TRUE(list_folder(data, &names, &error));
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"djia.dat", "djia.dates", "maph30.prd"}));
  ASSERT_TRUE(list_folder(elsewhere, &names, &error));
  EXPECT_EQ(names, std::vector<std::string>{"djia.dates"});
  lock.release();

  // Cut off while it was written: nothing to put back.
  put(data + "/velmora.unit", "velmora unit: files replaced as one\npid 1\nfile djia.dat djia.dat.old1-0 djia.da");
  ASSERT_TRUE(lock.acquire(data, 0, &error)) << error.message();
  EXPECT_TRUE(lock.put_back().empty());
  EXPECT_EQ(contents(data + "/djia.dat"), "100\r\n");
  ASSERT_TRUE(list_folder(data, &names, &error));
  EXPECT_EQ(names.size(), 3u);
  lock.release();
  for (const char* name : {"djia.dat", "djia.dates", "maph30.prd"}) ::unlink((data + "/" + name).c_str());
  ::unlink((elsewhere + "/djia.dates").c_str());
  ::rmdir(data.c_str());
  ::rmdir(elsewhere.c_str());
}

// Every read stops at the limit, on endless devices and on large files alike,
// and pipes are read as files.
TEST(ReadFile, StopsAtTheSizeLimit) {
  Folder folder;
  std::string content;
  base::Error error;
  EXPECT_FALSE(read_file("/dev/zero", &content, &error));
  EXPECT_EQ(error.what, "larger than 16 MiB");

  const std::string big = folder.file("big");
  {
    int fd = ::open(big.c_str(), O_CREAT | O_WRONLY, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::ftruncate(fd, static_cast<off_t>(kMaxReadBytes)), 0);
    ::close(fd);
  }
  ASSERT_TRUE(read_file(big, &content, &error)) << error.message();  // exactly the limit is fine
  EXPECT_EQ(content.size(), kMaxReadBytes);
  ::truncate(big.c_str(), static_cast<off_t>(kMaxReadBytes) + 1);
  EXPECT_FALSE(read_file_or_empty(big, &content, &error));
  EXPECT_EQ(error.what, "larger than 16 MiB");

  int pipe_fds[2];
  ASSERT_EQ(::pipe(pipe_fds), 0);
  ASSERT_EQ(::write(pipe_fds[1], "1\n2\n", 4), 4);
  ::close(pipe_fds[1]);
  ASSERT_TRUE(read_file("/dev/fd/" + std::to_string(pipe_fds[0]), &content, &error)) << error.message();
  EXPECT_EQ(content, "1\n2\n");
  ::close(pipe_fds[0]);
}

// flock locks belong to an open file description, so two locks in one
// process stand for two programs.
TEST(FolderLock, OneWriterAtATimeAndABoundedWait) {
  Folder folder;
  FolderLock first, second;
  base::Error error;
  ASSERT_TRUE(first.acquire(folder.path(), 0, &error)) << error.message();
  EXPECT_TRUE(first.held());
  EXPECT_FALSE(second.acquire(folder.path(), 100, &error));
  EXPECT_EQ(error.what, "another program is writing there (waited 100 ms)");
  EXPECT_FALSE(second.held());

  std::thread releaser([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    first.release();
  });
  EXPECT_TRUE(second.acquire(folder.path(), 60000, &error)) << error.message();  // waits for the release
  releaser.join();
  EXPECT_TRUE(second.held());
  EXPECT_TRUE(folder.names().empty()) << "a lock file was left";

  // Nothing can be read or written in a folder that is not there: a bad
  // option or argument, not a failed write.
  FolderLock missing;
  EXPECT_FALSE(missing.acquire(folder.file("nothing"), 0, &error));
  EXPECT_EQ(error.message(), folder.file("nothing") + ": the folder does not exist");
  EXPECT_EQ(error.kind, base::ErrorKind::option);
}

}  // namespace
}  // namespace store
