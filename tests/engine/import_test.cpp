// The price-file importer on small CSV texts: one fixture per source layout,
// column choice, the order of day and month, repeated days, the 6000-close
// limit, every error with its line and text, and appending to a history.
#include "engine/import.h"
#include "engine/merge.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/dates.h"
#include "engine/history.h"

namespace {

using engine::DayOrder;
using engine::ImportOptions;

// The importer's answer as one value.
struct Parsed {
  engine::ImportedCloses closes;
  bool ok = false;
  base::Error error;
};

Parsed parse_price_csv(const std::string& csv, const ImportOptions& options) {
  Parsed p;
  // The qualified name reaches the engine function. This wrapper of the same name only gathers its
  // out-parameters and its success into one value for the checks.
  p.ok = engine::parse_price_csv(csv, options, &p.closes, &p.error);
  return p;
}

// The parts of AppendedHistory that the checks compare, with the call's success and error beside
// them.
struct Appended {
  std::vector<std::string> closes;
  std::vector<int> dates;
  int added = 0;
  bool ok = false;
  base::Error error;
};

Appended append_closes(const std::vector<std::string>& texts, const engine::DayArrays& days,
                       const std::vector<int>& dates, const engine::ImportedCloses& imported,
                       const std::string& history = "djia.dat") {
  Appended a;
  engine::AppendedHistory h;
  // history is only the name used in messages. The expected texts name the default unless a case
  // passes a name of its own.
  a.ok = engine::append_closes(texts, days, dates, imported, history, &h, &a.error);
  a.closes = h.closes;
  a.dates = h.dates;
  a.added = h.added;
  return a;
}

std::vector<std::string> closes_of(const std::string& csv, const ImportOptions& options = {}) {
  const Parsed result = parse_price_csv(csv, options);
  // A failed parse is reported here with its message. The caller's comparison still runs on
  // whatever closes were returned.
  EXPECT_TRUE(result.ok) << result.error.message();
  return result.closes.closes;
}

std::vector<std::string> iso(const std::vector<int>& dates) {
  std::vector<std::string> out;
  // Day numbers become ISO text, so a failing comparison prints readable dates.
  for (int d : dates) out.push_back(engine::iso_date(d));
  return out;
}

struct Layout {
  const char* source;
  std::string csv;
  std::vector<std::string> closes;  // oldest first
  std::vector<std::string> dates;
  // Rows whose close is missing (null, empty or a lone dot) are counted here and left out. Wholly
  // empty trailing rows are not counted.
  int skipped;
  ImportOptions options = {};
};

TEST(Import, ReadsEachSourceLayoutAsItComes) {
  const std::vector<std::string> two = {"2024-03-14", "2024-03-15"};
  const std::vector<std::string> three = {"2024-03-13", "2024-03-14", "2024-03-15"};
  // Files come newest first or oldest first, and these all come back oldest first. Currency signs,
  // quotes and thousands separators are dropped from the close text, and a decimal comma becomes a
  // point, but the digits stay as written, so 173.00 keeps its zeros. A day above 12 in one row
  // makes the whole file day first: 15/03 settles that 04/03 is day 4 of month 3. After a sep=
  // line, only the named separator splits fields, so semicolons inside tab-separated fields are
  // data.
  const std::vector<Layout> layouts = {
      {"Yahoo Finance",
       "Date,Open,High,Low,Close,Adj Close,Volume\n"
       "2024-03-13,38900.1,39000.2,38800.3,39043.32,39043.32,330190000\n"
       "2024-03-14,null,null,null,null,null,null\n"
       "2024-03-15,38800.0,38900.0,38700.0,38714.77,38714.77,480350000\n",
       {"39043.32", "38714.77"}, {"2024-03-13", "2024-03-15"}, 1},
      {"Stooq",
       "Date,Open,High,Low,Close,Volume\n"
       "2024-03-14,39000,39100,38800,38905.66,301234567\n"
       "2024-03-15,38900,38950,38700,38714.77,481234567\n",
       {"38905.66", "38714.77"}, two, 0},
      {"Nasdaq.com",
       "Date,Close/Last,Volume,Open,High,Low\n"
       "03/15/2024,$172.62,N/A,$171.17,$172.62,$170.29\n"
       "03/14/2024,$173.00,N/A,$172.91,$174.31,$172.05\n"
       "03/13/2024,$171.13,N/A,$172.77,$173.19,$170.76\n",
       {"171.13", "173.00", "172.62"}, three, 0},
      {"FRED",
       "observation_date,DJIA\n2024-03-13,39043.32\n2024-03-14,\n2024-03-15,38714.77\n",
       {"39043.32", "38714.77"}, {"2024-03-13", "2024-03-15"}, 1},
      {"FRED, older file",
       "DATE,DJIA\n2024-03-13,39043.32\n2024-03-14,.\n2024-03-15,38714.77\n",
       {"39043.32", "38714.77"}, {"2024-03-13", "2024-03-15"}, 1},
      {"MarketWatch",
       "Date,Open,High,Low,Close,Volume\n"
       "03/15/2024,\"38,803.07\",\"38,901.22\",\"38,681.34\",\"38,714.77\",\"480,350,000\"\n"
       "03/14/2024,\"39,066.31\",\"39,139.26\",\"38,781.49\",\"38,905.66\",\"301,234,567\"\n",
       {"38905.66", "38714.77"}, two, 0},
      {"Investing.com",
       "\"Date\",\"Price\",\"Open\",\"High\",\"Low\",\"Vol.\",\"Change %\"\n"
       "\"03/15/2024\",\"38,714.77\",\"38,803.07\",\"38,901.22\",\"38,681.34\",\"480.35M\",\"-0.49%\"\n"
       "\"03/14/2024\",\"38,905.66\",\"39,066.31\",\"39,139.26\",\"38,781.49\",\"395.86M\",\"2.31%\"\n",
       {"38905.66", "38714.77"}, two, 0},
      {"Investing.com, day first",
       "\"Date\",\"Price\",\"Open\",\"High\",\"Low\",\"Vol.\",\"Change %\"\n"
       "\"15/03/2024\",\"38,714.77\",\"38,803.07\",\"38,901.22\",\"38,681.34\",\"480.35M\",\"-0.49%\"\n"
       "\"04/03/2024\",\"38,905.66\",\"39,066.31\",\"39,139.26\",\"38,781.49\",\"395.86M\",\"2.31%\"\n",
       {"38905.66", "38714.77"}, {"2024-03-04", "2024-03-15"}, 0},
      {"Investing.com, older file",
       "\"Date\",\"Price\",\"Open\",\"High\",\"Low\",\"Vol.\",\"Change %\"\n"
       "\"Jan 19, 2018\",\"26,071.72\",\"26,025.07\",\"26,071.72\",\"25,942.83\",\"-\",\"0.21%\"\n"
       "\"Jan 18, 2018\",\"26,017.81\",\"26,149.55\",\"26,153.42\",\"25,947.32\",\"-\",\"-0.04%\"\n",
       {"26017.81", "26071.72"}, {"2018-01-18", "2018-01-19"}, 0},
      {"Google Sheets",
       "Date,Close\n3/14/2024 16:00:00,38905.66\n3/15/2024 16:00:00,38714.77\n",
       {"38905.66", "38714.77"}, two, 0},
      {"European spreadsheet",
       "Date;Close\n14.03.2024;38905,66\n15.03.2024;\"38.714,77\"\n",
       {"38905.66", "38714.77"}, two, 0},
      {"BOM, CR LF, trailing empty rows",
       "\xEF\xBB\xBF" "Date,Close\r\n2024-03-14,38905.66\r\n2024-03-15,38714.77\r\n,\r\n,,\r\n\r\n",
       {"38905.66", "38714.77"}, two, 0},
      {"old Mac line ends",
       "Date,Close\r2024-03-14,1\r2024-03-15,2\r", {"1", "2"}, two, 0},
      {"German export with more columns",
       "Datum;Er\xC3\xB6" "ffnung;Hoch;Tief;Schluss\n14.03.2024;1;1;1;1,5\n15.03.2024;2;2;2;2\n", {"1.5", "2"}, two, 0},
      {"Spanish export", "Fecha,Apertura,Cierre\n2024-03-14,1,3\n2024-03-15,1,4\n", {"3", "4"}, two, 0},
      {"a date column named by --date-column",
       "Day,Session,Close\n2024-03-14,x,1\n2024-03-15,y,2\n", {"1", "2"}, two, 0, [] {
         // The named date column matches the header Day without regard to case.
         ImportOptions o;
         o.date_column = "day";
         return o;
       }()},
      {"two unnamed columns",
       "Datum;Schlusskurs\n14.03.2024;1,5\n15.03.2024;2\n", {"1.5", "2"}, two, 0},
      {"Excel, the separator named first",
       "sep=;\r\nDate;Open;Close\r\n14.03.2024;\"1,5\";1,5\r\n15.03.2024;2;2,25\r\n", {"1.5", "2.25"}, two, 0},
      {"Excel, a comma named", "SEP=,\nDate,Close\n2024-03-14,1\n2024-03-15,2\n", {"1", "2"}, two, 0},
      {"Excel, a tab named", "sep=\t\nDate\tNote;x\tClose\n2024-03-14\ta;b\t1\n2024-03-15\tc;d\t2\n", {"1", "2"},
       two, 0},
  };
  for (const Layout& l : layouts) {
    const Parsed result = parse_price_csv(l.csv, l.options);
    ASSERT_TRUE(result.ok) << l.source << ": " << result.error.message();
    EXPECT_EQ(result.closes.closes, l.closes) << l.source;
    EXPECT_EQ(iso(result.closes.dates), l.dates) << l.source;
    EXPECT_EQ(result.closes.rows_skipped, l.skipped) << l.source;
    // The values handed on for the dates file's check are what the history reader reads back.
    engine::DayArrays written, read;
    base::Error error;
    // fill_days takes the float values the importer computed, and parse_history reads back the
    // texts written as a history. Equal arrays show that the importer's numbers and the history
    // reader's agree for every layout.
    engine::fill_days(result.closes.values, written);
    ASSERT_TRUE(engine::parse_history(engine::format_history(result.closes.closes), "djia.dat", read, &error));
    EXPECT_EQ(written.p, read.p) << l.source;
    EXPECT_EQ(written.nod, read.nod) << l.source;
  }
}

// Every close must read back from the history file as the same float: texts
// of every length, the halfway cases between two floats (ties go to even),
// and a few thousand drawn at random.
TEST(Import, ReadsEachCloseAsTheHistoryReaderDoes) {
  // 16777217 lies halfway between the floats 16777216 and 16777218 and must round to 16777216,
  // whose last bit is even. 8388608.5 is the same kind of tie one power of two lower, where floats
  // step by 1. The other texts cover a missing integer or fraction part, a sign, leading zeros,
  // exponents and more digits than a double holds.
  std::vector<std::string> texts = {"16777217", "16777219", "16777217.0", "8388608.5", "8388609.5", "0.1", "5.",
                                    ".5", "1234.567890", "39043.320312", "0.000001", "9007199254740993",
                                    "123456789012345678", "3.4028235e38", "1e-3", "+2.5", "00012.50"};
  // A fixed seed makes the same texts on every run. Only the high bits are used, because the low
  // bits of a power-of-two linear congruential generator repeat with short periods.
  uint64_t seed = 12345;
  const auto next = [&seed](uint64_t range) {
    seed = seed * 6364136223846793005ull + 1442695040888963407ull;
    return (seed >> 33) % range;
  };
  // Each text is a first digit from 1 to 9, then up to eight more digits. Three times in four it
  // adds a point and up to eleven digits, so some texts end in a bare point.
  for (int i = 0; i < 5000; ++i) {
    std::string t = std::to_string(1 + next(9));
    for (uint64_t d = next(9); d > 0; --d) t += static_cast<char>('0' + next(10));
    if (next(4) != 0) {
      t += '.';
      for (uint64_t d = next(12); d > 0; --d) t += static_cast<char>('0' + next(10));
    }
    texts.push_back(t);
  }
  std::string csv = "Date,Close\n";
  // Consecutive day numbers keep the rows daily and never repeated, so only the number reading can
  // refuse them.
  for (size_t i = 0; i < texts.size(); ++i) csv += engine::iso_date(static_cast<int>(i)) + "," + texts[i] + "\n";
  const Parsed result = parse_price_csv(csv, {});
  ASSERT_TRUE(result.ok) << result.error.message();
  // The close texts pass through unchanged.
  ASSERT_EQ(result.closes.closes, texts);
  engine::DayArrays read;
  base::Error error;
  ASSERT_TRUE(engine::parse_history(engine::format_history(texts), "djia.dat", read, &error)) << error.message();
  for (size_t i = 0; i < texts.size(); ++i) {
    // Exact equality: the importer and the history reader must produce the same float, not merely
    // a near one.
    ASSERT_EQ(result.closes.values[i], read.p[i]) << texts[i];
  }
}

TEST(Import, ChoosesTheNamedColumnWithoutRegardToCaseOrSpelling) {
  const std::string yahoo = "Date,Close,Adj Close\n2024-03-14,1,1.5\n2024-03-15,2,2.5\n";
  const std::string other = "date,CLOSE,Adjusted Close\n2024-03-14,1,1.5\n2024-03-15,2,2.5\n";
  const std::vector<std::string> adjusted{"1.5", "2.5"};
  // The option text, the header text or both may differ in case, and Adj Close and Adjusted Close
  // name the same column, so all six calls pick the third column.
  for (const char* name : {"Adj Close", "adj close", "Adjusted Close"}) {
    EXPECT_EQ(closes_of(yahoo, {name}), adjusted) << name;
    EXPECT_EQ(closes_of(other, {name}), adjusted) << name;
  }
  // Without an option, the plain close column wins over the adjusted one.
  EXPECT_EQ(closes_of(other), (std::vector<std::string>{"1", "2"}));
  // Quotes and the spaces around a header name are ignored when names are matched.
  EXPECT_EQ(closes_of("\" Date \",\" close \"\n2024-03-15,3\n"), (std::vector<std::string>{"3"}));
}

TEST(Import, SettlesTheOrderOfDayAndMonthOverTheWholeFile) {
  // Only the last row proves the file day-first; every row is read that way.
  const std::string day_first = "Date,Close\n02/03/2024,1\n04/03/2024,2\n13/03/2024,3\n";
  // No day here is above 12, so the automatic order falls back to month first.
  const std::string ambiguous = "Date,Close\n02/03/2024,1\n04/03/2024,2\n";
  struct Case {
    std::string csv;
    DayOrder order;
    std::vector<std::string> dates;
  };
  // Dotted dates are read day first on their own unless month first is asked for. A year-first
  // date keeps its order whatever order is asked for.
  const std::vector<Case> cases = {
      {day_first, DayOrder::automatic, {"2024-03-02", "2024-03-04", "2024-03-13"}},
      {ambiguous, DayOrder::automatic, {"2024-02-03", "2024-04-03"}},
      {ambiguous, DayOrder::day_first, {"2024-03-02", "2024-03-04"}},
      {"Date,Close\n02.03.2024,1\n", DayOrder::automatic, {"2024-03-02"}},
      {"Date,Close\n02.03.2024,1\n", DayOrder::month_first, {"2024-02-03"}},
      {"Date,Close\n2024/03/02,1\n", DayOrder::day_first, {"2024-03-02"}},
  };
  for (const Case& c : cases) {
    // The option's first field is the close column, left empty for the default, and the second is
    // the day order.
    const Parsed result = parse_price_csv(c.csv, {"", c.order});
    ASSERT_TRUE(result.ok) << c.csv << result.error.message();
    EXPECT_EQ(iso(result.closes.dates), c.dates) << c.csv;
  }
}

TEST(Import, KeepsARepeatedDayOnceAndEveryClose) {
  // Both rows of the same day and value count as one duplicate. The first text, 2.50, is kept, and
  // the row written in another date format still sorts first.
  const Parsed repeated = parse_price_csv("Date,Close\n2024-03-15,2.50\n03/14/2024,1\n2024-03-15,2.5\n", {});
  ASSERT_TRUE(repeated.ok);
  EXPECT_EQ(repeated.closes.closes, (std::vector<std::string>{"1", "2.50"}));
  EXPECT_EQ(repeated.closes.duplicates, 1);

  std::string csv = "Date,Close\n";
  // 6003 consecutive days: the parser itself keeps every close, even past 6000.
  for (int day = 0; day < 6003; ++day) {
    csv += engine::iso_date(7000 + day) + "," + std::to_string(day + 1) + "\n";
  }
  const Parsed full = parse_price_csv(csv, {});
  ASSERT_TRUE(full.ok) << full.error.message();
  EXPECT_EQ(full.closes.closes.size(), 6003u);  // every close, none left out
  EXPECT_EQ(full.closes.closes.front(), "1");
  EXPECT_EQ(full.closes.closes.back(), "6003");
}

// Rows mostly more than five calendar days apart are not daily closes, which
// the forecaster needs; a daily file with its weekends and holidays is.
TEST(Import, RefusesRowsThatAreNotDailyCloses) {
  const int start = engine::days_from_civil(2020, 1, 6);  // a Monday
  struct Case {
    const char* name;
    std::vector<int> days;  // day numbers of the rows
    const char* refused;    // the start of the words, or nullptr when taken
  };
  auto stepped = [start](int rows, int step) {
    std::vector<int> days;
    for (int i = 0; i < rows; ++i) days.push_back(start + i * step);
    return days;
  };
  std::vector<int> months;
  // The first day of each of 36 months.
  for (int m = 0; m < 36; ++m) months.push_back(engine::days_from_civil(2018 + m / 12, m % 12 + 1, 1));
  // Weekdays of a year without Christmas week and the first days of the
  // months (a holiday on a Friday and on a Monday makes five days).
  std::vector<int> daily;
  for (int d = start; d < start + 365; ++d) {
    const int weekday = (d + 4) % 7;  // 0 Sunday
    // Offsets 4 and 7 in each 13-week block fall on a Friday and the Monday after it. This leaves
    // one gap of five calendar days each quarter, Thursday to Tuesday, which a daily file must
    // still pass.
    if (weekday == 0 || weekday == 6 || (d - start) % 91 == 4 || (d - start) % 91 == 7) continue;
    daily.push_back(d);
  }
  // The counts in the messages are rows whose gap from the row before has the named size: 104
  // weekly rows have 103 such gaps. One daily row among weekly ones does not change the verdict,
  // and two rows are too few to judge.
  const std::vector<Case> cases = {
      {"weekly", stepped(104, 7), "holds weekly closes, not daily ones: 103 of its 104 rows from 2020-01-06 to 2021-12-27"},
      {"monthly", months, "holds monthly closes, not daily ones: 35 of its 36 rows"},
      {"every ten days", stepped(50, 10), "holds closes 10 days apart, not daily ones"},
      {"weekly with a few daily rows", [&] { auto d = stepped(20, 7); d.push_back(start + 7 * 19 + 1); return d; }(),
       "holds weekly closes"},
      {"daily with weekends and holidays", daily, nullptr},
      {"two rows a month apart", {start, start + 30}, nullptr},  // too few to tell
  };
  for (const Case& c : cases) {
    std::string csv = "Date,Close\n";
    for (int day : c.days) csv += engine::iso_date(day) + ",100\n";
    const Parsed got = parse_price_csv(csv, {});
    if (!c.refused) {
      EXPECT_TRUE(got.ok) << c.name << ": " << got.error.message();
      continue;
    }
    ASSERT_FALSE(got.ok) << c.name;
    EXPECT_EQ(got.error.line, 0) << c.name;
    // rfind from position 0 checks that the message starts with the expected words.
    EXPECT_EQ(got.error.what.rfind(c.refused, 0), 0u) << c.name << ": " << got.error.what;
    EXPECT_NE(got.error.what.find("; the forecaster needs daily closes"), std::string::npos) << got.error.what;
  }
}

TEST(Import, ReportsEachErrorWithItsLineAndText) {
  struct Case {
    std::string csv;
    std::string message;  // with the file named "p.csv"
  };
  // Lines count the header as 1, and the message quotes the text at fault. A repeated day with
  // another close names both lines. 1e308 fits a double yet is refused too, so the range is
  // narrower than a double's. The day after today passes and the day after that is refused. Files
  // known by their first bytes get a message naming what they are, even after leading blanks.
  // sep=x names no separator, so that line is read as the header. Control bytes and quotes show as
  // \x escapes, and an overlong field is cut short with an ellipsis.
  const std::vector<Case> cases = {
      {"", "p.csv: is empty"},
      {"\n\n", "p.csv: is empty"},
      {"Date,Close\n", "p.csv: holds no close (0 rows without a value)"},
      {"Date,Close\n2024-03-14,null\n2024-03-15,N/A\n", "p.csv: holds no close (2 rows without a value)"},
      {"Day,Open,Close\n2024-03-15,1,1\n", "p.csv: line 1: \"Day,Open,Close\" names no date column (Date, Datum, Fecha, Data, observation_date); name it "
       "with --date-column"},
      {"Date,Open,High\n2024-03-15,1,1\n",
       "p.csv: line 1: \"Date,Open,High\" names no close column (Close, Close/Last, Price); name it with --column"},
      {"Date,Close\n2024-03-14,1\n2024-03-14,2\n",
       "p.csv: line 3: \"2024-03-14\" closes at 2 here but at 1 on line 2"},
      {"Date,Close\n2024-03-14,1\n2023-02-29,2\n", "p.csv: line 3: \"2023-02-29\" is not a date"},
      {"Date,Close\n2024-04-31,1\n", "p.csv: line 2: \"2024-04-31\" is not a date"},
      {"Date,Close\n15/03/2024,1\n03/15/2024,1\n",
       "p.csv: line 3: \"03/15/2024\" is not a date (read day first, as the file's other dates show; see --date-format)"},
      {"Date,Close\n,1\n", "p.csv: line 2: has a close but no date"},
      {"Date,Close\n2024-03-15,1e99\n", "p.csv: line 2: \"1e99\" is out of range"},
      {"Date,Close\n2024-03-15,1e308\n", "p.csv: line 2: \"1e308\" is out of range"},
      {"Date,Close\n2024-03-14,1\n2024-03-15,0\n", "p.csv: line 3: \"0\" is not above zero (an index closes above zero)"},
      {"Date;Close\n15.03.2024;-1,5\n", "p.csv: line 2: \"-1,5\" is not above zero (an index closes above zero)"},
      {"Date,Close\n2024-03-15,1\n2099-01-02,2\n", "p.csv: line 3: \"2099-01-02\" is after today (2026-12-12)"},
      {"Date,Close\n2026-12-13,1\n2026-12-14,2\n", "p.csv: line 3: \"2026-12-14\" is after today (2026-12-12)"},
      {"Date,Close\n01/02/2099,1\n", "p.csv: line 2: \"01/02/2099\" is 2099-01-02, after today (2026-12-12) (read month first; see --date-format)"},
      {std::string("\xFF\xFE" "D\0a\0", 6), "p.csv: is UTF-16 text; save it as UTF-8 (in a spreadsheet: CSV UTF-8) and import that file"},
      {std::string("D\0a\0t\0e\0", 8), "p.csv: is UTF-16 text; save it as UTF-8 (in a spreadsheet: CSV UTF-8) and import that file"},
      {"%PDF-1.7\n", "p.csv: is a PDF document, not CSV; export the prices as CSV (comma-separated values) and import that file"},
      {"PK\x03\x04rest", "p.csv: is a zip archive, as an .xlsx or .ods spreadsheet is, not CSV; export the prices as CSV (comma-separated values) and import that file"},
      {"\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", "p.csv: is an Excel spreadsheet (.xls), not CSV; export the prices as CSV (comma-separated values) and import that file"},
      {"\n  <!DOCTYPE html><html><body>", "p.csv: is a web page (HTML), not CSV; export the prices as CSV (comma-separated values) and import that file"},
      {"\x89PNG\r\n\x1A\n\0\0", "p.csv: is a PNG picture, not CSV; export the prices as CSV (comma-separated values) and import that file"},
      {"\x7F" "ELF\x02\x01", "p.csv: is a program (an ELF executable or library), not CSV; export the prices as CSV (comma-separated values) and import that file"},
      {" {\"error\": \"Bad Request\", \"code\": 400}", "p.csv: is JSON (a web service's answer), not CSV; export the prices as CSV (comma-separated values) and import that file"},
      {"[{\"date\":\"2024-03-15\",\"close\":1}]", "p.csv: is JSON (a web service's answer), not CSV; export the prices as CSV (comma-separated values) and import that file"},
      {"sep=;\n", "p.csv: is empty"},
      {"sep=x\nDate,Close\n", "p.csv: line 1: \"sep=x\" names no date column (Date, Datum, Fecha, Data, observation_date); name it with --date-column"},
      {"Date,Close\n2024-03-15,\"1,23\"\n", "p.csv: line 2: \"1,23\" is not a number"},
      {"Date,Close\n2024-03-15,0x10\n", "p.csv: line 2: \"0x10\" is not a number"},
      {"Date,Close\n2024-03-14,\"1\n", "p.csv: line 2: \"2024-03-14,\\x221\" has a quote that is not closed"},
      {"Date,Close\n2024-03-15,\x1b[31mred\n", "p.csv: line 2: \"\\x1B[31mred\" is not a number"},
      {"Date,Close\n2024-03-15," + std::string(100000, '7') + "x\n",
       "p.csv: line 2: \"7777777777777777777777777777777777777777...\" is not a number"},
  };
  // A fixed today keeps the after-today cases from depending on the clock.
  ImportOptions on_a_day;  // today is 2026-12-12
  on_a_day.today = engine::days_from_civil(2026, 12, 12);
  for (const Case& c : cases) {
    Parsed result = parse_price_csv(c.csv, on_a_day);
    ASSERT_FALSE(result.ok) << c.csv;
    // The parser does not know the file name, so it is filled in here for message() to print
    // first.
    result.error.file = "p.csv";
    EXPECT_EQ(result.error.message(), c.message) << c.csv;
  }
  // The wanted column name holds a control byte, which the message shows escaped.
  Parsed missing = parse_price_csv("Date,Close\n2024-03-15,1\n", {"Last\x07"});
  missing.error.file = "p.csv";
  EXPECT_EQ(missing.error.message(), "p.csv: line 1: \"Date,Close\" has no \"Last\\x07\" column");
}

TEST(Import, WritesOneCloseALineWithCrLfAndReadsTheTextsBack) {
  // Each close is written as given, with CR LF after every one, so an empty list gives an empty
  // text.
  EXPECT_EQ(engine::format_history({"824.57", "1e3"}), "824.57\r\n1e3\r\n");
  EXPECT_EQ(engine::format_history({}), "");
  // close_texts splits on any white space, keeps signs and exponents as written, and stops at the
  // \x1a byte.
  EXPECT_EQ(engine::close_texts("824.57\n+2753.20  2.7532e3\r\n\x1a" "99"),
            (std::vector<std::string>{"824.57", "+2753.20", "2.7532e3"}));
}

// A history of three days (2024-03-12 to 2024-03-14) and the CSV to append.
struct AppendCase {
  const char* name;
  std::string csv;
  bool ok;
  std::vector<std::string> closes;  // whole history after, when ok
  std::string message;              // when not ok, with the CSV named "p.csv"
};

TEST(Import, AppendsOnlyTheDaysAfterTheHistoryAndRefusesDisagreement) {
  // Three closes, dated on three consecutive days starting at first.
  const std::string history_text = "100.5\r\n101\r\n102.25\r\n";
  engine::DayArrays days;
  base::Error data_error;
  ASSERT_TRUE(engine::parse_history(history_text, "djia.dat", days, &data_error));
  int first = 0;
  ASSERT_TRUE(engine::parse_iso_date("2024-03-12", first));
  const std::vector<int> dates = {first, first + 1, first + 2};
  // Rows before the history's first day are passed over. Overlapping rows must match the history's
  // close to the cent: 101.004 matches 101, but 101.01 does not. A date with a trailing space is
  // the same day. Only days after the history's last day are added, so a file that holds none of
  // them adds nothing and still succeeds.
  const std::vector<AppendCase> cases = {
      {"new days only", "Date,Close\n2024-03-15,103\n2024-03-18,104\n", true,
       {"100.5", "101", "102.25", "103", "104"}, ""},
      {"a thousands separator out of place", "Date,Close\n03/18/2024,104\n03/14/2024,102.250\n03/13/2024,\"1,01.00\"\n",
       false, {}, "p.csv: line 4: \"1,01.00\" is not a number"},
      {"an overlap that agrees to the cent", "Date,Close\n2024-03-11,7\n2024-03-13,101.004\n2024-03-14,102.25\n2024-03-15,103\n", true,
       {"100.5", "101", "102.25", "103"}, ""},
      {"a close that differs", "Date,Close\n2024-03-13,101.01\n2024-03-15,103\n", false, {},
       "p.csv: line 2: \"2024-03-13\" closes at 101.01 here but at 101 in djia.dat"},
      {"a repeated row and a new day", "Date,Close\n2024-03-13,101\n2024-03-13 ,101\n2024-03-16,5\n", true,
       {"100.5", "101", "102.25", "5"}, ""},
      {"nothing new", "Date,Close\n2024-03-14,102.25\n2024-03-09,99\n2024-03-13,101\n",
       true, {"100.5", "101", "102.25"}, ""},
  };
  for (const AppendCase& c : cases) {
    const Parsed imported = parse_price_csv(c.csv, {});
    // A file the importer refuses never reaches append_closes; only its message is checked.
    if (!imported.ok) {
      base::Error e = imported.error;
      e.file = "p.csv";
      EXPECT_FALSE(c.ok) << c.name;
      EXPECT_EQ(e.message(), c.message) << c.name;
      continue;
    }
    Appended merged =
        append_closes(engine::close_texts(history_text), days, dates, imported.closes);
    merged.error.file = "p.csv";
    ASSERT_EQ(merged.ok, c.ok) << c.name << ": " << merged.error.message();
    if (c.ok) {
      EXPECT_EQ(merged.closes, c.closes) << c.name;
      EXPECT_EQ(merged.dates.size(), merged.closes.size()) << c.name;
      // added counts only the closes beyond the three the history already held.
      EXPECT_EQ(merged.added, static_cast<int>(c.closes.size()) - 3) << c.name;
    } else {
      EXPECT_EQ(merged.error.message(), c.message) << c.name;
    }
  }
  // A day inside the history's span that it does not hold is refused.
  const Parsed gap = parse_price_csv("Date,Close\n2024-03-12,100.5\n2024-03-13,101\n", {});
  // The history now starts one day before the file's first row and skips that row's day. The row
  // therefore falls inside the span, on a day the history lacks.
  const std::vector<int> gapped = {first - 1, first + 2, first + 3};
  Appended refused = append_closes({"1", "2", "3"}, days, gapped, gap.closes);
  EXPECT_FALSE(refused.ok);
  refused.error.file = "p.csv";
  EXPECT_EQ(refused.error.message(),
            "p.csv: line 2: \"2024-03-12\" is not a day of djia.dat, which runs from 2024-03-11 to 2024-03-15 without it");
  // The history's name comes from the user: it reaches the terminal escaped.
  refused = append_closes({"1", "2", "3"}, days, gapped, gap.closes, "dj\x1b]0;x\a.dat");
  refused.error.file = "p.csv";
  EXPECT_EQ(refused.error.message(), "p.csv: line 2: \"2024-03-12\" is not a day of dj\\x1B]0;x\\x07.dat, which runs "
                                     "from 2024-03-11 to 2024-03-15 without it");
}

// Appending as `velmora import --append` does: a file whose dates do not
// settle the order of day and month takes the order that follows the history
// (or the one asked for), a long gap is named, and closes without a date are
// dated from the file's next rows.
TEST(Import, AppendFromCsvSettlesTheDayOrderByTheHistoryAndDatesUndatedCloses) {
  // Four closes. The date lists below date either all four or only the first three, which leaves
  // the last one undated.
  const std::string history_text = "100.5\r\n101\r\n102.25\r\n103\r\n";
  engine::DayArrays days;
  base::Error data_error;
  ASSERT_TRUE(engine::parse_history(history_text, "djia.dat", days, &data_error));
  const int last = engine::days_from_civil(2024, 3, 4);
  const std::vector<int> three = {last - 4, last - 3, last};          // the first three closes dated
  const std::vector<int> four = {last - 5, last - 4, last - 3, last};  // all four
  struct Case {
    const char* name;
    std::string csv;
    DayOrder order;
    const std::vector<int>* dates;
    std::vector<std::string> new_dates;  // of the closes after the history's dated ones, when it works
    std::vector<std::string> notes;      // or the error, with the CSV named "p.csv"
  };
  // Of the two readings of 05/03, day first lands one day after the history's last date and month
  // first 60 days later. Day first is chosen, and the choice is reported as a note.
  const std::string note_day_first =
      "p.csv: line 2: \"05/03/2024\" is read day first as 2024-03-05: the file's dates do not settle the order of "
      "day and month, and of the two readings it follows 2024-03-04, the last date of djia.dat, more closely "
      "(--date-format mdy reads them month first)";
  // An order given by option is kept even when it leaves a 60-day gap, which is noted but not
  // refused, while ten days pass without a note. An undated last close is dated from the file's
  // first row after the last dated day when the two agree to the cent. Otherwise, or when there is
  // no such row, the append is refused.
  const std::vector<Case> cases = {
      {"day first follows", "Date,Close\n05/03/2024,104\n", DayOrder::automatic, &four, {"2024-03-05"}, {note_day_first}},
      {"month first follows", "Date,Close\n03/05/2024,104\n03/06/2024,105\n", DayOrder::automatic, &four,
       {"2024-03-05", "2024-03-06"},
       {"p.csv: line 2: \"03/05/2024\" is read month first as 2024-03-05: the file's dates do not settle the order "
        "of day and month, and of the two readings it follows 2024-03-04, the last date of djia.dat, more closely "
        "(--date-format dmy reads them day first)"}},
      {"the order asked for, with its gap", "Date,Close\n05/03/2024,104\n", DayOrder::month_first, &four,
       {"2024-05-03"},
       {"p.csv: line 2: \"2024-05-03\" comes 60 days after 2024-03-04, the last date of djia.dat; added all the "
        "same (if days are missing between them, import a file that holds them without --append)"}},
      {"ten days are no gap", "Date,Close\n2024-03-14,104\n", DayOrder::automatic, &four, {"2024-03-14"}, {}},
      {"a date after today", "Date,Close\n2027-01-04,104\n", DayOrder::automatic, &four, {},
       {"p.csv: line 2: \"2027-01-04\" is after today (2026-12-12)"}},
      {"an undated close dated from the file", "Date,Close\n2024-03-04,102.25\n2024-03-05,103.00\n2024-03-06,104\n",
       DayOrder::automatic, &three, {"2024-03-05", "2024-03-06"},
       {"djia.dat: its last close had no date; dated it 2024-03-05 from the file's row, which agrees with it to the cent"}},
      {"an undated close the file disagrees with", "Date,Close\n2024-03-05,103.01\n2024-03-06,104\n", DayOrder::automatic,
       &three, {},
       {"p.csv: line 2: \"2024-03-05\" closes at 103.01 here but close 4 of djia.dat, the first after its last dated "
        "day (2024-03-04), is 103: the closes without a date must be the file's next rows, in order; remove the 1 "
        "undated close from djia.dat (line 4) and append again, or import the whole history without --append"}},
      {"an old row that disagrees", "Date,Close\n2024-02-28,99\n2024-03-04,103\n2024-03-05,104\n", DayOrder::automatic,
       &four, {}, {"p.csv: line 2: \"2024-02-28\" closes at 99 here but at 100.5 in djia.dat"}},
      {"no row to date it", "Date,Close\n2024-03-04,102.25\n", DayOrder::automatic, &three, {},
       {"p.csv: has 0 rows after 2024-03-04, the last dated day of djia.dat, which holds 1 close after it without a "
        "date: append from a file whose rows go on from 2024-03-04 and hold those closes, or remove the 1 undated "
        "close from djia.dat (line 4) and append again, or import the whole history without --append"}},
  };
  for (const Case& c : cases) {
    // The constructor takes the close column, empty for the default, and then the day order.
    ImportOptions options("", c.order);
    options.today = engine::days_from_civil(2026, 12, 12);
    engine::AppendedHistory merged;
    base::Error error;
    const bool ok = engine::append_from_csv(c.csv, options, engine::close_texts(history_text), days, *c.dates,
                                            "djia.dat", &merged, &error);
    std::vector<std::string> said;
    if (!ok) {
      error.file = "p.csv";
      said.push_back(error.message());
    }
    // Notes about the history already carry its file name. The rest are about the CSV and get its
    // name here.
    for (base::Error note : merged.notes) {
      if (note.file.empty()) note.file = "p.csv";
      said.push_back(note.message());
    }
    EXPECT_EQ(said, c.notes) << c.name;
    // Every case either adds at least one date or fails; none succeeds with nothing new.
    EXPECT_EQ(ok, !c.new_dates.empty()) << c.name;
    if (!ok) continue;
    std::vector<std::string> got;
    // Only the dates after the ones the case supplied are compared. For the three-date cases this
    // includes the date newly given to the undated close.
    for (int d : std::vector<int>(merged.dates.begin() + static_cast<long>(c.dates->size()), merged.dates.end())) {
      got.push_back(engine::iso_date(d));
    }
    EXPECT_EQ(got, c.new_dates) << c.name;
    EXPECT_EQ(merged.dates.size(), merged.closes.size()) << c.name;
  }
}

}  // namespace
