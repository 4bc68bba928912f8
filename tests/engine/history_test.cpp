// Loading the index history into the day arrays.
#include "store/data_files.h"
#include "engine/history.h"

#include <gtest/gtest.h>

#include <string>

namespace engine {
using store::load_history;
using store::load_dates;
using store::rd_cond;
using store::input_prd;
using store::wrtpred;

namespace {

TEST(History, ValuesBecomeDaysFromZero) {
  DayArrays days;
  days.p[7] = 99.0f;  // a value from before must not survive the load
  base::Error error;
  // The \x1a byte ends the text, so the 1 after it is never read. It sits in its own literal only
  // so that the hex escape does not take in the digit. Values are split on any white space, not
  // one per line, so the second line gives two values.
  ASSERT_TRUE(parse_history("2753.20\r\n2.7532e3 +2753.2\r\n\x1a" "1\r\n", "djia.dat", days, &error));
  // nod is the index of the last day, not the count: three values give 2.
  EXPECT_EQ(days.nod, 2);
  // All three spellings round to this one float, the float nearest to 2753.20.
  EXPECT_EQ(days.p[0], 2753.199951171875f);
  EXPECT_EQ(days.p[1], days.p[0]);
  EXPECT_EQ(days.p[2], days.p[0]);
  EXPECT_EQ(days.p[3], 0.0f);
  // Every day after the last value is zeroed, including a day that was set before the load.
  EXPECT_EQ(days.p[7], 0.0f);
}

TEST(History, EmptyFileLeavesNodZero) {
  DayArrays days;
  base::Error error;
  // A text with no value still parses. nod stays 0 and day 0 holds zero.
  ASSERT_TRUE(parse_history("\r\n\x1a", "djia.dat", days, &error));
  EXPECT_EQ(days.nod, 0);
  EXPECT_EQ(days.p[0], 0.0f);
}

TEST(History, EveryValueIsKeptTheArraysNeverShorterThan6000Days) {
  std::string text;
  // kDays values, from 1000 up to 6999, so kDays is 6000 and nod ends at 5999.
  for (int d = 0; d < kDays; ++d) text += std::to_string(1000 + d) + "\r\n";
  DayArrays days;
  base::Error error;
  ASSERT_TRUE(parse_history(text, "djia.dat", days, &error));
  EXPECT_EQ(days.nod, 5999);
  EXPECT_EQ(days.p[5999], 6999.0f);
  EXPECT_EQ(days.size(), kDays);

  // One value past kDays grows p, and pred grows along with it.
  ASSERT_TRUE(parse_history(text + "5\r\n", "djia.dat", days, &error));
  EXPECT_EQ(days.nod, 6000);
  EXPECT_EQ(days.p[6000], 5.0f);
  EXPECT_EQ(days.pred.size(), days.p.size());

  // A shorter load after a long one shrinks the arrays back to kDays and clears the days it does
  // not fill.
  ASSERT_TRUE(parse_history("1\r\n2\r\n", "djia.dat", days, &error));  // a short one after a long one
  EXPECT_EQ(days.nod, 1);
  EXPECT_EQ(days.size(), kDays);
  EXPECT_EQ(days.p[2], 0.0f);
}

TEST(History, BadTextAndMissingFile) {
  DayArrays days;
  base::Error error;
  EXPECT_FALSE(parse_history("1\n2\n3\n4\n5\n6\n7\n8\n9\n10\n11\n12\n13\n14\n15\n16\n12,5\n",
                             "djia.dat", days, &error));
  EXPECT_EQ(error.message(), "djia.dat: line 17: \"12,5\" is not a number");
  EXPECT_EQ(days.nod, 0);

  // A file that cannot be read reports its path and the system's reason, whether the file is
  // missing or is a directory.
  EXPECT_FALSE(load_history("/nonexistent/djia.dat", days, &error));
  EXPECT_EQ(error.message(), "/nonexistent/djia.dat: cannot read: No such file or directory");
  EXPECT_FALSE(load_history("/", days, &error));
  EXPECT_EQ(error.message(), "/: cannot read: Is a directory");
}

}  // namespace
}  // namespace engine
