// The window's title: its text for every kind of viewed day, and what the
// interactive program hands the back end on the sample data, with its dates,
// with a stale dates file and without one.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <unistd.h>
#include <string>
#include <vector>

#include "display/graphics.h"
#include "shell/app.h"
#include "shell/exit_status.h"

namespace {

namespace fs = std::filesystem;

TEST(WindowTitle, NamesTheViewedDayAndHowFarBackItIs) {
  struct Case {
    std::string date;
    int days_back;
    std::string title;
  };
  const std::vector<Case> cases = {
      {"1989-10-04", 60, "Velmora Trendwarden \u2014 1989-10-04, 60 trading days back"},
      {"1989-12-28", 1, "Velmora Trendwarden \u2014 1989-12-28, 1 trading day back"},
      {"1989-12-29", 0, "Velmora Trendwarden \u2014 1989-12-29, the newest day"},
      {"", 60, "Velmora Trendwarden \u2014 60 trading days back"},
      {"", 0, "Velmora Trendwarden"},
      {"", -2, "Velmora Trendwarden \u2014 2 trading days past the newest day"},
  };
  for (const Case& c : cases) EXPECT_EQ(shell::window_title(c.date, c.days_back), c.title);
}

// The headless back end, keeping the titles it was given.
class TitleBackend : public display::Backend {
 public:
  std::vector<std::string> titles;
  bool open() override { return true; }
  void close() override {}
  void poll(std::deque<int>&) override {}
  void wait_key(std::deque<int>& keys, const display::Screen&) override {
    if (keys.empty()) throw display::NoMoreInput{};
  }
  void offer_frame(const display::Screen&) override {}
  void sleep_ms(int) override {}
  void set_title(const std::string& title) override { titles.push_back(title); }
};

// Runs the program on `folder` with `keys`; the titles it set.
std::vector<std::string> titles_of(const std::string& folder, const std::string& keys) {
  TitleBackend backend;
  auto app = std::make_unique<shell::App>();
  app->g.backend = &backend;
  app->data_dir = folder;
  for (unsigned char k : keys) app->g.keys.push_back(k);
  try {
    shell::startup(*app);
    shell::command_loop(*app);
  } catch (const display::NoMoreInput&) {
  } catch (const shell::EndRun&) {
  }
  return backend.titles;
}

TEST(WindowTitle, FollowsTheViewOnTheSampleAndNeverShowsAStaleDate) {
  const std::string sample = std::string(VELMORA_SOURCE_DIR) + "/data";
  EXPECT_EQ(titles_of(sample, "LLt"),
            (std::vector<std::string>{"Velmora Trendwarden \u2014 1989-12-29, the newest day",
                                      "Velmora Trendwarden \u2014 1989-11-15, 30 trading days back",
                                      "Velmora Trendwarden \u2014 1989-10-04, 60 trading days back",
                                      "Velmora Trendwarden \u2014 1989-12-29, the newest day"}));

  const fs::path folder = fs::temp_directory_path() / ("velmora-title-" + std::to_string(::getpid()));
  fs::create_directories(folder);
  for (const char* name : {"djia.dat", "maphc30.map", "maph30.prd", "djia.dates"}) {
    fs::copy_file(sample + "/" + name, folder / name, fs::copy_options::overwrite_existing);
    fs::permissions(folder / name, fs::perms::owner_write, fs::perm_options::add);
  }
  std::ofstream(folder / "djia.dat", std::ios::app) << "2760.00\n";  // a close added by hand
  testing::internal::CaptureStderr();
  const std::vector<std::string> stale = titles_of(folder.string(), "L");
  const std::string said = testing::internal::GetCapturedStderr();
  EXPECT_EQ(stale, (std::vector<std::string>{"Velmora Trendwarden", "Velmora Trendwarden \u2014 30 trading days back"}));
  EXPECT_EQ(said, (folder / "djia.dates").string() + ": was written for 2528 closes; " +
                      (folder / "djia.dat").string() + " holds 2529; the dates are not used\n");
  // Loaded again in the same run (as after another program changed djia.dat):
  // the same stale file is not named twice.
  testing::internal::CaptureStderr();
  titles_of(folder.string(), "");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");

  fs::remove(folder / "djia.dates");
  testing::internal::CaptureStderr();
  EXPECT_EQ(titles_of(folder.string(), ""), (std::vector<std::string>{"Velmora Trendwarden"}));
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  fs::remove_all(folder);
}

}  // namespace
