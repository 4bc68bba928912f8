// The window's watch on its folder: what the writers and a person do to the
// followed files is news, what they do to other names is not, a followed
// file that is a link is watched where it ends, and a watch that cannot be
// had says why.
#include "store/folder_watch.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

namespace fs = std::filesystem;

struct Folders {
  fs::path dir = fs::temp_directory_path() / ("velmora_watch_" + std::to_string(getpid()));
  Folders() {
    fs::remove_all(dir);
    fs::create_directories(dir / "data");
    fs::create_directories(dir / "elsewhere");
  }
  ~Folders() { fs::remove_all(dir); }
  void write(const fs::path& path, const std::string& text = "1.00\r\n") const { std::ofstream(path) << text; }
};

TEST(FolderWatch, SeesTheFollowedNamesOnly) {
  Folders f;
  const fs::path data = f.dir / "data";
  f.write(data / "djia.dat");
  f.write(f.dir / "elsewhere" / "maph30.prd");
  fs::create_symlink(f.dir / "elsewhere" / "maph30.prd", data / "maph30.prd");
  store::FolderWatch watch;
  std::string why;
  ASSERT_TRUE(watch.start(data.string(), {"djia.dat", "djia.dates", "maph30.prd"}, &why)) << why;
  EXPECT_TRUE(watch.tried());
  EXPECT_FALSE(watch.changed());

  // A writer's temporary, the folder of generations and another file where
  // the link ends are no news...
  f.write(data / "djia.dat.tmp123");
  fs::create_directory(data / "generations");
  f.write(f.dir / "elsewhere" / "other.prd");
  EXPECT_FALSE(watch.changed());
  // ...the temporary renamed over the history is, once.
  fs::rename(data / "djia.dat.tmp123", data / "djia.dat");
  EXPECT_TRUE(watch.changed());
  EXPECT_FALSE(watch.changed());

  // Written in place, created, moved away and back, removed.
  f.write(data / "djia.dat", "2.00\r\n");
  EXPECT_TRUE(watch.changed());
  f.write(data / "djia.dates");
  EXPECT_TRUE(watch.changed());
  fs::rename(data / "djia.dates", f.dir / "djia.dates");
  EXPECT_TRUE(watch.changed());
  fs::rename(f.dir / "djia.dates", data / "djia.dates");
  EXPECT_TRUE(watch.changed());
  fs::remove(data / "djia.dates");
  EXPECT_TRUE(watch.changed());

  // The stream is written where its link ends.
  f.write(f.dir / "elsewhere" / "maph30.prd.tmp");
  EXPECT_FALSE(watch.changed());
  fs::rename(f.dir / "elsewhere" / "maph30.prd.tmp", f.dir / "elsewhere" / "maph30.prd");
  EXPECT_TRUE(watch.changed());
  EXPECT_FALSE(watch.changed());

  // The folder itself gone: from then on every look may find a change.
  fs::remove_all(f.dir / "elsewhere");
  EXPECT_TRUE(watch.changed());
  EXPECT_TRUE(watch.changed());
}

TEST(FolderWatch, SaysWhyItCannotWatch) {
  Folders f;
  store::FolderWatch watch;
  std::string why;
  EXPECT_FALSE(watch.start((f.dir / "missing").string(), {"djia.dat"}, &why));
  EXPECT_TRUE(watch.tried());
  EXPECT_NE(why.find("/missing: No such file or directory"), std::string::npos) << why;
  EXPECT_TRUE(watch.changed());  // the caller looks at the files every time
}

}  // namespace
