// The dates file: calendar arithmetic, a written file read back, and every
// way a dates file can stop belonging to the closes beside it.
#include "store/data_files.h"
#include "engine/dates.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/history.h"

namespace {

// Parses the closes text into day arrays, naming it djia.dat. A refused parse marks the test
// failed but does not stop it, and the parser's message is shown beside the failure.
engine::DayArrays history_of(const std::string& text) {
  engine::DayArrays days;
  base::Error error;
  EXPECT_TRUE(engine::parse_history(text, "djia.dat", days, &error)) << error.message();
  return days;
}

TEST(Dates, CountsCalendarDaysBothWays) {
  // Each date must parse to a day number and format back to the same text. The list covers the
  // leap day 2000-02-29 and the first and last four-digit years.
  for (const char* date : {"1970-01-01", "1980-01-02", "2000-02-29", "2024-12-31", "0001-01-01", "9999-12-31"}) {
    int day = 0;
    ASSERT_TRUE(engine::parse_iso_date(date, day)) << date;
    EXPECT_EQ(engine::iso_date(day), date);
  }
  // Day starts at -1 so the check proves the parse wrote it. Day 1 being 1970-01-02 puts day 0 at
  // 1970-01-01.
  int day = -1;
  EXPECT_TRUE(engine::parse_iso_date("1970-01-02", day));
  EXPECT_EQ(day, 1);
  // The rejected dates are: 1900-02-29 (1900 is not a leap year), month 13, a one-digit month, a
  // trailing blank, a two-digit year, April 31 and the empty text.
  for (const char* bad : {"1900-02-29", "2024-13-01", "2024-1-01", "2024-01-01 ", "24-01-01", "2024-04-31", ""}) {
    EXPECT_FALSE(engine::parse_iso_date(bad, day)) << bad;
  }
  // The extension is replaced by .dates, or .dates is appended when the name has none.
  EXPECT_EQ(engine::dates_path_for("data/djia.dat"), "data/djia.dates");
  EXPECT_EQ(engine::dates_path_for("prices"), "prices.dates");
}

TEST(Dates, AFileWrittenForTheClosesReadsBack) {
  const engine::DayArrays days = history_of("824.57\r\n820.31\r\n2753.20\r\n");
  // 3653 is 1980-01-02: 3650 days plus the leap days of 1972 and 1976 reach 1980-01-01 at 3652.
  // The jump to 10000 shows that dates need only increase, not be consecutive.
  const std::vector<int> dates = {3653, 3654, 10000};
  const std::string text = engine::format_dates(dates, days, "2753.20");
  // Each date line is ten characters plus CR LF, so 24 characters hold exactly the first two
  // lines.
  EXPECT_EQ(text.substr(0, 24), "1980-01-02\r\n1980-01-03\r\n");
  EXPECT_NE(text.find("\r\n# 3 closes, last close 2753.20, check "), std::string::npos);
  const engine::HistoryDates read = engine::parse_dates(text, "djia.dates", days, "djia.dat");
  ASSERT_TRUE(read.known()) << read.reason.message();
  EXPECT_EQ(read.days, dates);
  // LF line ends (an editor's) read the same.
  std::string lf = text;
  // Removes every CR, leaving LF line ends only.
  for (size_t at; (at = lf.find('\r')) != std::string::npos;) lf.erase(at, 1);
  EXPECT_TRUE(engine::parse_dates(lf, "djia.dates", days, "djia.dat").known());
  // What editors and old tools leave around a text file is read as the data files read it.
  for (const std::string& variant : {"\xEF\xBB\xBF" + text, text + "\x1A", text + "  \r\n\r\n", text + "\r\n\x1A"}) {
    const engine::HistoryDates again = engine::parse_dates(variant, "djia.dates", days, "djia.dat");
    ASSERT_TRUE(again.known()) << again.reason.message();
    EXPECT_EQ(again.days, dates);
  }
}

TEST(Dates, AStaleOrDamagedFileIsNeverUsed) {
  const std::string closes = "824.57\r\n820.31\r\n2753.20\r\n";
  const engine::DayArrays days = history_of(closes);
  const std::string good = engine::format_dates({3653, 3654, 3655}, days, "2753.20");
  // The record line runs from the first '#' to the end; the cases reuse it to build damaged files.
  const std::string record = good.substr(good.find('#'));
  struct Case {
    const char* name;
    std::string history;  // the closes beside it
    std::string dates;
    std::string message;
  };
  // A changed count or last close is named in the message. A changed middle close, a shifted
  // history or a replaced check value is caught only as "other closes".
  const std::vector<Case> cases = {
      {"a close added", closes + "2760\r\n", good,
       "djia.dates: was written for 3 closes; djia.dat holds 4"},
      {"the last close changed", "824.57\r\n820.31\r\n2753.21\r\n", good,
       "djia.dates: was written for a last close of 2753.20; djia.dat ends with 2753.21"},
      {"a middle close changed", "824.57\r\n820.32\r\n2753.20\r\n", good,
       "djia.dates: was written for other closes than djia.dat holds"},
      {"first close dropped, one added", "820.31\r\n2753.20\r\n2753.20\r\n", good,
       "djia.dates: was written for other closes than djia.dat holds"},
      {"cut short", closes, good.substr(0, good.find('#')), "djia.dates: has no record line of the closes it was written for"},
      {"a date missing", closes, "1980-01-02\r\n1980-01-04\r\n" + record,
       "djia.dates: holds 2 dates but was written for 3 closes"},
      {"dates out of order", closes, "1980-01-02\r\n1980-01-04\r\n1980-01-03\r\n" + record,
       "djia.dates: line 3: \"1980-01-03\" is not after the date before it"},
      {"not a date", closes, "1980-01-02\r\n1980-01-03\r\n01/04/1980\r\n" + record,
       "djia.dates: line 3: \"01/04/1980\" is not a date (YYYY-MM-DD)"},
      {"lines after the record", closes, good + "1980-01-07\r\n",
       "djia.dates: line 5: \"1980-01-07\" follows the record line"},
      {"a broken record", closes, "1980-01-02\r\n1980-01-03\r\n1980-01-04\r\n# 3 closes\r\n",
       "djia.dates: line 4: \"# 3 closes\" is not a record line (# N closes, last close X, check C)"},
      {"the wrong check", closes,
       good.substr(0, good.rfind("check ") + 6) + "0000000000000000\r\n",
       "djia.dates: was written for other closes than djia.dat holds"},
  };
  for (const Case& c : cases) {
    // The history is parsed again for each case, so the dates are judged against that case's
    // closes.
    const engine::HistoryDates read = engine::parse_dates(c.dates, "djia.dates", history_of(c.history), "djia.dat");
    EXPECT_FALSE(read.known()) << c.name;
    // Present but not known: the file was found but must not be used, unlike the missing file
    // below, which is not present at all.
    EXPECT_TRUE(read.present) << c.name;
    EXPECT_EQ(read.reason.message(), c.message) << c.name;
  }
}

TEST(Dates, TheBundledSampleHasItsDates) {
  const std::string folder = std::string(VELMORA_SOURCE_DIR) + "/data/";
  engine::DayArrays days;
  base::Error error;
  ASSERT_TRUE(store::load_history(folder + "djia.dat", days, &error)) << error.message();
  const engine::HistoryDates dates = store::load_dates(folder + "djia.dates", "djia.dates", days, "djia.dat");
  ASSERT_TRUE(dates.known()) << dates.reason.message();
  // 2528 dates put the last at index 2527, so 2527 - 60 is the date 60 closes before the last.
  ASSERT_EQ(dates.days.size(), 2528u);
  EXPECT_EQ(engine::iso_date(dates.days.front()), "1980-01-02");
  EXPECT_EQ(engine::iso_date(dates.days.back()), "1989-12-29");
  EXPECT_EQ(engine::iso_date(dates.days[2527 - 60]), "1989-10-04");

  const engine::HistoryDates none = store::load_dates(folder + "no.dates", "no.dates", days, "djia.dat");
  EXPECT_FALSE(none.present);
  EXPECT_FALSE(none.known());
}

}  // namespace
