// The back-test picture against pictures a person has looked at: the sample
// history's back-test as `velmora backtest --png` draws it, a hand-made
// two-fold back-test with dates in which the map loses, and a single fold
// with no clear difference. A mismatch writes the picture as drawn next to the
// test program (<name>.actual.png). Then the verdict's words, for the table
// and for everybody. Then the back-tests at several horizons: their plot and
// their verdicts in one sentence.
#include "store/data_files.h"
#include "chart/backtest_chart.h"

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "display/graphics.h"
#include "engine/backtest.h"
#include "engine/dates.h"
#include "engine/history.h"
#include "tests/screen_compare.h"

namespace {

// The sample history and the golden pictures are found from the source folder the build names, not
// from the working folder.
const std::string kSource = VELMORA_SOURCE_DIR;

// Each picture is drawn on a fresh offscreen device and compared with the golden file of that
// name; SCOPED_TRACE puts the name on any failure.
void expect_golden(const engine::Backtest& bt, const std::vector<int>& dates, const std::string& name) {
  SCOPED_TRACE(name);
  auto device = display::open_offscreen();
  chart::draw_backtest(device->g, bt, dates);

  EXPECT_TRUE(display::testing::matches_golden(device->g.screen, kSource + "/tests/chart/golden", name));
}

// The empty options and the empty date list give the picture of the defaults with no dates under
// the folds.
TEST(BacktestChart, SampleHistoryWithTheDefaults) {
  auto days = std::make_unique<engine::DayArrays>();
  base::Error load_error;
  ASSERT_TRUE(store::load_history(kSource + "/data/djia.dat", *days, &load_error)) << load_error.message();
  engine::Backtest bt;
  base::Error error;
  ASSERT_TRUE(engine::run_backtest(*days, {}, &bt, &error)) << error.what;
  expect_golden(bt, {}, "backtest_sample");
}

TEST(BacktestChart, DatesUnderTheFoldsAndALosingMap) {
  engine::Backtest bt;
  // The horizon is 20 and there are two folds, as the loop below makes; fold_layout derives each
  // fold's days from nod and these options.
  bt.options = {20, 3, 2};
  bt.nod = 1299;
  for (int k = 0; k < 2; ++k) {
    engine::Fold f;
    f.k = k;
    f.layout = engine::fold_layout(bt.nod, bt.options, k);
    // Fold 0 has 250 map hits against 300 for no change, and only-one-hit splits of 20 against 70,
    // so the map loses; fold 1 narrows that to 270 hits and 20 against 50.
    f.map_hits = 250 + 20 * k;
    f.zero_hits = 300;
    f.drift = {-25, 0, 0};
    f.drift_hits = 290 - 60 * k;
    f.vs_zero = {20, 70 - 20 * k};
    f.vs_drift = {30 + 40 * k, 70};
    bt.folds.push_back(f);
  }
  std::vector<int> dates;
  // There is one date for each day from 0 to nod, 1300 in all; the year rises by one every 250
  // days and the day of the month cycles through 20 values, so dates repeat within a year.
  for (int d = 0; d <= bt.nod; ++d) dates.push_back(engine::days_from_civil(1970 + d / 250, 1, 10 + d % 20));
  expect_golden(bt, dates, "backtest_dates");
}

TEST(BacktestChart, ASingleFoldWithNoClearDifference) {
  engine::Backtest bt;
  // One fold with 300 map hits against 290 and 296, and splits of 30 against 20 and 24 against 20,
  // small enough that no verdict is clear.
  bt.options = {10, 0, 1};
  bt.nod = 1100;
  engine::Fold f;
  f.layout = engine::fold_layout(bt.nod, bt.options, 0);
  f.map_hits = 300;
  f.zero_hits = 290;
  f.drift = {12, 0, 0};
  f.drift_hits = 296;
  f.vs_zero = {30, 20};
  f.vs_drift = {24, 20};
  bt.folds.push_back(f);
  expect_golden(bt, {}, "backtest_one_fold");
}

// Every horizon 1 to 60 of the sample: horizon 1 left out, the differences
// coloured by the verdicts allowing for the 59 horizons judged.
TEST(BacktestChart, HorizonsOfTheSampleHistory) {
  auto days = std::make_unique<engine::DayArrays>();
  base::Error load_error;
  ASSERT_TRUE(store::load_history(kSource + "/data/djia.dat", *days, &load_error)) << load_error.message();
  std::vector<engine::Backtest> bts;
  base::Error error;
  std::vector<int> horizons;
  for (int h = 1; h <= 60; ++h) horizons.push_back(h);
  // The 60 back-tests are run in one call, and draw_horizons plots all of them in one picture.
  ASSERT_TRUE(engine::run_backtests(*days, horizons, 0, 5, &bts, &error)) << error.what;
  auto device = display::open_offscreen();
  chart::draw_horizons(device->g, bts);
  EXPECT_TRUE(display::testing::matches_golden(device->g.screen, kSource + "/tests/chart/golden", "backtest_horizons"));
}

// Horizons with the verdicts given (map hits, baseline hits, days where only
// the map hit, where only the baseline hit) as a back-test of one fold.
std::vector<engine::Backtest> horizons_with(const std::vector<std::array<int, 5>>& rows) {
  // Every row becomes a one-fold back-test with 300 map hits and the same only-one-hit split for
  // both baselines, so the split decides the outcome and whichever baseline has more hits is the
  // one named; no layout or nod is set.
  std::vector<engine::Backtest> bts;
  for (const auto& [horizon, zero_hits, drift_hits, map_only, other_only] : rows) {
    engine::Backtest bt;
    bt.options = {horizon, 0, 1};
    engine::Fold f;
    f.map_hits = 300;
    f.zero_hits = zero_hits;
    f.drift_hits = drift_hits;
    f.vs_zero = {map_only, other_only};
    f.vs_drift = {map_only, other_only};
    bt.folds.push_back(f);
    bts.push_back(bt);
  }
  return bts;
}

TEST(BacktestChart, HorizonsInPlainWords) {
  // 40 against 10 days is clear (better), 10 against 40 too (worse), 20
  // against 18 is not; the baseline is drift when it has more hits.
  const std::string other = "; at the other horizons it cannot be told from the better simple forecast.";
  const std::string one_day =
      "Horizon 1 cannot be judged: one day ahead the range is a single change, which a forecast hits only by "
      "matching it exactly.";
  // In the first case, drift's 260 hits beat 250, so horizons 5, 10 and 15 are better than drift
  // and are joined as "5 to 15" because they are neighbouring rows, not neighbouring numbers; in
  // the fourth, horizon 2 is judged against no change and 3 against drift, so the joined range
  // names "the better simple forecast", and horizon 5 stands alone because 4 breaks the run; a
  // single row drops the "Allowing for" lead.
  const struct {
    std::vector<std::array<int, 5>> rows;
    std::string words;
  } cases[] = {
      {{{5, 250, 260, 40, 10}, {10, 250, 260, 40, 10}, {15, 250, 260, 40, 10}, {20, 250, 260, 20, 18},
        {40, 250, 260, 10, 40}, {60, 250, 260, 10, 40}},
       "Allowing for the 6 horizons tested, the map does better than drift at horizons 5 to 15 and worse than "
       "drift at horizons 40 to 60" + other},
      // Horizon 1 gets no verdict, however uneven its split.
      {{{1, 260, 250, 40, 10}, {2, 250, 260, 20, 18}, {3, 250, 260, 40, 10}, {4, 250, 260, 40, 10}},
       "Allowing for the 3 horizons tested, the map does better than drift at horizons 3 to 4" + other + " " +
           one_day},
      {{{1, 260, 250, 40, 10}}, one_day},
      {{{2, 260, 250, 40, 10}, {3, 250, 260, 40, 10}, {4, 250, 260, 20, 18}, {5, 250, 260, 40, 10}},
       "Allowing for the 4 horizons tested, the map does better than the better simple forecast at horizons 2 to 3 "
       "and better than drift at horizon 5" + other},
      {{{5, 250, 260, 20, 18}, {10, 260, 250, 10, 40}},
       "Allowing for the 2 horizons tested, there is no horizon where the map clearly does better than the simple "
       "forecasts; it does worse than no change at horizon 10."},
      {{{5, 250, 260, 20, 18}, {10, 250, 260, 20, 18}},
       "Allowing for the 2 horizons tested, there is no horizon where the map clearly does better than the simple "
       "forecasts."},
      // 20 against 8 is clear alone (p = 0.036), not twice over (Holm: 0.071).
      {{{5, 250, 260, 20, 8}}, "The map does better than drift at horizon 5."},
      {{{5, 250, 260, 20, 8}, {10, 250, 260, 20, 8}},
       "Allowing for the 2 horizons tested, there is no horizon where the map clearly does better than the simple "
       "forecasts."},
      {{{30, 250, 260, 40, 10}}, "The map does better than drift at horizon 30."},
      {{{30, 250, 260, 0, 0}}, "At this horizon the map does not clearly do better than the simple forecasts."},
  };
  for (const auto& c : cases) EXPECT_EQ(chart::horizons_in_words(horizons_with(c.rows)), c.words);

  // The column texts for the same verdicts: horizon 1 cannot be judged, 10 loses to no change
  // because no change has 260 hits, and the 0 against 0 split of horizon 20 gets its own wording.
  const auto bts = horizons_with({{1, 260, 250, 10, 40}, {5, 250, 260, 40, 10}, {10, 260, 250, 10, 40},
                                  {15, 250, 260, 20, 18}, {20, 250, 260, 0, 0}});
  const char* const columns[] = {
      "cannot be judged: the range of one day is a single change",
      "better than drift", "worse than no change", "no clear difference from drift",
      "no clear difference from drift (both hit on the same days)"};
  const std::vector<engine::Verdict> verdicts = engine::judge_horizons(bts);
  for (size_t i = 0; i < bts.size(); ++i) EXPECT_EQ(chart::horizon_verdict_text(verdicts[i]), columns[i]);
}

TEST(BacktestChart, VerdictInPlainWords) {
  using B = engine::Verdict::Baseline;
  using O = engine::Verdict::Outcome;
  engine::Pooled pooled;
  // The rates from these hits and the total of 1600 show as 83.9 %, 75.0 % and 80.9 %, since
  // 1343/1600 is 0.8394 and 1295/1600 is 0.8094.
  pooled.map = engine::wilson_rate(1343, 1600);
  pooled.zero = engine::wilson_rate(1200, 1600);
  pooled.drift = engine::wilson_rate(1295, 1600);
  const struct {
    engine::Verdict verdict;
    std::string text;
  } cases[] = {
      {{B::kDrift, O::kMapBetter, {102, 55}, 0.00021876499887100854, 0.00021876499887100854},
       "The map's forecasts came true more often than simply forecasting the average drift of the days "
       "before: 83.9 % against 80.9 %; a difference this large would come by chance about 2 times in 10,000."},
      {{B::kZero, O::kMapWorse, {55, 102}, 1e-9, 1e-9},
       "The map's forecasts came true less often than simply forecasting no change: 83.9 % against 75.0 %; "
       "a difference this large would come by chance less than once in a million."},
      {{B::kZero, O::kNoClearDifference, {20, 10}, 0.09873714670538902, 0.09873714670538902},
       "The map's forecasts came true about as often as simply forecasting no change: 83.9 % against "
       "75.0 %; a difference this large would come by chance about once in 10, so the map cannot be told "
       "from it."},
      {{B::kDrift, O::kNoClearDifference, {0, 0}, 1.0, 1.0},
       "The map's forecasts came true on the very same days as simply forecasting the average drift of "
       "the days before: 83.9 % against 80.9 %."},
      {{B::kZero, O::kCannotBeJudged, {3, 40}, 1e-9, 1e-9},
       "One day ahead no forecast can be judged: the range of one day is a single change, which a forecast "
       "hits only by matching it exactly, so every forecaster almost always misses. Try 2 days or more."},
  };
  for (const auto& c : cases) EXPECT_EQ(chart::plain_verdict(pooled, c.verdict), c.text);

  // A chance is rounded to a count in the coarsest of 10, 100, 1,000 and so on that still gives at
  // least one: 0.35 gives 3.5, about 4 in 10; 0.0096 gives 0.96, about once in 100; 0.0094 gives
  // 0.94 at 100, so it moves to 1,000 and gives 9; anything below one in a million is "less than".
  const struct {
    double p;
    const char* words;
  } chances[] = {{1.0, "nearly every time"},         {0.35, "about 4 times in 10"},
                 {0.0096, "about once in 100"},      {0.0094, "about 9 times in 1,000"},
                 {1e-6, "about once in a million"},  {5e-7, "less than once in a million"}};
  for (const auto& c : chances) EXPECT_EQ(chart::chance_in_words(c.p), c.words) << c.p;
}

TEST(BacktestChart, VerdictInWords) {
  using B = engine::Verdict::Baseline;
  using O = engine::Verdict::Outcome;
  // The p value is shown to two significant figures, or as "< 0.0001" below that, and the day
  // count is the sum of the split, 102 and 55 making 157; a 0 against 0 split drops the p value,
  // and kZero is named "the forecast of 0".
  const struct {
    engine::Verdict verdict;
    std::string text;
  } cases[] = {
      {{B::kDrift, O::kMapBetter, {102, 55}, 0.00021876499887100854, 0.00021876499887100854},
       "the map beats the best baseline, drift (McNemar p = 0.00022: of 157 days where only one hit, the map hit "
       "102)"},
      {{B::kZero, O::kMapWorse, {55, 102}, 0.00021876499887100854, 0.00021876499887100854},
       "the map loses to the best baseline, the forecast of 0 (McNemar p = 0.00022: of 157 days where only one "
       "hit, the map hit 55)"},
      {{B::kZero, O::kNoClearDifference, {20, 10}, 0.09873714670538902, 0.09873714670538902},
       "no clear difference between the map and the best baseline, the forecast of 0 (McNemar p = 0.099: of 30 "
       "days where only one hit, the map hit 20)"},
      {{B::kDrift, O::kNoClearDifference, {0, 0}, 1.0, 1.0},
       "no clear difference between the map and the best baseline, drift (both hit on the same days)"},
      {{B::kDrift, O::kMapBetter, {40, 0}, 1.8e-12, 1.8e-12},
       "the map beats the best baseline, drift (McNemar p < 0.0001: of 40 days where only one hit, the map hit 40)"},
  };
  for (const auto& c : cases) EXPECT_EQ(chart::verdict_text(c.verdict), c.text);
  // Horizon 1 gets the same fixed sentence whatever its split or p value.
  EXPECT_EQ(chart::verdict_text({B::kZero, O::kCannotBeJudged, {3, 40}, 1e-9, 1e-9}),
            "none: horizon 1 cannot be judged, as one day ahead the range is a single change, which a forecast hits "
            "only by matching it exactly (every forecaster scores near 0 %); judge horizons of 2 days or more");
}

}  // namespace
