// The learner: cells worked by hand on a tiny history, which days train with
// and without the held-out window, the map file read back bit for bit, and
// the learned sample map against the forecast of 0.
#include "store/data_files.h"
#include "engine/learn.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cstring>
#include <string>
#include <vector>

#include "engine/history.h"
#include "engine/pattern_map.h"

namespace {

using engine::DayArrays;
using engine::LearnOptions;
using engine::PatternMap;
using engine::TrainingDays;

// Cells are stored bucket by bucket, 200 lags each, so a cell sits at bucket * 200 + lag.
float cell(const PatternMap& pmap, int bucket, int lag) { return pmap.map[bucket * 200 + lag]; }

// Days 0..199 close at 100, then 112.5, 97.5, 100, 100, 101 (days 200..204).
// With N = 2 and --all the training days are 199..202:
//   day 199 (100):   every earlier close 100 -> bucket 50 at every lag;
//                    target mean(12.5/100, -2.5/100) = 0.05
//   day 200 (112.5): every earlier close 100 -> v = 61.1, bucket 61;
//                    target mean(-15/112.5, -12.5/112.5)
//   day 201 (97.5):  lag 1 (112.5) -> v = 34.6, bucket 34; lags 2..199 -> 47.4, bucket 47;
//                    target 2.5/97.5
//   day 202 (100):   lag 1 (97.5) -> 52.5; lag 2 (112.5) -> 37.5; lags 3..199 -> 50;
//                    target mean(0, 0.01) = 0.005
DayArrays step_history() {
  DayArrays days;
  for (int d = 0; d <= 199; ++d) days.p[d] = 100.0f;
  const float tail[] = {112.5f, 97.5f, 100.0f, 100.0f, 101.0f};
  for (int i = 0; i < 5; ++i) days.p[200 + i] = tail[i];
  // nod is the index of the last day, so these are 205 closes.
  days.nod = 204;
  return days;
}

TEST(Learn, CellsOfAStepHistoryAreTheMeanTargetsWorkedByHand) {
  PatternMap pmap;
  TrainingDays span;
  engine::LearnProblem problem;
  // The options are horizon 2, focus 0 and all days. Training starts at day 199, the first day
  // with 199 earlier closes, and ends at 202, the last day whose two-day look-ahead (203 and 204)
  // lies within nod.
  ASSERT_TRUE(engine::learn_map(step_history(), {2, 0, true}, pmap, &span, &problem));
  EXPECT_EQ(span.first, 199);
  EXPECT_EQ(span.last, 202);
  EXPECT_EQ(span.used, 4);
  EXPECT_EQ(pmap.flook, 2);
  EXPECT_EQ(pmap.focus, 0);
  // Cells that no training day touches stay 0.
  ASSERT_EQ(pmap.map.size(), static_cast<size_t>(engine::kCells));

  const double t199 = (12.5 / 100 + -2.5 / 100) / 2;
  const double t200 = (-15 / 112.5 + -12.5 / 112.5) / 2;
  const double t201 = 2.5 / 97.5;
  const double t202 = (0.0 + 1.0 / 100) / 2;
  std::vector<float> want(engine::kCells, 0.0f);
  for (int lag = 1; lag <= 199; ++lag) {
    // Bucket 50 at lags 1 and 2 sees only day 199, because day 202's two nearest closes fall in
    // other buckets. From lag 3 on, both day 199 and day 202 land there, and the cell is their
    // mean.
    want[50 * 200 + lag] = static_cast<float>(lag <= 2 ? t199 : (t199 + t202) / 2);
    want[61 * 200 + lag] = static_cast<float>(t200);
    // Day 201 puts lag 1 in bucket 34 and every other lag in bucket 47.
    want[(lag == 1 ? 34 : 47) * 200 + lag] = static_cast<float>(t201);
  }
  want[52 * 200 + 1] = static_cast<float>(t202);
  want[37 * 200 + 2] = static_cast<float>(t202);
  for (int c = 0; c < engine::kCells; ++c) {
    EXPECT_FLOAT_EQ(pmap.map[c], want[c]) << "bucket " << c / 200 << " lag " << c % 200;
  }
  // (0.05 + 0.005) / 2 = 0.0275, the mean of days 199 and 202.
  EXPECT_FLOAT_EQ(cell(pmap, 50, 3), 0.0275f);
}

TEST(Learn, FocusMovesTheBaseDay) {
  // With focus 1 the base of day d is day d - 1: days 199 and 200 see 100
  // everywhere (bucket 50); day 201 (base 112.5) has lag 1 on its base
  // (bucket 50) and 100 behind (bucket 61); day 202 (base 97.5) has lag 1 on
  // its base, lag 2 on 112.5 (bucket 34) and 100 behind (bucket 47).
  PatternMap pmap;
  TrainingDays span;
  engine::LearnProblem problem;
  ASSERT_TRUE(engine::learn_map(step_history(), {2, 1, true}, pmap, &span, &problem));
  EXPECT_EQ(pmap.focus, 1);
  const double t199 = (12.5 / 100 + -2.5 / 100) / 2;
  const double t200 = (-15 / 112.5 + -12.5 / 112.5) / 2;
  const double t201 = 2.5 / 97.5;
  const double t202 = (0.0 + 1.0 / 100) / 2;
  // Lag 1 is each day's base, which lands in bucket 50 for all four days.
  EXPECT_FLOAT_EQ(cell(pmap, 50, 1), static_cast<float>((t199 + t200 + t201 + t202) / 4));
  EXPECT_FLOAT_EQ(cell(pmap, 50, 2), static_cast<float>((t199 + t200) / 2));
  EXPECT_FLOAT_EQ(cell(pmap, 61, 2), static_cast<float>(t201));
  EXPECT_FLOAT_EQ(cell(pmap, 34, 2), static_cast<float>(t202));
  EXPECT_FLOAT_EQ(cell(pmap, 47, 3), static_cast<float>(t202));
  // Day 201's lag 1 is its own base, so nothing lands in bucket 61 at lag 1.
  EXPECT_EQ(cell(pmap, 61, 1), 0.0f);
}

DayArrays ramp_history(int nod) {
  DayArrays days;
  // (d * 37) % 101 keeps every close between 1000 and 1100, so no close is zero.
  for (int d = 0; d <= nod; ++d) days.p[d] = 1000.0f + static_cast<float>((d * 37) % 101);
  days.nod = static_cast<int16_t>(nod);
  return days;
}

TEST(Learn, HeldOutDefaultEndsBeforeTheAccuracyWindowAndAllUsesEveryDay) {
  struct Case {
    int nod;
    LearnOptions options;
    int first, last, window_start;
  };
  // When held out, the window starts at nod - horizon - 399, and training ends horizon + 1 days
  // before it. With all, training ends at nod - horizon. For nod 2527 and horizon 30: 2527 - 30 -
  // 399 = 2098, 2098 - 1 - 30 = 2067, and with all 2497. A focus of 201 moves the first day from
  // 199 to 201.
  const std::vector<Case> cases = {
      {1000, {2, 0, false}, 199, 596, 599},    // s = 1000 - 2 - 399; last = s - 1 - 2
      {1000, {2, 0, true}, 199, 998, 599},
      {2527, {30, 0, false}, 199, 2067, 2098},
      {2527, {30, 0, true}, 199, 2497, 2098},
      {2527, {30, 201, false}, 201, 2067, 2098},
  };
  for (const Case& c : cases) {
    TrainingDays span;
    engine::LearnProblem problem;
    ASSERT_TRUE(engine::plan_training(ramp_history(c.nod), c.options, &span, &problem));
    EXPECT_EQ(span.first, c.first) << c.nod << " all " << c.options.all;
    EXPECT_EQ(span.last, c.last) << c.nod << " all " << c.options.all;
    // The window start does not depend on all.
    EXPECT_EQ(span.window_start, c.window_start);
    EXPECT_EQ(span.used, c.last - c.first + 1);
  }
}

TEST(Learn, HeldOutMapSeesNoCloseFromTheWindowOn) {
  const DayArrays days = ramp_history(1000);  // window starts at day 599
  PatternMap base_map, changed_map;
  TrainingDays span;
  engine::LearnProblem problem;
  ASSERT_TRUE(engine::learn_map(days, {2, 0, false}, base_map, &span, &problem));

  DayArrays later = days;
  // Scaling every close from the window start on leaves the held-out map unchanged.
  for (int d = 599; d <= 1000; ++d) later.p[d] *= 3.0f;
  ASSERT_TRUE(engine::learn_map(later, {2, 0, false}, changed_map, &span, &problem));
  EXPECT_EQ(changed_map.map, base_map.map);

  DayArrays earlier = days;
  earlier.p[598] *= 3.0f;  // the last close of day 596's look-ahead
  ASSERT_TRUE(engine::learn_map(earlier, {2, 0, false}, changed_map, &span, &problem));
  EXPECT_NE(changed_map.map, base_map.map);
  // With all, the same changed closes do reach the map.
  ASSERT_TRUE(engine::learn_map(later, {2, 0, true}, changed_map, &span, &problem));
  EXPECT_NE(changed_map.map, base_map.map);
}

TEST(Learn, DaysWithAZeroCloseOrBaseCloseDoNotTrain) {
  DayArrays days = ramp_history(1000);
  days.p[300] = 0.0f;  // day 300 itself, and the base of day 302 with focus 2
  TrainingDays span;
  engine::LearnProblem problem;
  ASSERT_TRUE(engine::plan_training(days, {2, 2, true}, &span, &problem));
  // Both days are skipped, so the 800 planned days leave 798.
  EXPECT_EQ(span.skipped, 2);
  EXPECT_EQ(span.used, 998 - 199 + 1 - 2);
}

TEST(Learn, RefusesBadOptionsAndTooShortAHistory) {
  using Kind = engine::LearnProblem::Kind;
  struct Case {
    int nod;
    LearnOptions options;
    Kind kind;
    int closes, need, need_all;
  };
  // need_all is 200 + horizon closes, which is 230 for horizon 30. The held-out need adds a
  // 400-day window and another horizon: 230 + 400 + 30 = 660, and 500 + 400 + 300 = 1200. A
  // horizon of 5801 needs 6001 closes, past the 6000 days, so it is out of range rather than too
  // short. focus runs from 0 to 201.
  const std::vector<Case> cases = {
      {1000, {0, 0, false}, Kind::horizon_out_of_range, 0, 0, 0},
      {1000, {-3, 0, true}, Kind::horizon_out_of_range, 0, 0, 0},
      {5999, {5801, 0, true}, Kind::horizon_out_of_range, 0, 0, 0},  // could never train
      {1000, {2, 202, false}, Kind::focus_out_of_range, 0, 0, 0},
      {1000, {2, -1, false}, Kind::focus_out_of_range, 0, 0, 0},
      {1000, {300, 0, false}, Kind::too_short, 1001, 1200, 500},
      {228, {30, 0, true}, Kind::too_short, 229, 230, 230},
      {0, {30, 0, false}, Kind::too_short, 1, 660, 230},
  };
  for (const Case& c : cases) {
    PatternMap pmap;
    TrainingDays span;
    engine::LearnProblem problem;
    EXPECT_FALSE(engine::learn_map(ramp_history(c.nod), c.options, pmap, &span, &problem));
    EXPECT_EQ(problem.kind, c.kind) << c.nod << " " << c.options.horizon << " " << c.options.focus;
    EXPECT_EQ(problem.closes, c.closes);
    EXPECT_EQ(problem.need, c.need);
    EXPECT_EQ(problem.need_all, c.need_all);
  }
  // The shortest histories that do train.
  TrainingDays span;
  engine::LearnProblem problem;
  // nod 229 is 230 closes, exactly need_all, which leaves one training day. nod 659 is the 660
  // closes the held-out plan needs.
  EXPECT_TRUE(engine::plan_training(ramp_history(229), {30, 0, true}, &span, &problem));
  EXPECT_EQ(span.first, span.last);
  EXPECT_TRUE(engine::plan_training(ramp_history(659), {30, 0, false}, &span, &problem));
  EXPECT_EQ(span.first, span.last);
  // The longest look-ahead trains on the longest history.
  EXPECT_TRUE(engine::plan_training(ramp_history(5999), {5800, 0, true}, &span, &problem));
  EXPECT_EQ(span.first, span.last);
}

PatternMap read_back(const std::string& text) {
  PatternMap pmap;
  // The map is sized and initialised before the text is read into it.
  engine::reserve_map(pmap);
  engine::init_map(pmap);
  base::Error error;
  EXPECT_TRUE(engine::rd_cond_text(text, "maphc30.map", pmap, nullptr, &error)) << error.message();
  return pmap;
}

TEST(Learn, MapFileReadsBackBitForBit) {
  PatternMap pmap;
  pmap.map.assign(engine::kCells, 0.0f);
  pmap.map[0] = -0.1f;                   // lag-0 column, written all the same
  pmap.map[1] = 1.0f / 3.0f;
  pmap.map[5] = FLT_MIN / 4;             // subnormal
  pmap.map[6] = FLT_MAX;
  pmap.map[7] = 0.012345679f;
  pmap.map[19999] = -1.1754944e-38f;     // last cell, no zero run behind it
  pmap.focus = 7;
  pmap.flook = 30;
  const std::string text = engine::format_map(pmap);
  // Floats are written with nine significant digits, enough to read back the same float, so -0.1f
  // shows as -0.100000001.
  EXPECT_EQ(text.substr(0, text.find("\r\n0\r\n")), "-0.100000001\r\n0.333333343");
  // A run of zero cells is written as 0 followed by its length: cells 2 to 4 give 0 then 3.
  EXPECT_NE(text.find("\r\n0\r\n3\r\n"), std::string::npos);          // cells 2..4
  EXPECT_NE(text.find("\r\n0\r\n19991\r\n"), std::string::npos);      // cells 8..19998
  // After the cells come 22222, then the focus, then the flook.
  EXPECT_TRUE(text.ends_with("\r\n-1.17549435e-38\r\n22222\r\n7\r\n30\r\n"));

  const PatternMap back = read_back(text);
  // memcmp compares bits, so the subnormal value and the sign of each cell must survive exactly.
  EXPECT_EQ(std::memcmp(back.map.data(), pmap.map.data(), 20000 * sizeof(float)), 0);
  // The map read back holds one cell past the 20000, and that cell takes the 22222.
  EXPECT_EQ(back.map[20000], 22222.0f);
  EXPECT_EQ(back.focus, 7);
  EXPECT_EQ(back.flook, 30);
}

TEST(Learn, AllZeroMapIsOneRun) {
  PatternMap pmap;
  pmap.map.assign(engine::kCells, 0.0f);
  pmap.flook = 30;
  // With no nonzero cell, the whole map is one run of 20000 zeros before the trailer.
  EXPECT_EQ(engine::format_map(pmap), "0\r\n20000\r\n22222\r\n0\r\n30\r\n");
}

DayArrays sample_history() {
  DayArrays days;
  base::Error error;
  // The sample history in the source tree's data directory.
  EXPECT_TRUE(store::load_history(std::string(VELMORA_SOURCE_DIR) + "/data/djia.dat", days, &error))
      << error.message();
  return days;
}

TEST(Learn, LearnedSampleMapReadsBackBitForBit) {
  PatternMap pmap;
  TrainingDays span;
  engine::LearnProblem problem;
  // Default options learn with horizon 30 and focus 0, as the map read back shows.
  ASSERT_TRUE(engine::learn_map(sample_history(), {}, pmap, &span, &problem));
  const PatternMap back = read_back(engine::format_map(pmap));
  EXPECT_EQ(std::memcmp(back.map.data(), pmap.map.data(), 20000 * sizeof(float)), 0);
  EXPECT_EQ(back.focus, 0);
  EXPECT_EQ(back.flook, 30);
}

TEST(Learn, HeldOutSampleMapBeatsTheForecastOfZero) {
  const DayArrays days = sample_history();
  PatternMap pmap;
  TrainingDays span;
  engine::LearnProblem problem;
  ASSERT_TRUE(engine::learn_map(days, {}, pmap, &span, &problem));
  const engine::MapAccuracy accuracy = engine::evaluate_map(days, pmap);
  // Printed for the test log only; the check is the comparison below.
  std::printf("sample: trained on days %d..%d, learned map %.2f%%, forecast of 0 %.2f%%\n", span.first,
              span.last, accuracy.learned, accuracy.zero);
  // The held-out map must score better than forecasting 0 every day.
  EXPECT_GT(accuracy.learned, accuracy.zero);
}

}  // namespace
