// The built program end to end: start-up on the sample data, the options,
// each way the run ends with its messages and exit status.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "display/graphics.h"

namespace {

namespace fs = std::filesystem;

// Both paths are fixed at build time. kBinary is the program under test, and kSource holds the
// sample data and golden screenshots.
const std::string kSource = VELMORA_SOURCE_DIR;
const std::string kBinary = VELMORA_BINARY;

// Reads the whole file as bytes. A file that cannot be opened yields an empty string, so a missing
// output reads as "no output".
std::string slurp(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// status holds the exit status, or -1 when the program did not exit normally, for example when it
// was killed by a signal.
struct Result {
  int status;
  std::string out, err;
};

class Program : public testing::Test {
 protected:
  void SetUp() override {
    // The process id and the test name keep concurrent test processes and sibling tests out of one
    // another's folders. Clearing first removes what an aborted earlier run may have left behind.
    work_ = fs::temp_directory_path() /
            ("velmora-program-" + std::to_string(getpid()) + "-" +
             testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(work_);
    fs::create_directories(work_);
  }
  void TearDown() override { fs::remove_all(work_); }

  // A copy of the sample data in work_/name.
  fs::path sample(const std::string& name) {
    const fs::path dir = work_ / name;
    fs::create_directories(dir);
    // Files absent from the source tree are skipped. Copies are made owner-writable so that tests
    // can overwrite, append to or delete them even when the originals are read-only.
    for (const char* file : {"djia.dat", "maphc30.map", "maph30.prd"}) {
      if (fs::exists(kSource + "/data/" + file)) {
        fs::copy_file(kSource + "/data/" + file, dir / file);
        fs::permissions(dir / file, fs::perms::owner_read | fs::perms::owner_write);
      }
    }
    return dir;
  }

  // Runs the program with `args` (shell words) and an environment prefix.
  Result run(const std::string& args, const std::string& env = "") {
    const std::string out = (work_ / "stdout").string(), err = (work_ / "stderr").string();
    // args are pasted into the shell line unquoted, so callers wrap paths in single quotes
    // themselves. stdin from /dev/null keeps the program from waiting on a terminal, and env comes
    // first so that a prefix such as `env -u DISPLAY` applies to the binary.
    const std::string command =
        env + " '" + kBinary + "' " + args + " >'" + out + "' 2>'" + err + "' </dev/null";
    const int raw = std::system(command.c_str());
    return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, slurp(out), slurp(err)};
  }

  // A PNG that cannot be read fails the current test without aborting it and still returns a
  // screen, so the pixel comparison that follows simply fails.
  std::unique_ptr<display::Screen> screenshot(const fs::path& path) {
    auto screen = std::make_unique<display::Screen>();
    base::Error error;
    EXPECT_TRUE(display::read_png(path.string(), screen.get(), &error)) << error.message();
    return screen;
  }

  fs::path work_;
};

// Counts newline characters, so a message ending without '\n' counts one line short.
int lines(const std::string& text) { return static_cast<int>(std::count(text.begin(), text.end(), '\n')); }

// The first run shows the newest day. In the second, each L steps 30 trading days back, so LL
// matches the 60-days-back golden image. Comparing every pixel catches any drawing change.
TEST_F(Program, SampleChartsMatchTheGoldenScreenshots) {
  const fs::path data = sample("data");
  const fs::path shot0 = work_ / "hs0.png", shot60 = work_ / "hs60.png";
  Result r = run("-C '" + data.string() + "' --headless --screenshot '" + shot0.string() + "'");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  r = run("-C '" + data.string() + "' --headless --keys LL --screenshot '" + shot60.string() + "'");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(screenshot(shot0)->px == screenshot(kSource + "/tests/chart/golden/chart_hs0.png")->px);
  EXPECT_TRUE(screenshot(shot60)->px == screenshot(kSource + "/tests/chart/golden/chart_hs60.png")->px);
}

// x ends the run with status 1. The keys before L are meant to leave no trace, so the exit
// screenshot must equal one taken after a lone L.
TEST_F(Program, ExitKeyEndsWithStatusOneAndAScreenshotOfTheChart) {
  const fs::path data = sample("data");
  const fs::path shot = work_ / "x.png";
  // \0 and an unknown key are ignored; the Enter closing help has no effect.
  const Result r = run("-C '" + data.string() + "' --headless --keys 'h\\r\\0qLx' --screenshot '" +
                       shot.string() + "'");
  EXPECT_EQ(r.status, 1) << r.err;
  auto want = std::make_unique<display::Screen>();
  const fs::path shot30 = work_ / "l30.png";
  // The reference run, with L as its only key.
  run("-C '" + data.string() + "' --headless --keys L --screenshot '" + shot30.string() + "'");
  EXPECT_TRUE(screenshot(shot)->px == screenshot(shot30)->px);
}

TEST_F(Program, StreamUpdateRewritesTheFile) {
  const fs::path data = sample("data");
  // With the stream file gone, u has to write it from scratch; it must end with one line per close
  // in djia.dat.
  fs::remove(data / "maph30.prd");
  const Result r = run("-C '" + data.string() + "' --headless --keys u");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(lines(slurp(data / "maph30.prd")), lines(slurp(data / "djia.dat")));
}

TEST_F(Program, HistoryErrorBeforeGraphics) {
  const fs::path empty = work_ / "empty";
  fs::create_directories(empty);
  // An empty folder fails before graphics open: status 2, then two stderr lines, the unreadable
  // file and the suggested command.
  Result r = run("-C '" + empty.string() + "' --headless");
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(lines(r.err), 2) << r.err;  // the reason, then what to do
  EXPECT_NE(r.err.find("djia.dat: cannot read"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("velmora --user-data"), std::string::npos) << r.err;

  const fs::path bad = sample("bad");
  std::ofstream(bad / "djia.dat") << "1000\n12,5\n";
  r = run("-C '" + bad.string() + "' --headless");
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err.substr(0, r.err.find(':')), (bad / "djia.dat").string()) << r.err;
  EXPECT_NE(r.err.find("line 2"), std::string::npos) << r.err;
  EXPECT_EQ(lines(r.err), 1) << r.err;
}

TEST_F(Program, DataErrorAfterGraphicsClosesGraphicsFirst) {
  const fs::path data = sample("data");
  // The map fails to parse only after the banner is on screen. The screenshot is still written,
  // and its corner pixel of colour 1 shows the banner frame as it stood when graphics closed.
  std::ofstream(data / "maphc30.map") << "0\n20000\nabc\n";
  const fs::path shot = work_ / "banner.png";
  Result r = run("-C '" + data.string() + "' --headless --screenshot '" + shot.string() + "'");
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(lines(r.err), 1) << r.err;
  EXPECT_NE(r.err.find("maphc30.map"), std::string::npos) << r.err;
  EXPECT_EQ(screenshot(shot)->at(0, 0), 1);  // the banner's frame, as it stood

  const fs::path prd = sample("prd");
  std::ofstream(prd / "maph30.prd") << "0.5\nnope\n";
  r = run("-C '" + prd.string() + "' --headless");
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("maph30.prd"), std::string::npos) << r.err;
  EXPECT_EQ(lines(r.err), 1) << r.err;
}

TEST_F(Program, NoDisplayEndsWithStatus255) {
  const fs::path data = sample("data");
  // Unsetting every display variable leaves no window to open. The graphics layer then reports on
  // stdout, with its CR LF line ends, and the run ends with 255.
  const Result r = run("-C '" + data.string() + "'", "env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER");
  EXPECT_EQ(r.status, 255);
  EXPECT_EQ(r.out,
            "initgraph error: Graphics hardware not detected.\n"
            "\r\nBGI Error: Graphics not initialized (use 'initgraph')\r\n\r\n");
}

TEST_F(Program, PrinterFailureEndsTheRun) {
  const fs::path data = sample("data");
  const fs::path page = work_ / "page.prn";
  Result r = run("-C '" + data.string() + "' --headless --keys p --printer '" + page.string() + "'");
  EXPECT_EQ(r.status, 0) << r.err;
  // The exact byte count pins the printed page's contents. A second run printing into a missing
  // directory must end with status 3, and the l after p is never reached.
  EXPECT_EQ(fs::file_size(page), 154568u);
  r = run("-C '" + data.string() + "' --headless --keys pl --printer '" + (work_ / "no/such/dir").string() + "'");
  EXPECT_EQ(r.status, 3);
  EXPECT_NE(r.out.find("printer opening error\n"), std::string::npos) << r.out;
}

TEST_F(Program, OptionsAndTheirErrors) {
  Result r = run("--help");
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.out.find("velmora -C data --headless --keys LL --screenshot back60.png"),
            std::string::npos);
  for (const char* opt : {"-C,--directory DIR", "--headless", "--keys TEXT", "--screenshot FILE.png", "--printer DEST"}) {
    EXPECT_NE(r.out.find(opt), std::string::npos) << opt;
  }
  // '\q' is not an accepted escape in --keys. Like a missing -C folder or an unknown option, it
  // ends with status 2 before anything is drawn.
  r = run("--headless --keys 'a\\q'");
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("--keys"), std::string::npos) << r.err;
  r = run("-C '" + (work_ / "nowhere").string() + "' --headless");
  EXPECT_EQ(r.status, 2);
  r = run("--no-such-option");
  EXPECT_EQ(r.status, 2);
  const fs::path data = sample("data");
  // A screenshot is a file written like any other: 3 when it cannot be.
  r = run("-C '" + data.string() + "' --headless --screenshot '" + (work_ / "no/dir/x.png").string() + "'");
  EXPECT_EQ(r.status, 3);
  EXPECT_EQ(r.err, "velmora: " + (work_ / "no/dir/x.png").string() + ": cannot write: No such file or directory\n");
}

}  // namespace
