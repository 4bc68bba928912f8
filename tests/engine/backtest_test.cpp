// The walk-forward back-test: where the folds lie, the drift search and its
// tie rule on ranges worked by hand, every fold against `velmora learn` run
// on the history cut at the fold's day, several horizons at once against
// single runs, the statistics against reference values, and the errors.
#include "store/data_files.h"
#include "engine/backtest.h"

#include <algorithm>
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "engine/accuracy.h"
#include "engine/history.h"
#include "engine/learn.h"

namespace engine {
using store::load_history;
using store::load_dates;
using store::rd_cond;
using store::input_prd;
using store::wrtpred;

namespace {

std::unique_ptr<DayArrays> random_walk(int nod, unsigned seed = 7) {
  auto days = std::make_unique<DayArrays>();
  double close = 1000.0;
  for (int d = 0; d <= nod; ++d) {
    seed = seed * 1103515245u + 12345u;
    close *= 1.0 + 0.012 * ((static_cast<double>((seed >> 8) % 2001) - 1000.0) / 1000.0) + 0.0003;
    days->p[d] = static_cast<float>(close);
  }
  days->nod = static_cast<int16_t>(nod);
  return days;
}

std::unique_ptr<DayArrays> sample_history() {
  auto days = std::make_unique<DayArrays>();
  base::Error error;
  EXPECT_TRUE(load_history(std::string(VELMORA_SOURCE_DIR) + "/data/djia.dat", *days, &error)) << error.message();
  return days;
}

// --- Fold layout -------------------------------------------------------------

TEST(Backtest, FoldsLieEvery400DaysWhileTheyHave400TrainingDays) {
  // Fold k: cut = nod - 400k, window cut - N - 399 .. cut - N, training
  // max(199, F) .. window_first - 1 - N.
  struct Case {
    int nod;
    BacktestOptions options;
    int folds;  // available
    std::vector<FoldLayout> layouts;
  };
  const std::vector<Case> cases = {
      // The sample history: a fifth fold would train on days 199..467 only.
      {2527, {30, 0, 5}, 4,
       {{2527, 2098, 2497, 199, 2067}, {2127, 1698, 2097, 199, 1667}, {1727, 1298, 1697, 199, 1267},
        {1327, 898, 1297, 199, 867}}},
      {2527, {30, 0, 2}, 2, {{2527, 2098, 2497, 199, 2067}, {2127, 1698, 2097, 199, 1667}}},
      // Horizon 1; focus 201 moves the first training day.
      {1401, {1, 0, 5}, 2, {{1401, 1001, 1400, 199, 999}, {1001, 601, 1000, 199, 599}}},
      {1403, {1, 201, 5}, 2, {{1403, 1003, 1402, 201, 1001}, {1003, 603, 1002, 201, 601}}},
      // Exactly one fold, with exactly 400 training days; one close fewer holds none.
      {1058, {30, 0, 5}, 1, {{1058, 629, 1028, 199, 598}}},
      {1057, {30, 0, 5}, 0, {}},
      {5999, {30, 0, 15}, 13, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("nod " + std::to_string(c.nod) + " horizon " + std::to_string(c.options.horizon));
    EXPECT_EQ(folds_available(c.nod, c.options), c.folds);
    for (size_t k = 0; k < c.layouts.size(); ++k) {
      const FoldLayout got = fold_layout(c.nod, c.options, static_cast<int>(k));
      const FoldLayout& want = c.layouts[k];
      EXPECT_EQ(got.cut, want.cut) << "fold " << k;
      EXPECT_EQ(got.window_first, want.window_first) << "fold " << k;
      EXPECT_EQ(got.window_last, want.window_last) << "fold " << k;
      EXPECT_EQ(got.training_first, want.training_first) << "fold " << k;
      EXPECT_EQ(got.training_last, want.training_last) << "fold " << k;
    }
  }
  EXPECT_EQ(closes_for_one_fold({30, 0, 5}), 1059);
  EXPECT_EQ(closes_for_one_fold({1, 201, 5}), 1003);
}

// --- Drift -------------------------------------------------------------------

// Days 0, 3, 6, ... close at 100; the two closes after day 3i are set so that
// day 3i's range of changes over flook 2 is ranges[i] (ends off the 0.01 grid).
struct RangeFixture {
  std::unique_ptr<DayArrays> days = std::make_unique<DayArrays>();
  std::vector<int> search;
  explicit RangeFixture(const std::vector<std::pair<double, double>>& ranges) {
    int d = 0;
    for (const auto& [low, high] : ranges) {
      days->p[d] = 100.0f;
      days->p[d + 1] = static_cast<float>(100.0 + low);
      days->p[d + 2] = static_cast<float>(100.0 + high);
      search.push_back(d);
      d += 3;
    }
    days->nod = static_cast<int16_t>(d);
  }
};

TEST(Backtest, DriftHasTheMostHitsThenTheSmallestMagnitudeThenThePositiveSign) {
  struct Case {
    const char* name;
    std::vector<std::pair<double, double>> ranges;
    int hundredths;
    int hits;
  };
  const std::vector<Case> cases = {
      {"0 ties with everything near it", {{-0.505, 0.505}}, 0, 1},
      {"a tie of +c and -c goes to +c", {{0.455, 1.005}, {-1.005, -0.455}}, 46, 1},
      {"a tie of 0.46 and -0.31 goes to the smaller magnitude", {{0.455, 1.005}, {-0.305, -0.105}}, -11, 1},
      {"more hits beat a smaller magnitude", {{0.455, 1.005}, {0.705, 2.005}, {-0.305, -0.105}}, 71, 2},
      {"no constant within -10..10 hits: 0", {{10.505, 12.0}, {-12.0, -10.005}}, 0, 0},
      {"+10.00 is the last candidate", {{9.995, 12.0}, {9.995, 11.0}, {-0.5, -0.2}}, 1000, 2},
      {"-10.00 is the last on the other side", {{-12.0, -9.995}, {-11.0, -9.995}, {0.2, 0.5}}, -1000, 2},
  };
  for (const Case& c : cases) {
    const RangeFixture f(c.ranges);
    const Drift drift = best_drift(*f.days, f.search, 2);
    EXPECT_EQ(drift.hundredths, c.hundredths) << c.name;
    EXPECT_EQ(drift.hits, c.hits) << c.name;
    EXPECT_EQ(drift.days, static_cast<int>(c.ranges.size())) << c.name;
  }
}

TEST(Backtest, DriftSearchCountsAsTheHitTestDoes) {
  // Against counting every candidate day by day with the accuracy figure's
  // hit test, on a random walk with a zero close among the days searched.
  auto days = random_walk(1500);
  days->p[700] = 0.0f;
  std::vector<int> search;
  for (int d = 199; d <= 1400; ++d) search.push_back(d);
  for (int flook : {1, 5, 30}) {
    int best = 0, best_hits = -1;
    for (int m = 0; m <= kDriftLimit; ++m) {
      for (int h : {m, -m}) {
        int hits = 0;
        for (int d : search) hits += days->p[d] != 0.0f && within(change_range(*days, d, flook), drift_forecast(h));
        if (hits > best_hits) {
          best_hits = hits;
          best = h;
        }
      }
    }
    const Drift drift = best_drift(*days, search, flook);
    EXPECT_EQ(drift.hundredths, best) << "flook " << flook;
    EXPECT_EQ(drift.hits, best_hits) << "flook " << flook;
  }
  EXPECT_EQ(best_drift(*days, search, 0).hits, 0);
}

// --- The yardstick of the accuracy figure -----------------------------------------

// Worked by hand, look-ahead 2. Every day's factor to the next close is
// g = 1.01005 (a rise of 1.005 %) up to day w0; after it every fourth
// factor is 1 (no change). A day's range of changes over the next two days
// is then [1.005, 2.02] after two rises, [1.005, 1.005] after a rise and no
// change, [0, 1.005] after no change and a rise. The days before the window
// (199 .. w0 - 3, look-ahead ending before w0) all have the first range, so
// the drift is the smallest hundredth at least 1.005: +1.01 %, hitting all
// 11 of them. On the window (w0 .. w0 + 399) the pattern of four days gives
// drift two hits (two rises ahead), the forecast of 0 one (no change next)
// and neither one: 200 and 100 of 400, 50 % and 25 %.
TEST(Backtest, YardstickScoresZeroAndDriftOnTheAccuracyWindowWorkedByHand) {
  constexpr int w0 = 212, flook = 2;
  auto days = std::make_unique<DayArrays>();
  days->nod = static_cast<int16_t>(w0 + 399 + flook);
  double close = 1000.0;
  for (int d = 0; d <= days->nod; ++d) {
    if (d > 0 && !(d > w0 && (d - w0) % 4 == 0)) close *= 1.01005;
    days->p[static_cast<size_t>(d)] = static_cast<float>(close);
  }
  std::fill(days->pred.begin(), days->pred.end(), 99.0f);  // the map's forecasts play no part
  const Yardstick y = yardstick(*days, flook, 0);
  EXPECT_EQ(y.drift.hundredths, 101);
  EXPECT_EQ(y.drift.days, 11);
  EXPECT_EQ(y.drift.hits, 11);
  EXPECT_FLOAT_EQ(y.drift_accuracy, 50.0f);
  EXPECT_FLOAT_EQ(y.zero, 25.0f);

  // A focus leaves out the days whose base day has no close; too short a
  // history leaves no day to choose a drift on; look-ahead 0 judges nothing.
  days->p[200 - 5] = 0.0f;
  EXPECT_EQ(yardstick(*days, flook, 5).drift.days, 10);
  days->nod = static_cast<int16_t>(199 + 399 + flook + flook);
  const Yardstick short_history = yardstick(*days, flook, 0);
  EXPECT_EQ(short_history.drift.days, 0);
  EXPECT_EQ(short_history.drift.hundredths, 0);
  EXPECT_FLOAT_EQ(short_history.drift_accuracy, short_history.zero);
  const Yardstick none = yardstick(*days, 0, 0);
  EXPECT_FLOAT_EQ(none.zero, 0.0f);
  EXPECT_FLOAT_EQ(none.drift_accuracy, 0.0f);
}

// --- The folds against learn -------------------------------------------------

// What `velmora learn` reports on the history cut at day `cut`.
struct LearnRun {
  TrainingDays span;
  MapAccuracy accuracy;
  float drift_accuracy = 0.0f;
  Drift drift;
};
LearnRun learn_on_cut(const DayArrays& days, int cut, const BacktestOptions& o) {
  auto cut_days = std::make_unique<DayArrays>();
  std::copy(days.p.begin(), days.p.begin() + cut + 1, cut_days->p.begin());
  cut_days->nod = static_cast<int16_t>(cut);
  LearnRun run;
  PatternMap pmap;
  LearnProblem problem;
  EXPECT_TRUE(learn_map(*cut_days, {o.horizon, o.focus, false}, pmap, &run.span, &problem));
  run.accuracy = evaluate_map(*cut_days, pmap);
  run.drift = best_drift(*cut_days, training_days(*cut_days, run.span, o.focus), o.horizon);
  run.drift_accuracy = constant_accuracy(*cut_days, drift_forecast(run.drift.hundredths), pmap.flook);
  return run;
}

void expect_folds_match_learn(const DayArrays& days, const BacktestOptions& o, int folds) {
  Backtest bt;
  base::Error error;
  ASSERT_TRUE(run_backtest(days, o, &bt, &error)) << error.what;
  ASSERT_EQ(static_cast<int>(bt.folds.size()), folds);
  for (const Fold& f : bt.folds) {
    SCOPED_TRACE("fold " + std::to_string(f.k));
    const LearnRun run = learn_on_cut(days, f.layout.cut, o);
    EXPECT_EQ(f.training.first, run.span.first);
    EXPECT_EQ(f.training.last, run.span.last);
    EXPECT_EQ(f.training.used, run.span.used);
    EXPECT_EQ(f.layout.window_first, run.span.window_start);
    EXPECT_EQ(static_cast<float>(f.map_hits) / 4.0f, run.accuracy.learned);
    EXPECT_EQ(static_cast<float>(f.zero_hits) / 4.0f, run.accuracy.zero);
    EXPECT_EQ(f.drift.hundredths, run.drift.hundredths);
    EXPECT_EQ(static_cast<float>(f.drift_hits) / 4.0f, run.drift_accuracy);
    // Every window day is a hit or a miss of each; the discordant days agree with the counts.
    EXPECT_EQ(f.map_hits - f.zero_hits, f.vs_zero.map_only - f.vs_zero.other_only);
    EXPECT_EQ(f.map_hits - f.drift_hits, f.vs_drift.map_only - f.vs_drift.other_only);
  }
}

TEST(Backtest, EachFoldIsLearnOnTheHistoryCutAtItsDay) {
  auto sample = sample_history();
  expect_folds_match_learn(*sample, {30, 0, 5}, 4);
  expect_folds_match_learn(*sample, {10, 7, 5}, 4);
  auto walk = random_walk(3000);
  walk->p[1500] = 0.0f;  // in the training days of the first folds, in the window of a later one
  expect_folds_match_learn(*walk, {1, 0, 3}, 3);
  expect_folds_match_learn(*walk, {120, 201, 15}, 5);
}

TEST(Backtest, FoldZeroRepeatsLearnsAccuracyLinesOnTheSample) {
  // data/README.md quotes them: 86 % for the learned map, 80 % for a forecast of 0.
  auto sample = sample_history();
  Backtest bt;
  base::Error error;
  ASSERT_TRUE(run_backtest(*sample, {}, &bt, &error)) << error.what;
  PatternMap pmap;
  TrainingDays span;
  LearnProblem problem;
  ASSERT_TRUE(learn_map(*sample, {}, pmap, &span, &problem));
  const MapAccuracy learned = evaluate_map(*sample, pmap);
  EXPECT_EQ(static_cast<float>(bt.folds[0].map_hits) / 4.0f, learned.learned);
  EXPECT_EQ(static_cast<float>(bt.folds[0].zero_hits) / 4.0f, learned.zero);
  EXPECT_EQ(static_cast<float>(bt.folds[0].zero_hits) / 4.0f, 80.25f);
}

TEST(Backtest, RefusesBadOptionsTooShortAHistoryAndAFoldWithoutTrainingDays) {
  struct Case {
    int nod;
    BacktestOptions options;
    std::string what;
  };
  const std::vector<Case> cases = {
      {2000, {0, 0, 5}, "the horizon must be 1 to 5800, not 0"},
      {2000, {5801, 0, 5}, "the horizon must be 1 to 5800, not 5801"},
      {2000, {30, 202, 5}, "the focus must be 0 to 201, not 202"},
      {2000, {30, -1, 5}, "the focus must be 0 to 201, not -1"},
      {2000, {30, 0, 0}, "the number of folds must be 1 to 15, not 0"},
      {2000, {30, 0, 16}, "the number of folds must be 1 to 15, not 16"},
      {1057, {30, 0, 5}, "too short a history for a back-test: 1058 closes, 1059 needed for one fold (horizon 30, focus 0)"},
      {0, {1, 201, 1}, "too short a history for a back-test: 1 closes, 1003 needed for one fold (horizon 1, focus 201)"},
  };
  for (const Case& c : cases) {
    Backtest bt;
    base::Error error;
    EXPECT_FALSE(run_backtest(*random_walk(c.nod), c.options, &bt, &error));
    EXPECT_EQ(error.what, c.what);
    EXPECT_TRUE(bt.folds.empty());
  }
  // Every close of the training days 0: learn has nothing to learn from.
  auto days = random_walk(1100);
  for (int d = 0; d <= 640; ++d) days->p[d] = 0.0f;
  Backtest bt;
  base::Error error;
  EXPECT_FALSE(run_backtest(*days, {}, &bt, &error));
  EXPECT_EQ(error.what, "no training day: every close of days 199 to 640 or of its base day is 0");
}

// --- Several horizons ----------------------------------------------------------

// Every figure of every fold of run_backtests against a single run_backtest.
void expect_horizons_match_single_runs(const DayArrays& days, const std::vector<int>& horizons, int focus,
                                       int folds) {
  std::vector<Backtest> many;
  base::Error error;
  ASSERT_TRUE(run_backtests(days, horizons, focus, folds, &many, &error)) << error.what;
  ASSERT_EQ(many.size(), horizons.size());
  for (size_t i = 0; i < horizons.size(); ++i) {
    SCOPED_TRACE("horizon " + std::to_string(horizons[i]) + ", focus " + std::to_string(focus));
    Backtest one;
    ASSERT_TRUE(run_backtest(days, {horizons[i], focus, folds}, &one, &error)) << error.what;
    EXPECT_EQ(many[i].options.horizon, one.options.horizon);
    EXPECT_EQ(many[i].options.focus, one.options.focus);
    EXPECT_EQ(many[i].options.folds, one.options.folds);
    EXPECT_EQ(many[i].nod, one.nod);
    ASSERT_EQ(many[i].folds.size(), one.folds.size());
    for (size_t k = 0; k < one.folds.size(); ++k) {
      SCOPED_TRACE("fold " + std::to_string(k));
      const Fold& a = many[i].folds[k];
      const Fold& b = one.folds[k];
      EXPECT_EQ(a.k, b.k);
      EXPECT_EQ(std::tie(a.layout.cut, a.layout.window_first, a.layout.window_last, a.layout.training_first,
                         a.layout.training_last),
                std::tie(b.layout.cut, b.layout.window_first, b.layout.window_last, b.layout.training_first,
                         b.layout.training_last));
      EXPECT_EQ(std::tie(a.training.first, a.training.last, a.training.used, a.training.skipped,
                         a.training.window_start),
                std::tie(b.training.first, b.training.last, b.training.used, b.training.skipped,
                         b.training.window_start));
      EXPECT_EQ(std::tie(a.map_hits, a.zero_hits, a.drift_hits), std::tie(b.map_hits, b.zero_hits, b.drift_hits));
      EXPECT_EQ(std::tie(a.drift.hundredths, a.drift.hits, a.drift.days),
                std::tie(b.drift.hundredths, b.drift.hits, b.drift.days));
      EXPECT_EQ(std::tie(a.vs_zero.map_only, a.vs_zero.other_only, a.vs_drift.map_only, a.vs_drift.other_only),
                std::tie(b.vs_zero.map_only, b.vs_zero.other_only, b.vs_drift.map_only, b.vs_drift.other_only));
    }
  }
}

TEST(Backtest, SeveralHorizonsEqualSingleRuns) {
  // The sample at every horizon 1..60 (more than one block of horizons, each
  // block with its own folds), a list out of order, and a walk with closes of
  // 0 among the training days and windows and a focus that moves the first
  // training day.
  auto sample = sample_history();
  std::vector<int> one_to_sixty;
  for (int h = 1; h <= 60; ++h) one_to_sixty.push_back(h);
  expect_horizons_match_single_runs(*sample, one_to_sixty, 0, 5);
  expect_horizons_match_single_runs(*sample, {60, 5, 30, 10, 20}, 7, 3);
  auto walk = random_walk(3000);
  for (int d : {150, 700, 1500, 2950}) walk->p[d] = 0.0f;
  expect_horizons_match_single_runs(*walk, {1, 2, 3, 9, 10, 11, 12, 13, 14, 90, 400}, 201, 15);
  expect_horizons_match_single_runs(*walk, {25}, 3, 1);

  // The errors of a single run, for the shortest horizon that meets one.
  std::vector<Backtest> many;
  base::Error error;
  EXPECT_FALSE(run_backtests(*sample, {30, 0, 10}, 0, 5, &many, &error));
  EXPECT_EQ(error.what, "the horizon must be 1 to 5800, not 0");
  EXPECT_FALSE(run_backtests(*sample, {5, 900, 860}, 0, 5, &many, &error));
  EXPECT_EQ(error.what, "too short a history for a back-test: 2528 closes, 2719 needed for one fold (horizon 860, focus 0)");
  EXPECT_EQ(longest_horizon(sample->nod, 0), 764);
  EXPECT_EQ(longest_horizon(1058, 0), 30);
  EXPECT_EQ(longest_horizon(1057, 0), 29);
  EXPECT_EQ(longest_horizon(1000, 0), 1);
  EXPECT_EQ(longest_horizon(999, 0), 0);
  EXPECT_EQ(longest_horizon(1003, 201), 1);
}

// --- Statistics --------------------------------------------------------------

TEST(Backtest, WilsonIntervalsMatchTheReferenceValues) {
  struct Case {
    int hits, days;
    double low, high;
  };
  const std::vector<Case> cases = {
      {346, 400, 0.8280190158, 0.8950370094},
      {0, 400, 0.0, 0.0095122943},  // z^2 / (n + z^2)
      {400, 400, 0.9904877057, 1.0},  // n / (n + z^2)
      {1343, 1600, 0.8205736067, 0.8565506777},
      {1, 1, 0.2065493144, 1.0},
  };
  for (const Case& c : cases) {
    const Rate r = wilson_rate(c.hits, c.days);
    EXPECT_NEAR(r.low, c.low, 1e-9) << c.hits << "/" << c.days;
    EXPECT_NEAR(r.high, c.high, 1e-9) << c.hits << "/" << c.days;
    EXPECT_DOUBLE_EQ(r.rate, static_cast<double>(c.hits) / c.days);
  }
}

TEST(Backtest, McNemarExactTestAndTheVerdict) {
  struct Case {
    Discordance d;
    double p;
  };
  const std::vector<Case> cases = {
      {{0, 0}, 1.0},     {{5, 0}, 0.0625},  {{6, 0}, 0.03125},
      {{3, 3}, 1.0},     {{102, 55}, 0.00021876499887100854},
      {{55, 102}, 0.00021876499887100854}, {{20, 10}, 0.09873714670538902},
      {{1000, 900}, 0.02310884510890107},  // large counts stay exact
  };
  for (const Case& c : cases) {
    EXPECT_NEAR(mcnemar_p(c.d), c.p, c.p * 1e-9) << c.d.map_only << " vs " << c.d.other_only;
  }

  // The baseline with more pooled hits is judged against (the forecast of 0
  // on a tie); only p below 5 % decides either way.
  auto pooled = [](int zero_hits, int drift_hits, Discordance vs_zero, Discordance vs_drift) {
    Pooled p;
    p.zero.hits = zero_hits;
    p.drift.hits = drift_hits;
    p.vs_zero = vs_zero;
    p.vs_drift = vs_drift;
    return p;
  };
  using B = Verdict::Baseline;
  using O = Verdict::Outcome;
  const struct {
    Pooled pooled;
    B baseline;
    O outcome;
  } verdicts[] = {
      {pooled(300, 310, {50, 10}, {102, 55}), B::kDrift, O::kMapBetter},
      {pooled(310, 310, {55, 102}, {1, 1}), B::kZero, O::kMapWorse},  // a tie goes to the forecast of 0
      {pooled(320, 310, {20, 10}, {0, 0}), B::kZero, O::kNoClearDifference},  // p = 0.099
      {pooled(300, 310, {0, 0}, {0, 0}), B::kDrift, O::kNoClearDifference},
      {pooled(300, 310, {0, 0}, {6, 0}), B::kDrift, O::kMapBetter},  // p = 0.031
      {pooled(300, 310, {0, 0}, {5, 0}), B::kDrift, O::kNoClearDifference},  // p = 0.0625
  };
  for (size_t i = 0; i < std::size(verdicts); ++i) {
    const Verdict got = judge(verdicts[i].pooled, 30);
    EXPECT_EQ(got.baseline, verdicts[i].baseline) << "case " << i;
    EXPECT_EQ(got.outcome, verdicts[i].outcome) << "case " << i;
    EXPECT_EQ(got.p, mcnemar_p(got.discordance)) << "case " << i;
    EXPECT_EQ(got.adjusted_p, got.p) << "case " << i;  // one test alone
  }
}

TEST(Backtest, HolmAdjustmentMatchesTheReferenceValues) {
  // As R's p.adjust(p, "holm") gives them, in the order given.
  const struct {
    std::vector<double> p, adjusted;
  } cases[] = {
      {{0.01, 0.04, 0.03, 0.005}, {0.03, 0.06, 0.06, 0.02}},
      {{0.02, 0.02}, {0.04, 0.04}},
      {{0.9, 0.6}, {1.0, 1.0}},
      {{0.5}, {0.5}},
      {{}, {}},
  };
  for (const auto& c : cases) {
    const std::vector<double> got = holm_adjusted(c.p);
    ASSERT_EQ(got.size(), c.adjusted.size());
    for (size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], c.adjusted[i], 1e-12) << i;
  }
}

TEST(Backtest, HorizonOneCannotBeJudgedOnASeriesWithManyUnchangedCloses) {
  // Every third close repeats the one before: one day ahead the forecast of 0
  // matches those days exactly and the map hardly ever does, so McNemar's test
  // alone would call the map worse. Two days ahead is a range, and is judged.
  auto days = random_walk(2400);
  for (int d = 3; d <= days->nod; d += 3) days->p[d] = days->p[d - 1];
  std::vector<Backtest> bts;
  base::Error error;
  ASSERT_TRUE(run_backtests(*days, {1, 2, 30}, 0, 5, &bts, &error)) << error.what;
  const Verdict alone = judge(pool(bts[0]), 1);
  EXPECT_LT(alone.p, kVerdictLevel);  // the figures stay, the p-value too
  EXPECT_LT(alone.discordance.map_only, alone.discordance.other_only);
  EXPECT_EQ(alone.outcome, Verdict::Outcome::kCannotBeJudged);
  const std::vector<Verdict> verdicts = judge_horizons(bts);
  EXPECT_EQ(verdicts[0].outcome, Verdict::Outcome::kCannotBeJudged);
  EXPECT_EQ(verdicts[0].p, alone.p);
  // Two horizons judged: each p-value adjusted for two, horizon 1 not counted.
  const std::vector<double> adjusted = holm_adjusted({verdicts[1].p, verdicts[2].p});
  for (size_t i : {1, 2}) {
    EXPECT_NE(verdicts[i].outcome, Verdict::Outcome::kCannotBeJudged);
    EXPECT_EQ(verdicts[i].adjusted_p, adjusted[i - 1]);
  }
}

TEST(Backtest, AdjustedVerdictOnTheSampleAgainstTheRawOne) {
  // At every horizon 1..60 of the sample, each at its own 5 % level, the map
  // does better than drift at 15 to 18 and 20 to 34; allowing for the 59
  // horizons judged, fewer stand. Each own p-value is a single run's.
  auto sample = sample_history();
  std::vector<int> horizons;
  for (int h = 1; h <= 60; ++h) horizons.push_back(h);
  std::vector<Backtest> bts;
  base::Error error;
  ASSERT_TRUE(run_backtests(*sample, horizons, 0, 5, &bts, &error)) << error.what;
  const std::vector<Verdict> verdicts = judge_horizons(bts);
  std::vector<int> raw_better, better;
  for (size_t i = 0; i < bts.size(); ++i) {
    const Verdict& v = verdicts[i];
    const Verdict alone = judge(pool(bts[i]), horizons[i]);
    EXPECT_EQ(v.p, alone.p);
    EXPECT_GE(v.adjusted_p, v.p);
    if (v.p < kVerdictLevel && v.discordance.map_only > v.discordance.other_only) raw_better.push_back(horizons[i]);
    if (v.outcome == Verdict::Outcome::kMapBetter) better.push_back(horizons[i]);
    EXPECT_NE(v.outcome, Verdict::Outcome::kMapWorse);
  }
  EXPECT_EQ(verdicts[0].outcome, Verdict::Outcome::kCannotBeJudged);
  std::vector<int> want_raw;
  for (int h = 15; h <= 34; ++h) {
    if (h != 19) want_raw.push_back(h);
  }
  EXPECT_EQ(raw_better, want_raw);
  EXPECT_EQ(better, (std::vector<int>{18, 20, 21, 22, 23, 24, 25, 26, 27, 28, 30}));
}

TEST(Backtest, TheDifferenceAndItsIntervalGoWithMcNemarsTest) {
  // Clopper-Pearson bounds of the share of discordant days, as reference
  // tables give them: 5 of 10 in 0.187086-0.812914, 0 of 10 below 0.308497.
  const struct {
    Discordance d;
    int days;
    double value, low, high;
  } cases[] = {
      {{5, 5}, 10, 0.0, 2 * 0.187086 - 1, 2 * 0.812914 - 1},
      {{0, 10}, 20, -0.5, -0.5, 0.5 * (2 * 0.308497 - 1)},
      {{0, 0}, 400, 0.0, 0.0, 0.0},
  };
  for (const auto& c : cases) {
    const Difference got = paired_difference(c.d, c.days);
    EXPECT_NEAR(got.value, c.value, 1e-12);
    EXPECT_NEAR(got.low, c.low, 1e-6);
    EXPECT_NEAR(got.high, c.high, 1e-6);
  }
  // The interval leaves out 0 exactly where the test's p is below 5 %.
  for (int b = 0; b <= 60; ++b) {
    for (int c = 0; c <= 60; c += 3) {
      const Difference got = paired_difference({b, c}, 1600);
      EXPECT_LE(got.low, got.value);
      EXPECT_GE(got.high, got.value);
      EXPECT_EQ(got.low > 0.0 || got.high < 0.0, mcnemar_p({b, c}) < kVerdictLevel) << b << " vs " << c;
    }
  }
}

TEST(Backtest, PoolingSumsTheFolds) {
  Backtest bt;
  Fold a, b;
  a.map_hits = 340, a.zero_hits = 300, a.drift_hits = 320, a.vs_zero = {50, 10}, a.vs_drift = {30, 10};
  b.map_hits = 300, b.zero_hits = 310, b.drift_hits = 305, b.vs_zero = {20, 30}, b.vs_drift = {5, 10};
  bt.folds = {a, b};
  const Pooled p = pool(bt);
  EXPECT_EQ(p.map.hits, 640);
  EXPECT_EQ(p.map.days, 800);
  EXPECT_EQ(p.zero.hits, 610);
  EXPECT_EQ(p.drift.hits, 625);
  EXPECT_EQ(p.vs_zero.map_only, 70);
  EXPECT_EQ(p.vs_zero.other_only, 40);
  EXPECT_EQ(p.vs_drift.map_only, 35);
  EXPECT_EQ(p.vs_drift.other_only, 20);
  EXPECT_DOUBLE_EQ(p.map.low, wilson_rate(640, 800).low);
}

}  // namespace
}  // namespace engine
