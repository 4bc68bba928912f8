// The lines around the colour page's chart: the viewed day with or without a
// date, the data folder's name made printable whatever its bytes, and the
// printing time.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>

#include "shell/printing.h"

namespace {

TEST(PageCaption, NamesTheDayHowFarBackAndTheFolder) {
  struct Case {
    std::string date;
    int day, days_back;
    std::string dir, caption;
  };
  const Case cases[] = {
      {"1989-10-04", 2467, 60, "/no/such/dow",
       "Velmora Trendwarden \u2014 1989-10-04 \u2014 60 trading days back \u2014 data folder: dow"},
      {"", 2526, 1, "/no/such/dow/",
       "Velmora Trendwarden \u2014 day 2526 \u2014 1 trading day back \u2014 data folder: dow"},
      {"", 2527, 0, "/", "Velmora Trendwarden \u2014 day 2527 \u2014 the newest day \u2014 data folder: /"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(shell::page_caption(c.date, c.day, c.days_back, c.dir), c.caption) << c.dir;
  }
  // The chart's accuracy with its yardsticks, in the window's words.
  EXPECT_EQ(shell::page_caption("1989-12-29", 2527, 0, "/no/such/dow", "accuracy 86 % (no change 80 %, drift 84 %)"),
            "Velmora Trendwarden \u2014 1989-12-29 \u2014 the newest day \u2014 accuracy 86 % (no change 80 %, drift "
            "84 %) \u2014 data folder: dow");
}

TEST(PageCaption, FolderNamesArePrintableUtf8) {
  const std::string kPrefix = "Velmora Trendwarden \u2014 day 1 \u2014 the newest day \u2014 data folder: ";
  const std::string kBad = "\xEF\xBF\xBD";  // U+FFFD
  const struct {
    std::string name, shown;
  } cases[] = {
      {"Börse", "Börse"},                          // UTF-8 stays
      {"dow\xff", "dow" + kBad},                   // a stray byte
      {"a\tb\x7f", "a" + kBad + "b" + kBad},       // control characters
      {"\xC3", kBad},                              // a sequence cut short
      {"\xC0\xAF", kBad + kBad},                   // an overlong slash
      {"\xED\xA0\x80x", kBad + kBad + kBad + "x"}, // a surrogate half
      {"\xC3" "A", kBad + "A"},                     // a lead byte without its follower
      {"\xF0\x9F\x93\x88", "\xF0\x9F\x93\x88"},    // four bytes (a chart emoji)
  };
  for (const auto& c : cases) {
    EXPECT_EQ(shell::page_caption("", 1, 0, "/no/such/" + c.name), kPrefix + c.shown) << c.name;
  }
}

TEST(PageCaption, FooterIsThePrintingTime) {
  const char* old = std::getenv("TZ");
  const std::string saved = old != nullptr ? old : "";
  ::setenv("TZ", "UTC", 1);
  ::tzset();
  EXPECT_EQ(shell::page_footer(1765578060), "Printed 2025-12-12 22:21");
  if (old != nullptr) ::setenv("TZ", saved.c_str(), 1); else ::unsetenv("TZ");
  ::tzset();
}

}  // namespace
