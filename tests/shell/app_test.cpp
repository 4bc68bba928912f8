// The command loop over key sequences on fixtures: the view offset, what was
// redrawn and how the run ended.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "display/graphics.h"
#include "store/fileio.h"
#include "engine/learn.h"
#include "engine/pattern_map.h"
#include "shell/app.h"
#include "shell/exit_status.h"
#include "tests/screen_compare.h"

namespace {

namespace fs = std::filesystem;

struct Session {
  std::unique_ptr<display::Backend> backend = display::make_headless_backend();
  std::unique_ptr<shell::App> app = std::make_unique<shell::App>();
  int redraws = 0;  // redraws done by the commands typed

  // A chart of `nod` + 1 flat days at offset `hs`, graphics open, no redraw yet.
  explicit Session(int16_t nod, int16_t hs = 0) {
    app->g.backend = backend.get();
    app->model.days.nod = nod;
    for (int d = 0; d <= nod; ++d) app->model.days.p[d] = 1000.0f;
    app->model.pmap.flook = 30;
    app->view.hs = hs;
    chart::opengraph(app->g);
  }

  // Types `keys` and runs the command loop (as command_loop does, counting
  // the redraws) until the program ends; returns the exit status.
  int type(const std::string& keys) {
    for (unsigned char k : keys) app->g.keys.push_back(k);
    return shell::run_to_end([this] {
      for (;;) redraws += shell::do_command(*app, display::getch(app->g) & 0xFF) ? 1 : 0;
    });
  }
};

struct KeyCase {
  int16_t nod;
  int16_t hs_before;
  std::string keys;
  int16_t hs_after;
  int redraws;
  int status;
};

TEST(CommandLoop, OffsetLimitsRedrawsAndExit) {
  const std::string L23(23, 'L');
  const KeyCase cases[] = {
      {1000, 0, L23, 690, 23, 0},
      {1000, 0, L23 + "L", 699, 24, 0},
      {1000, 0, L23 + "LLL", 699, 26, 0},  // at the limit: still redrawn
      {1000, 0, std::string(700, 'l'), 699, 700, 0},
      {1000, 10, ":", 0, 1, 0},
      {1000, 0, ":", 0, 1, 0},
      {1000, 0, ";", 0, 1, 0},
      {1000, 0, "t", 0, 1, 0},
      {1000, 0, "T", 0, 1, 0},
      {1000, 200, "t", 0, 1, 0},
      {1000, 50, "l;", 50, 2, 0},
      {1000, 50, "L:", 50, 2, 0},
      {1000, 10, ":l", 1, 2, 0},       // the limit cut the first step short
      {1000, 698, "lL;", 698, 3, 0},
      {1000, 0, "P", 0, 0, 0},         // no upper-case p
      {1000, 0, std::string("q\r\x1b") + '\0' + "?", 0, 0, 0},
      {1000, 30, "x", 30, 0, 1},
      {1000, 30, "Xl", 30, 0, 1},
      {1000, 0, "h\r", 0, 1, 0},       // ENTER closes help, then nothing
      {1000, 0, "hx", 0, 1, 1},        // x closes help: redraw, then exit
      {1000, 0, "dL", 30, 2, 0},       // L closes the description: redraw, then L
      {1000, 0, "Dh", 0, 1, 0},        // h reopens help, which waits for ever
      {100, 0, "L", -201, 1, 0},       // short history: the upper limit is negative
      {100, 0, "l", -201, 1, 0},
      {100, 0, "L:", 0, 2, 0},
      {100, 0, "l;", 0, 2, 0},
      {100, 0, "Lt", 0, 2, 0},
      {301, 0, "L", 0, 1, 0},          // 302 days: the only view is the newest day
  };
  for (const KeyCase& k : cases) {
    SCOPED_TRACE(testing::Message() << "nod " << k.nod << " hs " << k.hs_before << " keys \""
                                    << (k.keys.size() > 30 ? k.keys.substr(0, 30) + "..." : k.keys)
                                    << "\"");
    Session run(k.nod, k.hs_before);
    EXPECT_EQ(run.type(k.keys), k.status);
    EXPECT_EQ(run.app->view.hs, k.hs_after);
    EXPECT_EQ(run.redraws, k.redraws);
  }
}

TEST(CommandLoop, KeyClosingAnInformationScreenRunsAfterTheRedraw) {
  Session help(1000);
  EXPECT_EQ(help.type("hx"), 1);
  EXPECT_FALSE(help.app->g.open);
  // The screen left behind is the chart (framed), not the help text.
  EXPECT_EQ(help.app->g.screen.at(0, 0), 1);

  Session twice(1000);
  EXPECT_EQ(twice.type("hh"), 0);
  EXPECT_EQ(twice.app->g.screen.at(0, 0), 0);  // the help screen again, waiting
  EXPECT_EQ(twice.redraws, 1);
}

TEST(CommandLoop, InformationScreenTexts) {
  Session run(1000);
  run.app->g.con_col = 36;  // where the accuracy line of the chart leaves the cursor
  run.app->g.con_row = 9;
  EXPECT_EQ(run.type("h"), 0);
  auto want = std::make_unique<Session>(1000);
  display::gotoxy(want->app->g, 3, 11);
  display::cprintf(want->app->g, "L      =  move left  30 trading days (into past)");
  display::gotoxy(want->app->g, 1, 20);
  display::cprintf(want->app->g, "           Press ENTER key to return.");
  EXPECT_TRUE(display::testing::screens_equal(want->app->g.screen, run.app->g.screen, 0, 160, 639, 175));
  EXPECT_TRUE(display::testing::screens_equal(want->app->g.screen, run.app->g.screen, 0, 304, 639, 319));

  // The description names the map's look-ahead.
  Session doc(1000);
  doc.app->model.pmap.flook = 10;
  doc.app->g.con_col = 36;
  doc.app->g.con_row = 9;
  EXPECT_EQ(doc.type("d"), 0);
  auto said = std::make_unique<Session>(1000);
  display::gotoxy(said->app->g, 1, 11);
  display::cprintf(said->app->g, "percent change within the next 10 trading days.");
  display::gotoxy(said->app->g, 1, 17);
  display::cprintf(said->app->g, "of the index within the next 10 days.");
  EXPECT_TRUE(display::testing::screens_equal(said->app->g.screen, doc.app->g.screen, 0, 160, 639, 175));
  EXPECT_TRUE(display::testing::screens_equal(said->app->g.screen, doc.app->g.screen, 0, 256, 639, 271));
}

TEST(CommandLoop, PrintLeavesTheScreenAsItWas) {
  const fs::path dir = fs::temp_directory_path() / ("velmora-print-" + std::to_string(getpid()));
  fs::create_directories(dir);
  Session run(1000);
  shell::redraw(*run.app);
  run.app->printer = (dir / "page.prn").string();
  auto before = std::make_unique<display::Screen>(run.app->g.screen);
  EXPECT_EQ(run.type("p"), 0);
  EXPECT_EQ(run.redraws, 0);
  EXPECT_TRUE(display::testing::screens_equal(*before, run.app->g.screen));
  EXPECT_EQ(fs::file_size(dir / "page.prn"), 154568u);
  fs::remove_all(dir);
}

// A printer that fails: graphics closed first, the line on the text console,
// the reason on stderr, status 3; the keys after p are never taken.
TEST(CommandLoop, PrinterFailureClosesGraphicsAndEndsWithThree) {
  Session run(1000);
  shell::redraw(*run.app);
  run.app->printer = "/dev/full";
  FILE* console = std::tmpfile();
  ASSERT_NE(console, nullptr);
  run.app->g.text_out = console;
  testing::internal::CaptureStderr();
  EXPECT_EQ(run.type("pl"), 3);
  const std::string err = testing::internal::GetCapturedStderr();
  std::rewind(console);
  char text[64] = {};
  const size_t got = std::fread(text, 1, sizeof text - 1, console);
  std::fclose(console);
  EXPECT_FALSE(run.app->g.open);
  EXPECT_EQ(std::string(text, got), "printer opening error\n");
  EXPECT_EQ(err, "velmora: printer /dev/full: write failed: No space left on device\n");
  EXPECT_EQ(run.app->g.keys, std::deque<int>{'l'});
}

// A data folder for u: `n` closes of 1000 and a map of zeros, look-ahead 30.
struct UpdateFolder {
  fs::path dir;
  explicit UpdateFolder(const char* name, int n = 401)
      : dir(fs::temp_directory_path() / (std::string("velmora-") + name + "-" + std::to_string(getpid()))) {
    fs::create_directories(dir);
    write("djia.dat", closes(n));
    engine::PatternMap pmap;
    pmap.map.assign(engine::kCells, 0.0f);
    pmap.flook = 30;
    write("maphc30.map", engine::format_map(pmap));
  }
  ~UpdateFolder() { fs::remove_all(dir); }
  static std::string closes(int n, const char* close = "1000") {
    std::string text;
    for (int d = 0; d < n; ++d) text += std::string(close) + "\r\n";
    return text;
  }
  void write(const char* name, const std::string& text) const {
    base::Error error;
    ASSERT_TRUE(store::replace_file((dir / name).string(), text, &error)) << error.message();
  }
};

TEST(CommandLoop, UpdateWritesTheStreamAndRedraws) {
  UpdateFolder folder("update");
  Session run(400, 0);
  run.app->data_dir = folder.dir.string();
  EXPECT_EQ(run.type("ul"), 0);
  EXPECT_EQ(run.redraws, 2);
  EXPECT_EQ(run.app->view.hs, 1);
  EXPECT_EQ(fs::file_size(folder.dir / "maph30.prd"), 401u * 10u);  // "0.000000\r\n" per day
  EXPECT_TRUE(fs::exists(folder.dir / "maph30.for"));
}

// Another program changed the folder after the start (velmora fetch from
// cron added closes, velmora import put another history there, velmora
// learn a map): u reads the history, the map and the stream afresh under the
// folder's lock, so the stream holds the newer days and never the forecasts
// the window read for another history.
TEST(CommandLoop, UpdateReadsTheFolderAfresh) {
  UpdateFolder folder("reload");
  Session run(400, 0);
  run.app->data_dir = folder.dir.string();
  EXPECT_EQ(run.type("u"), 0);
  EXPECT_EQ(run.app->model.days.nod, 400);

  folder.write("djia.dat", UpdateFolder::closes(450));
  EXPECT_EQ(run.type("u"), 0);
  EXPECT_EQ(run.app->model.days.nod, 449);
  EXPECT_EQ(fs::file_size(folder.dir / "maph30.prd"), 450u * 10u);

  // Another history, and forecasts of days 0..200 in the window from the old one.
  for (int d = 0; d <= 200; ++d) run.app->model.days.pred[d] = 5.0f;
  folder.write("djia.dat", UpdateFolder::closes(300, "2000") + UpdateFolder::closes(200));
  engine::PatternMap learned;
  learned.map.assign(engine::kCells, 0.0f);
  learned.flook = 10;
  folder.write("maphc30.map", engine::format_map(learned));
  testing::internal::CaptureStderr();
  EXPECT_EQ(run.type("u"), 0);
  const std::string said = testing::internal::GetCapturedStderr();
  EXPECT_NE(said.find("maph30.prd was not computed for the history beside it"), std::string::npos) << said;
  EXPECT_EQ(run.app->model.days.pred[0], 0.0f);
  EXPECT_EQ(run.app->model.days.p[0], 2000.0f);
  EXPECT_EQ(run.app->model.pmap.flook, 10);

  // A history that does not read: said so, and the stream file is left alone.
  folder.write("djia.dat", UpdateFolder::closes(460) + "x\r\n");
  testing::internal::CaptureStderr();
  EXPECT_EQ(run.type("u"), 0);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("line 461: \"x\" is not a number (forecast stream not updated)"), std::string::npos) << err;
  EXPECT_EQ(run.app->model.days.nod, 499);
  EXPECT_EQ(fs::file_size(folder.dir / "maph30.prd"), 500u * 10u);
}

// The window follows its folder: closes another program added are shown,
// today's view moves to the newest day, any other keeps its day.
TEST(CommandLoop, FollowsWhatAnotherProgramWrites) {
  UpdateFolder folder("follow", 700);
  Session run(0, 0);
  run.app->data_dir = folder.dir.string();
  ASSERT_EQ(run.type("u"), 0);
  ASSERT_EQ(run.app->model.days.nod, 699);
  EXPECT_FALSE(shell::follow_folder(*run.app));  // nothing changed since

  folder.write("djia.dat", UpdateFolder::closes(703));
  EXPECT_TRUE(shell::follow_folder(*run.app));
  EXPECT_EQ(run.app->model.days.nod, 702);
  EXPECT_EQ(run.app->view.hs, 0);
  EXPECT_EQ(fs::file_size(folder.dir / "maph30.prd"), 703u * 10u);  // closes added by hand: recomputed
  EXPECT_FALSE(shell::follow_folder(*run.app));  // its own write is no news

  run.app->view.hs = 100;  // viewing day 602
  folder.write("djia.dat", UpdateFolder::closes(710));
  {
    store::FolderLock other;  // another program still writing: later
    base::Error error;
    ASSERT_TRUE(other.acquire(folder.dir.string(), 0, &error));
    EXPECT_FALSE(shell::follow_folder(*run.app));
    EXPECT_EQ(run.app->model.days.nod, 702);
  }
  testing::internal::CaptureStderr();
  EXPECT_TRUE(shell::follow_folder(*run.app));
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(run.app->model.days.nod, 709);
  EXPECT_EQ(run.app->view.hs, 107);

  EXPECT_EQ(shell::new_closes_notice(3, "2026-12-11"), "3 new closes, newest 2026-12-11");
  EXPECT_EQ(shell::new_closes_notice(1, "day 700"), "1 new close, newest day 700");
  EXPECT_EQ(shell::new_closes_notice(0, "day 700"), "the data files changed; reloaded");
}

TEST(CommandLoop, UpdateThatCannotWriteKeepsTheOldFileAndGoesOn) {
  // A stream file that leads into a folder that does not exist: no
  // permission bits stop root, this does.
  UpdateFolder folder("nowrite");
  fs::create_symlink("missing/maph30.prd", folder.dir / "maph30.prd");
  Session run(400, 0);
  run.app->data_dir = folder.dir.string();
  run.app->g.keys.clear();
  testing::internal::CaptureStderr();
  EXPECT_EQ(run.type("u"), 0);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("maph30.prd: cannot write: No such file or directory (nothing was changed)\n"), std::string::npos)
      << err;
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
  EXPECT_EQ(run.redraws, 1);
  // The message stands on row 4 of the redrawn chart until the next redraw.
  Session want(400, 0);
  want.app->model = run.app->model;
  shell::redraw(*want.app);
  display::gotoxy(want.app->g, 2, 4);
  display::cprintf(want.app->g, "%s", err.substr(0, err.size() - 1).c_str());
  EXPECT_TRUE(display::testing::screens_equal(want.app->g.screen, run.app->g.screen, 0, 48, 639, 63));
  EXPECT_EQ(run.type("l"), 0);  // and the program goes on
  EXPECT_EQ(run.app->view.hs, 1);
  EXPECT_FALSE(fs::exists(folder.dir / "maph30.for"));
}

TEST(Keys, EscapesAndErrors) {
  std::vector<int> codes;
  base::Error error;
  ASSERT_TRUE(shell::parse_keys("LL", &codes, &error));
  EXPECT_EQ(codes, (std::vector<int>{'L', 'L'}));
  ASSERT_TRUE(shell::parse_keys("h\\r\\e\\0;\\\\\\x41\\xff", &codes, &error));
  EXPECT_EQ(codes, (std::vector<int>{'h', 13, 27, 0, ';', '\\', 0x41, 0xFF}));
  ASSERT_TRUE(shell::parse_keys("", &codes, &error));
  EXPECT_TRUE(codes.empty());
  for (const char* bad : {"\\", "a\\q", "\\x4", "\\xg0", "\\n"}) {
    EXPECT_FALSE(shell::parse_keys(bad, &codes, &error)) << bad;
    EXPECT_EQ(error.file, "--keys");
  }
}

}  // namespace
