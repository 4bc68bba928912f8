// The window's title: its text for every kind of viewed day, and what the
// interactive program hands the back end on the sample data, with its dates,
// with a stale dates file and without one.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <unistd.h>
#include <string>
#include <utility>
#include <vector>

#include "display/graphics.h"
#include "engine/dates.h"
#include "shell/app.h"
#include "shell/exit_status.h"
#include "store/fetch_log.h"
#include "tests/temp_folder.h"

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
  // The accuracy with its yardsticks, on the newest day only.
  const std::string judged = "accuracy 86 % (no change 80 %, drift 84 %)";
  EXPECT_EQ(shell::window_title("1989-12-29", 0, judged),
            "Velmora Trendwarden \u2014 1989-12-29, the newest day \u2014 " + judged);
  EXPECT_EQ(shell::window_title("", 0, judged), "Velmora Trendwarden \u2014 the newest day \u2014 " + judged);
  EXPECT_EQ(shell::window_title("1989-10-04", 60, judged), "Velmora Trendwarden \u2014 1989-10-04, 60 trading days back");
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
  std::vector<std::pair<std::string, int>> notices;
  void show_notice(const std::string& title, int duration_ms) override { notices.emplace_back(title, duration_ms); }
};

// Runs the program on `folder` with `keys`; the titles it set (and, given
// `notices`, the notices it showed).
std::vector<std::string> titles_of(const std::string& folder, const std::string& keys,
                                   std::vector<std::pair<std::string, int>>* notices = nullptr) {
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
  if (notices) *notices = backend.notices;
  return backend.titles;
}

// What `velmora update` says of the sample: 86 %, a forecast of 0 80 %, drift 84 %.
const std::string kSampleAccuracy = "accuracy 86 % (no change 80 %, drift 84 %)";

TEST(WindowTitle, FollowsTheViewOnTheSampleAndNeverShowsAStaleDate) {
  const std::string sample = std::string(VELMORA_SOURCE_DIR) + "/data";
  EXPECT_EQ(titles_of(sample, "LLt"),
            (std::vector<std::string>{"Velmora Trendwarden \u2014 1989-12-29, the newest day \u2014 " + kSampleAccuracy,
                                      "Velmora Trendwarden \u2014 1989-11-15, 30 trading days back",
                                      "Velmora Trendwarden \u2014 1989-10-04, 60 trading days back",
                                      "Velmora Trendwarden \u2014 1989-12-29, the newest day \u2014 " + kSampleAccuracy}));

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
  EXPECT_EQ(stale, (std::vector<std::string>{"Velmora Trendwarden \u2014 the newest day \u2014 " + kSampleAccuracy,
                                             "Velmora Trendwarden \u2014 30 trading days back"}));
  EXPECT_EQ(said, (folder / "djia.dates").string() + ": was written for 2528 closes; " +
                      (folder / "djia.dat").string() + " holds 2529; the dates are not used\n");
  // Loaded again in the same run (as after another program changed djia.dat):
  // the same stale file is not named twice.
  testing::internal::CaptureStderr();
  titles_of(folder.string(), "");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");

  fs::remove(folder / "djia.dates");
  testing::internal::CaptureStderr();
  EXPECT_EQ(titles_of(folder.string(), ""),
            (std::vector<std::string>{"Velmora Trendwarden \u2014 the newest day \u2014 " + kSampleAccuracy}));
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  fs::remove_all(folder);
}

// A history too short to fill the chart says so, on stderr and in the title, instead of an accuracy.
TEST(WindowTitle, AShortHistorySaysHowManyClosesTheChartNeeds) {
  const std::string sample = std::string(VELMORA_SOURCE_DIR) + "/data";
  const fs::path folder = fs::temp_directory_path() / ("velmora-short-" + std::to_string(::getpid()));
  fs::create_directories(folder);
  for (const char* name : {"maphc30.map", "maph30.prd"}) {
    fs::copy_file(sample + "/" + name, folder / name, fs::copy_options::overwrite_existing);
    fs::permissions(folder / name, fs::perms::owner_write, fs::perm_options::add);
  }
  const std::string history = (folder / "djia.dat").string();
  const struct {
    int closes;
    std::string title, said;
  } cases[] = {
      {300, "Velmora Trendwarden \u2014 the newest day \u2014 djia.dat holds 300 closes; the chart needs 301", ""},
      {1, "Velmora Trendwarden \u2014 the newest day \u2014 djia.dat holds 1 close; the chart needs 301", ""},
      {0, "Velmora Trendwarden \u2014 the newest day \u2014 djia.dat holds 0 closes; the chart needs 301",
       history + ": no close in the file; it is taken as one day whose close is 0\n"},
  };
  for (const auto& c : cases) {
    std::ofstream out(history, std::ios::trunc);
    for (int i = 0; i < c.closes; ++i) out << "2000.00\n";
    out.close();
    testing::internal::CaptureStderr();
    EXPECT_EQ(titles_of(folder.string(), ""), std::vector<std::string>{c.title});
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              c.said + "velmora: " + history + " holds " + c.title.substr(c.title.find("holds ") + 6) +
                  " to fill its width (the viewed day and the 300 before it): add older closes with "
                  "`velmora import` or `velmora fetch --replace`\n");
  }
  // u says the same in its notice, not an accuracy.
  std::vector<std::pair<std::string, int>> notices;
  testing::internal::CaptureStderr();
  titles_of(folder.string(), "u", &notices);
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(notices, (std::vector<std::pair<std::string, int>>{
                         {"Velmora Trendwarden \u2014 forecasts updated; djia.dat holds 0 closes; the chart needs 301",
                          shell::kNotice_ms}}));
  fs::remove(folder / "maph30.for");  // the stream as before u, for the next case
  fs::copy_file(sample + "/maph30.prd", folder / "maph30.prd", fs::copy_options::overwrite_existing);
  // 301 fill it: the newest day's accuracy, and nothing said; u's notice
  // gives the accuracy in the same words.
  std::ofstream out(history, std::ios::trunc);
  for (int i = 0; i < 301; ++i) out << "2000.00\n";
  out.close();
  testing::internal::CaptureStderr();
  const std::vector<std::string> full = titles_of(folder.string(), "u", &notices);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  ASSERT_EQ(full.size(), 2u);
  const std::string judged = full[0].substr(full[0].find("accuracy "));
  EXPECT_EQ(full[0], "Velmora Trendwarden \u2014 the newest day \u2014 " + judged);
  EXPECT_NE(judged.find(" (no change "), std::string::npos) << judged;
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_EQ(notices[0].first, "Velmora Trendwarden \u2014 forecasts updated, last 400 days " + judged);
  fs::remove_all(folder);
}

// p to a printer of today that fails says why in the title for ten seconds
// and on stderr, and the chart stays.
TEST(WindowTitle, APrintThatFailsSaysWhyAndTheChartStays) {
  TitleBackend backend;
  auto app = std::make_unique<shell::App>();
  app->g.backend = &backend;
  app->model.days.nod = 400;
  for (int d = 0; d <= 400; ++d) app->model.days.p[d] = 1000.0f;
  app->model.pmap.flook = 30;
  chart::opengraph(app->g);
  app->printer = "pdf:";
  testing::internal::CaptureStderr();
  const int status = shell::run_to_end([&app] { shell::do_command(*app, 'p'); });
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "velmora: printer pdf:: no file named after pdf:\n");
  EXPECT_EQ(status, 0);
  EXPECT_TRUE(app->g.open);
  EXPECT_EQ(backend.notices, (std::vector<std::pair<std::string, int>>{
                                 {"Velmora Trendwarden \u2014 not printed: no file named after pdf:", 10000}}));
}

TEST(WindowTitle, NamesTheDayUnderThePointerOnlyOverTheChart) {
  auto app = std::make_unique<shell::App>();
  app->model.days.nod = 400;
  for (int d = 0; d <= 400; ++d) {
    app->model.days.p[d] = 1000.0f + static_cast<float>(d);
    app->model.days.pred[d] = d == 395 ? -1.5f : 0.25f;
  }
  app->model.days.p[380] = 0.0f;
  struct Case {
    int hs, x, y;
    std::string title;
  };
  const std::vector<Case> cases = {
      {0, 610, 200, "Velmora Trendwarden \u2014 day 400: close 1400.00, forecast +0.25%"},
      {0, 611, 450, "Velmora Trendwarden \u2014 day 400: close 1400.00, forecast +0.25%"},
      {0, 600, 30, "Velmora Trendwarden \u2014 day 395: close 1395.00, forecast -1.50%"},
      {15, 610, 300, "Velmora Trendwarden \u2014 day 385: close 1385.00, forecast +0.25%"},
      {0, 570, 300, "Velmora Trendwarden \u2014 day 380: no close, forecast +0.25%"},
      {99, 10, 300, "Velmora Trendwarden \u2014 day 1: close 1001.00, forecast +0.25%"},
      {101, 10, 300, ""},   // before day 0
      {-3, 610, 300, ""},   // past the newest day
      {0, 612, 300, ""},    // right of the chart
      {0, 9, 300, ""},      // left of it
      {0, 300, 29, ""},     // the readout line above it
      {0, 300, 451, ""},    // the key hints below it
  };
  for (const Case& c : cases) {
    app->view.hs = static_cast<int16_t>(c.hs);
    EXPECT_EQ(shell::pointer_title(*app, c.x, c.y), c.title) << c.hs << " " << c.x << "," << c.y;
  }
  app->dates.assign(401, engine::days_from_civil(1989, 12, 29));
  app->view.hs = 0;
  EXPECT_EQ(shell::pointer_title(*app, 610, 200), "Velmora Trendwarden \u2014 1989-12-29: close 1400.00, forecast +0.25%");

  // A drag moves the chart with the pointer, one day for two pixels, as l (right) and ; keys.
  shell::ChartPointer pointer(*app);
  EXPECT_EQ(pointer.drag_steps(300, 300, 321), 10);
  EXPECT_EQ(pointer.drag_steps(300, 300, 295), -2);
  EXPECT_EQ(pointer.drag_steps(300, 10, 400), 0) << "a drag that began off the chart";
  std::deque<int> keys;
  pointer.push_steps(keys, 2);
  pointer.push_steps(keys, -1);
  EXPECT_EQ(keys, (std::deque<int>{'l', 'l', ';'}));
}

TEST(WindowTitle, SaysWhereThePageWent) {
  const struct {
    const char* dest;
    const char* notice;
  } cases[] = {
      {"PRN", "printed to PRN"},
      {"/home/u/.local/share/velmora/PRN", "printed to /home/u/.local/share/velmora/PRN"},
      {"pdf:chart.pdf", "printed to chart.pdf"},
      {"cups", "sent to the default CUPS printer"},
      {"cups:office", "sent to the CUPS printer office"},
      {"|lpr -l", "printed through lpr -l"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(shell::printed_notice(c.dest), std::string("Velmora Trendwarden \u2014 ") + c.notice) << c.dest;
}

// A window that opens while the folder's last fetch failed says so in its
// title for a while: since the first failure after the last success, why the
// newest failed. A headless run, a last fetch that succeeded and a folder
// without a record say nothing.
TEST(WindowTitle, AFailingFetchIsSaidWhenTheWindowOpens) {
  velmora_testing::TempFolder folder;
  const std::string sample = std::string(VELMORA_SOURCE_DIR) + "/data";
  for (const char* name : {"djia.dat", "maphc30.map", "maph30.prd", "djia.dates"}) {
    fs::copy_file(sample + "/" + name, folder.file(name));
  }
  const std::string failing =
      "2026-12-08T04:10:02Z 4 https://example.org/x.csv: answered with HTTP status 503\n"
      "2026-12-09T04:10:02Z 0 added 1 close, 2026-12-08 to 2026-12-08; newest close 48,123.45\n"
      "not a record\n"
      "2026-12-10T04:10:07Z 4 https://example.org/x.csv: answered with HTTP status 503\n"
      "2026-12-11T04:10:05Z 2 https://example.org/x.csv: answered with HTTP status 404: \"Not found\"\n";
  const std::string notice =
      "Velmora Trendwarden \u2014 the nightly fetch has failed since 2026-12-10: https://example.org/x.csv: answered "
      "with HTTP status 404: \"Not found\"";
  const struct {
    const char* what;
    std::string log;
    bool window;
    std::vector<std::pair<std::string, int>> notices;
  } cases[] = {
      {"failing", failing, true, {{notice, shell::kFetchFailure_ms}}},
      {"headless", failing, false, {}},
      {"succeeded last", failing + "2026-12-12T04:10:02Z 0 nothing new after 2026-12-11\n", true, {}},
      {"no record", "", true, {}},
  };
  for (const auto& c : cases) {
    std::ofstream(folder.file("fetch.log"), std::ios::trunc) << c.log;
    TitleBackend backend;
    auto app = std::make_unique<shell::App>();
    app->g.backend = &backend;
    app->data_dir = folder.path();
    app->follow_folder = c.window;
    shell::run_to_end([&app] { shell::startup(*app); });
    EXPECT_EQ(backend.notices, c.notices) << c.what;
  }
}

}  // namespace
