// What the user sees while files load and while the stream update runs: the
// banner with its progress readout, and the update's percent readout over
// the chart, caught in the frames the program offers to the screen.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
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

// The headless back end, keeping a copy of every frame offered during work.
class RecordingBackend : public display::Backend {
 public:
  bool open() override { return inner_->open(); }
  void close() override { inner_->close(); }
  void poll(std::deque<int>& keys) override { inner_->poll(keys); }
  void wait_key(std::deque<int>& keys, const display::Screen& s) override { inner_->wait_key(keys, s); }
  void offer_frame(const display::Screen& screen) override {
    frames.push_back(std::make_unique<display::Screen>(screen));
  }
  void sleep_ms(int ms) override { inner_->sleep_ms(ms); }
  std::vector<std::unique_ptr<display::Screen>> frames;

 private:
  std::unique_ptr<display::Backend> inner_ = display::make_headless_backend();
};

// A device showing `text` written as console text at (col, row) on black.
std::unique_ptr<display::Graphics> console_text(display::Backend& backend, int col, int row,
                                                const char* text) {
  auto g = std::make_unique<display::Graphics>();
  g->backend = &backend;
  display::initgraph(*g, nullptr, nullptr, "");
  display::gotoxy(*g, col, row);
  display::cprintf(*g, "%s", text);
  return g;
}

TEST(Readout, BannerWithTheMapProgressThenTheErrorClosesGraphics) {
  const fs::path dir = fs::temp_directory_path() / ("velmora-banner-" + std::to_string(getpid()));
  fs::create_directories(dir);
  {
    std::ofstream history(dir / "djia.dat");
    for (int d = 0; d < 500; ++d) history << 1000 + d << "\n";
    // A zero run at cell 0 (0 %) and one at cell 2000 (10 %), then a bad value.
    std::ofstream(dir / "maphc30.map") << "0\n2000\n0\n5\nbad\n";
  }
  RecordingBackend backend;
  auto app = std::make_unique<shell::App>();
  app->g.backend = &backend;
  app->data_dir = dir.string();
  testing::internal::CaptureStderr();
  int status = -1;
  status = shell::run_to_end([&app] { shell::startup(*app); });
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(status, 2);
  EXPECT_FALSE(app->g.open);
  EXPECT_NE(err.find("maphc30.map: line 5"), std::string::npos) << err;

  // The whole screen: the frame, the banner as its table gives it, the last readout.
  RecordingBackend other;
  auto want = console_text(other, 1, 1, "");
  chart::mk_box(*want);
  const struct {
    int color, size, x, y;
    const char* text;
  } banner[] = {
      {14, 2, 250, 32, "VELMORA"},
      {14, 2, 186, 60, "TRENDWARDEN"},
      {7, 1, 280, 85, "Ver. 1.1"},
      {7, 1, 185, 120, "Please wait while system loads..."},
      {5, 1, 200, 330, "This software is distributed by:"},
      {1, 1, 230, 356, shell::kDistributor[0]},
      {1, 1, 230, 372, shell::kDistributor[1]},
      {1, 1, 230, 388, shell::kDistributor[2]},
  };
  for (const auto& t : banner) {
    display::setcolor(*want, t.color);
    display::settextstyle(*want, 0, 0, t.size);
    display::outtextxy(*want, t.x, t.y, t.text);
  }
  display::gotoxy(*want, 24, 11);
  display::cprintf(*want, "10 percent complete reading files.");
  EXPECT_TRUE(display::testing::screens_equal(want->screen, app->g.screen, 0, 0, 639, 479));
  fs::remove_all(dir);
}

TEST(Readout, UpdatePercentOverTheOldChart) {
  const fs::path dir = fs::temp_directory_path() / ("velmora-readout-" + std::to_string(getpid()));
  fs::create_directories(dir);
  RecordingBackend backend;
  auto app = std::make_unique<shell::App>();
  app->g.backend = &backend;
  app->data_dir = dir.string();
  app->model.days.nod = 400;
  for (int d = 0; d <= 400; ++d) app->model.days.p[d] = 1000.0f + static_cast<float>(d);
  ASSERT_TRUE(engine::reserve_map(app->model.pmap));
  engine::init_map(app->model.pmap);
  // The same closes and map in the folder, which the update reads afresh.
  std::string history;
  for (int d = 0; d <= 400; ++d) history += std::to_string(1000 + d) + "\n";
  base::Error error;
  ASSERT_TRUE(store::replace_file((dir / "djia.dat").string(), history, &error));
  ASSERT_TRUE(store::replace_file((dir / "maphc30.map").string(), engine::format_map(app->model.pmap), &error));
  chart::opengraph(app->g);
  shell::redraw(*app);
  backend.frames.clear();
  shell::stream_update(*app);
  // Frames: the title, then one per day 201..400, then the redraw's texts.
  ASSERT_GE(backend.frames.size(), 201u);
  RecordingBackend other;
  auto first = console_text(other, 2, 3, "UPDATING...Percent done =");
  display::gotoxy(*first, 29, 3);
  display::cprintf(*first, "%3.0f\n", 201.0 / 400.0 * 100.0);
  EXPECT_TRUE(display::testing::screens_equal(first->screen, *backend.frames[1], 8, 32, 8 * 31 - 1, 47));
  display::gotoxy(*first, 29, 3);
  display::cprintf(*first, "100\n");
  EXPECT_TRUE(display::testing::screens_equal(first->screen, *backend.frames[200], 8, 32, 8 * 31 - 1, 47));
  // Over the old chart: its frame still stands while the update runs.
  EXPECT_EQ(backend.frames[200]->at(0, 0), 1);
  fs::remove_all(dir);
}

}  // namespace
