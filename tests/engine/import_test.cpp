// The price-file importer on small CSV texts: column choice, date formats and
// orders, quotes, skipped rows, and every error with the line it names.
#include "engine/import.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using engine::ImportOptions;

struct Parsed {
  bool ok = false;
  engine::ImportedCloses closes;
  engine::Error error;
};

Parsed parse_price_csv(const std::string& csv, const ImportOptions& options) {
  Parsed out;
  out.ok = engine::parse_price_csv(csv, options, &out.closes, &out.error);
  return out;
}

std::vector<std::string> closes_of(const std::string& csv, const ImportOptions& options = {}) {
  const Parsed result = parse_price_csv(csv, options);
  EXPECT_TRUE(result.ok) << result.error.message();
  return result.closes.closes;
}

TEST(Import, ReadsTheCloseColumnOfAYahooStyleFile) {
  const std::string csv =
      "Date,Open,High,Low,Close,Adj Close,Volume\n"
      "2024-03-13,10,11,9,10.5,10.25,100\n"
      "2024-03-14,10,11,9,10.75,10.5,100\n"
      "2024-03-15,10,11,9,2753.20,2700.1,100\n";
  EXPECT_EQ(closes_of(csv), (std::vector<std::string>{"10.5", "10.75", "2753.20"}));
}

TEST(Import, ChoosesTheNamedColumnWithoutRegardToCaseOrSpelling) {
  const std::string yahoo = "Date,Close,Adj Close\n2024-03-14,1,1.5\n2024-03-15,2,2.5\n";
  const std::string other = "date,CLOSE,Adjusted Close\n2024-03-14,1,1.5\n2024-03-15,2,2.5\n";
  const std::vector<std::string> adjusted{"1.5", "2.5"};
  for (const char* name : {"Adj Close", "adj close", "Adjusted Close"}) {
    EXPECT_EQ(closes_of(yahoo, {name}), adjusted) << name;
    EXPECT_EQ(closes_of(other, {name}), adjusted) << name;
  }
  EXPECT_EQ(closes_of(other), (std::vector<std::string>{"1", "2"}));
}

TEST(Import, SortsEitherDateOrderOldestFirstInBothDateFormats) {
  const std::vector<std::string> want{"1", "2", "3"};
  EXPECT_EQ(closes_of("Date,Close\n2023-12-29,1\n2024-01-02,2\n2024-02-29,3\n"), want);
  EXPECT_EQ(closes_of("Date,Close\n2024-02-29,3\n2024-01-02,2\n2023-12-29,1\n"), want);
  EXPECT_EQ(closes_of("Date,Close\n12/29/2023,1\n01/02/2024,2\n2/29/2024,3\n"), want);
  EXPECT_EQ(closes_of("Date,Close\n02/29/2024,3\n1/2/2024,2\n12/29/2023,1\n"), want);
}

TEST(Import, TakesQuotesCrLfAndAByteOrderMark) {
  const std::string csv =
      "\xEF\xBB\xBF\"Date\",\"Close\",\"Note\"\r\n"
      "\"2024-03-14\",\"1.25\",\"a, b\"\r\n"
      "\r\n"
      " \"2024-03-15\" , 2 ,\"say \"\"hi\"\"\"\r\n";
  EXPECT_EQ(closes_of(csv), (std::vector<std::string>{"1.25", "2"}));
}

TEST(Import, SkipsAndCountsRowsWithoutANumber) {
  const std::string csv =
      "Date,Close\n"
      "2024-03-11,null\n"
      "2024-03-12,\n"
      "2024-03-13\n"
      "2024-03-14,1.5\n"
      "2024-03-15,n/a\n"
      "2024-03-18,1e3\n"
      "2024-03-19,.\n"
      "2024-03-20,1e99\n"
      "2024-03-21,1 2\n"
      "2024-03-22,0x10\n";
  const Parsed result = parse_price_csv(csv, {});
  ASSERT_TRUE(result.ok);
  EXPECT_EQ(result.closes.closes, (std::vector<std::string>{"1.5", "1e3"}));
  EXPECT_EQ(result.closes.rows_skipped, 8);
}

TEST(Import, ReportsEachErrorWithItsLine) {
  struct Case {
    std::string csv;
    int line;
    std::string message;
  };
  const std::vector<Case> cases = {
      {"", 0, "the file is empty"},
      {"Day,Close\n2024-03-15,1\n", 1, "the header has no \"Date\" column"},
      {"Date,Open\n2024-03-15,1\n", 1, "the header has no \"Close\" column"},
      {"Date,Close\n2024-03-14,1\n2024-03-14,2\n", 3, "the date 2024-03-14 is already on line 2"},
      {"Date,Close\n2024-03-14,1\n\n03/14/2024,2\n", 4, "the date 03/14/2024 is already on line 2"},
      {"Date,Close\n2024-03-14,1\n2023-02-29,2\n", 3, "cannot read the date \"2023-02-29\""},
      {"Date,Close\n2024-04-31,1\n", 2, "cannot read the date \"2024-04-31\""},
      {"Date,Close\n2024-13-01,1\n", 2, "cannot read the date \"2024-13-01\""},
      {"Date,Close\n15.03.2024,1\n", 2, "cannot read the date \"15.03.2024\""},
      {"Date,Close\n,1\n", 2, "cannot read the date \"\""},
      {"Date,Close\n2024-03-14,\"1\n", 2, "a quote is not closed"},
      // Text from the file reaches the terminal escaped.
      {"Date,Close\n2024-03-1\x1b[2J,1\n", 2, "cannot read the date \"2024-03-1\\x1B[2J\""},
  };
  for (const Case& c : cases) {
    const Parsed result = parse_price_csv(c.csv, {});
    EXPECT_FALSE(result.ok) << c.csv;
    EXPECT_EQ(result.error.line, c.line) << c.csv;
    EXPECT_EQ(result.error.what, c.message) << c.csv;
  }
}

TEST(Import, AcceptsSixThousandClosesAndRefusesTheNext) {
  std::string csv = "Date,Close\n";
  int day = 0;
  for (int y = 1990; day < 6001; ++y) {
    for (int m = 1; m <= 12 && day < 6001; ++m) {
      for (int d = 1; d <= 28 && day < 6001; ++d, ++day) {
        csv += std::to_string(y) + "-" + std::to_string(m) + "-" + std::to_string(d) + ",100\n";
      }
    }
  }
  const Parsed over = parse_price_csv(csv, {});
  EXPECT_FALSE(over.ok);
  EXPECT_EQ(over.error.line, 6002);
  EXPECT_EQ(over.error.what, "more than 6000 closes");

  csv.erase(csv.rfind('\n', csv.size() - 2) + 1);  // drop the 6001st row
  const Parsed full = parse_price_csv(csv, {});
  ASSERT_TRUE(full.ok) << full.error.message();
  EXPECT_EQ(full.closes.closes.size(), 6000u);
}

TEST(Import, WritesOneCloseALineWithCrLf) {
  EXPECT_EQ(engine::format_history({"824.57", "1e3"}), "824.57\r\n1e3\r\n");
  EXPECT_EQ(engine::format_history({}), "");
}

}  // namespace
