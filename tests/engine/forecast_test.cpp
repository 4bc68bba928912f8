// The change buckets, the forecast of one day and the stream update.
#include "engine/forecast.h"

#include <algorithm>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <utility>
#include <vector>

namespace engine {
namespace {

constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kNan = std::numeric_limits<float>::quiet_NaN();

// Bucket of an earlier close (day 0) against a base close (day 1), lag 1, focus 0.
int16_t bucket(float earlier, float base) {
  DayArrays days;
  days.p[0] = earlier;
  days.p[1] = base;
  days.nod = 1;
  return change_bucket(days, 1, 1, 0);
}

TEST(ChangeBucket, Table) {
  struct Case {
    float earlier, base;
    int16_t bucket;
  };
  const std::vector<Case> cases = {
      {2000, 2000, 50},         // no change
      {2000, 2020, 50},         // +0.990... percent of 2020
      {2000, 1980, 48},         // v = 48.98...
      {1000, 2000, 99},         // +50 percent of the base close
      {3000, 2000, 0},          // -50 percent
      {1020, 2000, 99},         // v = 99: the last bucket exactly
      {2990, 2000, 0},          // v = 0.5
      {2030, 2000, 48},         // v = 48.5
      {2001, 2000, 49},         // v = 49.95
      {2000 * 400.0f, 2000, 0}, // v far below -32768
      {-1e30f, 1, 99},          // v far above 32767
      {kInf, 2000, 0},
      {-kInf, 2000, 99},
      {kNan, 2000, 0},
      {2000, 0, kNoBucket},     // no base close to divide by
      {2000, kInf, kNoBucket},
      {2000, kNan, kNoBucket},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(bucket(c.earlier, c.base), c.bucket) << c.earlier << " -> " << c.base;
  }
}

TEST(ChangeBucket, DaysOutsideTheArrays) {
  DayArrays days;
  std::fill(days.p.begin(), days.p.end(), 100.0f);
  EXPECT_EQ(change_bucket(days, 10, 11, 0), kNoBucket);   // earlier day -1
  EXPECT_EQ(change_bucket(days, 10, 1, 11), kNoBucket);   // base day -1
  EXPECT_EQ(change_bucket(days, 5999, 1, -1), kNoBucket); // base day 6000
  EXPECT_EQ(change_bucket(days, 10, 10, 10), 50);
  EXPECT_EQ(change_bucket(days, 5999, 199, 201), 50);
}

// A map whose cell (bucket, lag) holds bucket * 1000 + lag, so the sum of the
// cells read tells which buckets were chosen.
PatternMap numbered_map() {
  PatternMap pmap;
  pmap.map.assign(kCells, 0.0f);
  for (int b = 0; b < 100; ++b) {
    for (int lag = 1; lag < 200; ++lag) pmap.map[b * 200 + lag] = static_cast<float>(b * 1000 + lag);
  }
  return pmap;
}

DayArrays flat_days(int nod, float close) {
  DayArrays days;
  for (int d = 0; d <= nod; ++d) days.p[d] = close;
  days.nod = static_cast<int16_t>(nod);
  return days;
}

TEST(CPerfn, FlatIndexReadsBucketFifty) {
  DayArrays days = flat_days(400, 2753.2f);
  PatternMap pmap = numbered_map();
  EXPECT_EQ(c_perfn(days, pmap, 300), 1);
  // mean of 50000 + lag over lags 1..199 is 50100; times 100.
  EXPECT_EQ(days.pred[300], 5010000.0f);
}

TEST(CPerfn, SumIsSinglePrecisionAndMeanTimesHundred) {
  DayArrays days = flat_days(400, 100.0f);
  PatternMap pmap;
  pmap.map.assign(kCells, 0.0f);
  for (int lag = 1; lag < 200; ++lag) pmap.map[50 * 200 + lag] = 0.1f;
  c_perfn(days, pmap, 250);
  float sum = 0.0f;
  for (int lag = 1; lag < 200; ++lag) sum = sum + 0.1f;
  EXPECT_EQ(days.pred[250], static_cast<float>(static_cast<double>(sum) / 199.0 * 100.0));
  EXPECT_NEAR(days.pred[250], 10.0f, 1e-4);
}

TEST(CPerfn, FocusFiveUsesTheBaseDayNotTheDayItself) {
  DayArrays days = flat_days(400, 1000.0f);
  PatternMap pmap = numbered_map();
  pmap.focus = 5;
  days.p[300] = 123456.0f;  // the forecast day's own close: ignored with focus 5
  days.p[295] = 2000.0f;    // base day: every earlier close of 1000 is +50 % -> bucket 99
  c_perfn(days, pmap, 300);
  // Lags 1..4 are days 299..296 (1000, bucket 99), lag 5 is the base day itself
  // (bucket 50), lags 6..199 are 1000 again (bucket 99).
  float sum = 0.0f;  // summed in single precision, as the forecast does
  for (int lag = 1; lag < 200; ++lag) sum = sum + static_cast<float>((lag == 5 ? 50000 : 99000) + lag);
  EXPECT_EQ(days.pred[300], static_cast<float>(static_cast<double>(sum) / 199.0 * 100.0));
}

TEST(CPerfn, LagZeroCellsAndCellsBehindTheTableAreNeverRead) {
  DayArrays days = flat_days(600, 1000.0f);
  for (int d = 0; d <= 600; ++d) days.p[d] = 1000.0f + 37.0f * static_cast<float>(d % 13);
  PatternMap clean = numbered_map();
  PatternMap dirty = numbered_map();
  for (int b = 0; b < 100; ++b) dirty.map[b * 200] = 1e6f;
  for (int i = kTableCells; i < kCells; ++i) dirty.map[i] = kEndMarker;
  DayArrays a = days, b = days;
  compute_stream(a, clean, nullptr);
  compute_stream(b, dirty, nullptr);
  EXPECT_EQ(a.pred, b.pred);
}

TEST(CPerfn, DaysWithoutAForecastGiveZeroAndReadNothingOutside) {
  PatternMap pmap = numbered_map();
  DayArrays days = flat_days(400, 1000.0f);
  std::fill(days.pred.begin(), days.pred.end(), 7.0f);
  c_perfn(days, pmap, 198);  // lag 199 would be day -1
  EXPECT_EQ(days.pred[198], 0.0f);
  c_perfn(days, pmap, 199);  // lag 199 is day 0
  EXPECT_EQ(days.pred[199], 5010000.0f);

  days.p[300] = 0.0f;  // a zero base close
  c_perfn(days, pmap, 300);
  EXPECT_EQ(days.pred[300], 0.0f);
  days.p[300] = kInf;
  c_perfn(days, pmap, 300);
  EXPECT_EQ(days.pred[300], 0.0f);

  pmap.focus = 250;  // base day of day 200 below day 0
  c_perfn(days, pmap, 200);
  EXPECT_EQ(days.pred[200], 0.0f);
  pmap.focus = -1;  // base day after the forecast day
  c_perfn(days, pmap, 350);
  EXPECT_EQ(days.pred[350], 0.0f);
  pmap.focus = 0;

  c_perfn(days, pmap, -1);   // outside the arrays: nothing written
  c_perfn(days, pmap, 6000);

  PatternMap unreserved;
  c_perfn(days, unreserved, 350);
  EXPECT_EQ(days.pred[350], 0.0f);
}

TEST(StreamUpdate, ComputesDays201ToNodAndReportsEachDay) {
  struct Case {
    int nod;
    std::vector<std::pair<int, double>> first_and_last;  // empty: no readout
  };
  const std::vector<Case> cases = {
      {150, {}},
      {200, {}},
      {201, {{201, 100.0}, {201, 100.0}}},
      {402, {{201, 50.0}, {402, 100.0}}},
      {5999, {{201, 201.0 / 5999 * 100}, {5999, 100.0}}},
  };
  for (const Case& c : cases) {
    DayArrays days = flat_days(c.nod, 1000.0f);
    std::fill(days.pred.begin(), days.pred.end(), -3.0f);
    PatternMap pmap = numbered_map();
    std::vector<std::pair<int, double>> seen;
    compute_stream(days, pmap, [&seen](int16_t d, double pct) { seen.emplace_back(d, pct); });
    if (c.first_and_last.empty()) {
      EXPECT_TRUE(seen.empty()) << c.nod;
    } else {
      ASSERT_EQ(seen.size(), static_cast<size_t>(c.nod - 200)) << c.nod;
      EXPECT_EQ(seen.front(), c.first_and_last[0]) << c.nod;
      EXPECT_EQ(seen.back(), c.first_and_last[1]) << c.nod;
    }
    EXPECT_EQ(days.pred[200], -3.0f) << c.nod;
    for (int d = 201; d <= c.nod; ++d) ASSERT_EQ(days.pred[d], 5010000.0f) << d;
    if (c.nod + 1 < kDays) {
      EXPECT_EQ(days.pred[c.nod + 1], -3.0f) << c.nod;
    }
  }
}

TEST(StreamUpdate, RepeatingGivesTheSameValues) {
  DayArrays days;
  for (int d = 0; d <= 1000; ++d) days.p[d] = 1000.0f + static_cast<float>(std::sin(d * 0.1) * 300.0);
  days.nod = 1000;
  PatternMap pmap = numbered_map();
  compute_stream(days, pmap, nullptr);
  auto first = days.pred;
  compute_stream(days, pmap, nullptr);
  EXPECT_EQ(days.pred, first);
}

}  // namespace
}  // namespace engine
