// The forecast stream file: its text, reading it back, and writing it so that
// a failure never costs the old file.
#include "store/data_files.h"
#include "engine/prd.h"

#include <algorithm>
#include <dirent.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <string>
#include <vector>

#include "store/fileio.h"
#include "engine/forecast.h"
#include "tests/temp_folder.h"

namespace engine {
using store::load_history;
using store::load_dates;
using store::rd_cond;
using store::input_prd;
using store::wrtpred;
using store::read_file;
using store::replace_file;

namespace {

using velmora_testing::TempFolder;

// Reads a whole file, failing the current test instead of returning a partial string when the read
// fails.
std::string read_all(const std::string& path) {
  std::string content;
  base::Error error;
  EXPECT_TRUE(read_file(path, &content, &error)) << error.message();
  return content;
}

TEST(Prd, TextIsPercentFWithCrLfForDaysZeroToNod) {
  DayArrays days;
  days.pred[0] = 0.0f;
  days.pred[1] = -1.5f;
  days.pred[2] = 1.2345678f;
  days.pred[3] = 9.0f;  // after nod: dropped
  days.nod = 2;
  // Days 0 to nod inclusive, each printed with six decimals, so 1.2345678 becomes 1.234568; nod 0
  // still writes one line.
  EXPECT_EQ(format_prd(days), "0.000000\r\n-1.500000\r\n1.234568\r\n");
  days.nod = 0;
  EXPECT_EQ(format_prd(days), "0.000000\r\n");
}

TEST(Prd, WriteAndReadBack) {
  TempFolder folder;
  DayArrays days;
  // nod 5999 means 6000 lines, days 0 to 5999.
  days.nod = 5999;
  for (int d = 0; d <= days.nod; ++d) days.pred[d] = static_cast<float>(d % 7) * -1.2345678f;
  base::Error error;
  ASSERT_TRUE(wrtpred(days, folder.file("maph30.prd"), &error)) << error.message();
  std::string text = read_all(folder.file("maph30.prd"));
  size_t lines = 0;
  // Counts CRLF pairs, one per written line.
  for (size_t i = 0; i + 1 < text.size(); ++i) lines += text[i] == '\r' && text[i + 1] == '\n';
  EXPECT_EQ(lines, 6000u);

  DayArrays back;
  base::Error read_error;
  ASSERT_TRUE(input_prd(folder.file("maph30.prd"), back, &read_error)) << read_error.message();
  for (int d = 0; d <= days.nod; ++d) {
    // The file holds six decimals, so the expected value is the float that comes from printing
    // pred with %f and parsing it back.
    char six[32];
    std::snprintf(six, sizeof six, "%f", static_cast<double>(days.pred[d]));
    ASSERT_EQ(back.pred[d], std::strtof(six, nullptr)) << d;
  }
  // Only the written file is left in the folder; a temporary would show up here.
  EXPECT_EQ(folder.names(), std::vector<std::string>{"maph30.prd"});
}

TEST(Prd, ReadingFillsFromDayZeroAndKeepsTheRest) {
  struct Case {
    const char* name;
    std::string text;
    std::vector<float> first;  // pred[0..3]
  };
  // Days the text does not reach keep the 5 the loop sets. The string is split after "\x1a"
  // because "\x1a9" would be read as one longer hex escape.
  const std::vector<Case> cases = {
      {"empty", "", {5, 5, 5, 5}},
      {"fewer lines", "1.000000\r\n-2.500000\r\n", {1, -2.5f, 5, 5}},
      {"blanks, LF, two on a line", " 1\n\n2 3\t4\x1a" "9", {1, 2, 3, 4}},
  };
  for (const Case& c : cases) {
    DayArrays days;
    std::fill(days.pred.begin(), days.pred.end(), 5.0f);
    base::Error error;
    ASSERT_TRUE(parse_prd(c.text, "maph30.prd", days, &error)) << c.name << error.message();
    EXPECT_EQ(std::vector<float>(days.pred.begin(), days.pred.begin() + 4), c.first) << c.name;
  }
}

TEST(Prd, MissingFileReadsAsEmptyOtherFaultsAreErrors) {
  DayArrays days;
  base::Error error;
  EXPECT_TRUE(input_prd("/nonexistent/maph30.prd", days, &error));
  EXPECT_EQ(days.pred[0], 0.0f);

  EXPECT_FALSE(input_prd("/", days, &error));
  EXPECT_EQ(error.message(), "/: cannot read: Is a directory");

  std::fill(days.pred.begin(), days.pred.end(), 5.0f);
  EXPECT_FALSE(parse_prd("1\n2\nx\n", "maph30.prd", days, &error));
  EXPECT_EQ(error.message(), "maph30.prd: line 3: \"x\" is not a number");
  EXPECT_EQ(days.pred[0], 5.0f);

  std::string full;
  for (int d = 0; d < kDays; ++d) full += "0.000000\r\n";
  EXPECT_TRUE(parse_prd(full, "maph30.prd", days, &error));
  // One line past kDays grows pred, and p grows with it to the same size.
  EXPECT_TRUE(parse_prd(full + "1\r\n", "maph30.prd", days, &error));  // a longer stream: the arrays grow
  EXPECT_EQ(days.pred[6000], 1.0f);
  EXPECT_EQ(days.p.size(), days.pred.size());
}

TEST(ReplaceFile, KeepsPermissionsAndLeavesNoTemporary) {
  TempFolder folder;
  std::string path = folder.file("f.txt");
  base::Error error;
  ASSERT_TRUE(replace_file(path, "one", &error)) << error.message();
  // umask can only be read by setting it, so the old mask is written straight back.
  mode_t mask = ::umask(0);
  ::umask(mask);
  struct stat info;
  ASSERT_EQ(::stat(path.c_str(), &info), 0);
  // A new file gets 0666 less the mask; a replaced file below keeps the 0640 set on it.
  EXPECT_EQ(info.st_mode & 0777, 0666 & ~mask);
  ::chmod(path.c_str(), 0640);
  ASSERT_TRUE(replace_file(path, "two", &error)) << error.message();
  ASSERT_EQ(::stat(path.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0640u);
  EXPECT_EQ(read_all(path), "two");
  EXPECT_EQ(folder.names(), std::vector<std::string>{"f.txt"});
}

// Each way a write can fail: the old file is whole, no temporary is left, the
// reason is told.
TEST(Wrtpred, FailureKeepsTheOldFile) {
  DayArrays days;
  days.nod = 1000;
  base::Error error;

  {  // the folder is missing
    EXPECT_FALSE(wrtpred(days, "/nonexistent/maph30.prd", &error));
    EXPECT_EQ(error.message(), "/nonexistent/maph30.prd: cannot write: No such file or directory");
  }
  {  // the name is taken by a folder: the final rename fails
    TempFolder folder;
    // A folder holding the target name makes the final rename fail; the folder listing then shows
    // that no temporary is left.
    ASSERT_EQ(::mkdir(folder.file("maph30.prd").c_str(), 0700), 0);
    EXPECT_FALSE(wrtpred(days, folder.file("maph30.prd"), &error));
    EXPECT_EQ(error.message(), error.file + ": cannot write: Is a directory");
    EXPECT_EQ(folder.names(), std::vector<std::string>{"maph30.prd"});
    ::rmdir(folder.file("maph30.prd").c_str());
  }
  {  // the disk fills up half way (a file size limit stands in for it)
    TempFolder folder;
    ASSERT_TRUE(replace_file(folder.file("maph30.prd"), "old\r\n", &error));
    // With SIGXFSZ ignored, a write past the size limit fails with EFBIG instead of ending the
    // test process. Here 1001 lines of ten bytes exceed the 4096-byte limit.
    auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit old_limit;
    ::getrlimit(RLIMIT_FSIZE, &old_limit);
    rlimit small = old_limit;
    small.rlim_cur = 4096;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    bool written = wrtpred(days, folder.file("maph30.prd"), &error);
    ::setrlimit(RLIMIT_FSIZE, &old_limit);
    std::signal(SIGXFSZ, old_handler);
    EXPECT_FALSE(written);
    EXPECT_EQ(error.message(), error.file + ": cannot write: File too large");
    EXPECT_EQ(read_all(folder.file("maph30.prd")), "old\r\n");
    EXPECT_EQ(folder.names(), std::vector<std::string>{"maph30.prd"});
  }
  {  // a read-only folder (root may write anyway, then there is nothing to see)
    TempFolder folder;
    ASSERT_TRUE(replace_file(folder.file("maph30.prd"), "old\r\n", &error));
    ::chmod(folder.path().c_str(), 0500);
    // When the folder can still be written, as for root, the write would succeed and the case
    // checks nothing.
    if (::access(folder.path().c_str(), W_OK) != 0) {
      EXPECT_FALSE(wrtpred(days, folder.file("maph30.prd"), &error));
      EXPECT_EQ(error.message(), error.file + ": cannot write: Permission denied");
      EXPECT_EQ(read_all(folder.file("maph30.prd")), "old\r\n");
    }
  }
}

}  // namespace
}  // namespace engine
