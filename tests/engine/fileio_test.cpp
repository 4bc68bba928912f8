// The disk edge: what replace_file does with each kind of path, the size
// limit of every read, and the folder lock.
#include "engine/fileio.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "tests/temp_folder.h"

namespace engine {
namespace {

using Folder = velmora_testing::TempFolder;

std::string contents(const std::string& path) {
  std::string content;
  Error error;
  EXPECT_TRUE(read_file(path, &content, &error)) << path << ": " << error.message();
  return content;
}

void put(const std::string& path, const std::string& text) {
  Error error;
  ASSERT_TRUE(replace_file(path, text, &error)) << error.message();
}

// Runs `work` in a child process as an ordinary user (nobody) when the test
// runs as root, so that file permissions bind; returns the child's status.
int as_ordinary_user(const std::function<int()>& work) {
  pid_t pid = ::fork();
  if (pid == 0) {
    if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(99);
    ::_exit(work());
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 100;
}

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
    Error error;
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
    Error error;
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
  Error error;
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

// Every read stops at the limit, on endless devices and on large files alike,
// and pipes are read as files.
TEST(ReadFile, StopsAtTheSizeLimit) {
  Folder folder;
  std::string content;
  Error error;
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
  Error error;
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

  FolderLock missing;
  EXPECT_FALSE(missing.acquire(folder.file("nothing"), 0, &error));
  EXPECT_EQ(error.what, "No such file or directory");
}

}  // namespace
}  // namespace engine
