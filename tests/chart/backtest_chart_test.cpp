// The back-test picture against pictures a person has looked at: the sample
// history's back-test as `velmora backtest --png` draws it, and a hand-made
// two-fold back-test with dates in which the map loses. A mismatch writes the
// picture as drawn next to the test program (<name>.actual.png).
#include "chart/backtest_chart.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "display/graphics.h"
#include "engine/backtest.h"
#include "engine/history.h"
#include "tests/screen_compare.h"

namespace {

const std::string kSource = VELMORA_SOURCE_DIR;

void expect_golden(const engine::Backtest& bt, const std::vector<std::string>* dates, const std::string& name) {
  SCOPED_TRACE(name);
  auto backend = display::make_headless_backend();
  auto g = std::make_unique<display::Graphics>();
  g->backend = backend.get();
  display::initgraph(*g, nullptr, nullptr, "");
  chart::draw_backtest(*g, bt, dates);

  EXPECT_TRUE(display::testing::matches_golden(g->screen, kSource + "/tests/chart/golden", name));
}

TEST(BacktestChart, SampleHistoryWithTheDefaults) {
  auto days = std::make_unique<engine::DayArrays>();
  engine::Error load_error;
  ASSERT_TRUE(engine::load_history(kSource + "/data/djia.dat", *days, &load_error)) << load_error.message();
  engine::Backtest bt;
  engine::Error error;
  ASSERT_TRUE(engine::run_backtest(*days, {}, &bt, &error)) << error.what;
  expect_golden(bt, nullptr, "backtest_sample");
}

TEST(BacktestChart, DatesUnderTheFoldsAndALosingMap) {
  engine::Backtest bt;
  bt.options = {20, 3, 2};
  bt.nod = 1299;
  for (int k = 0; k < 2; ++k) {
    engine::Fold f;
    f.k = k;
    f.layout = engine::fold_layout(bt.nod, bt.options, k);
    f.map_hits = 250 + 20 * k;
    f.zero_hits = 300;
    f.drift = {-25, 0, 0};
    f.drift_hits = 290 - 60 * k;
    f.vs_zero = {20, 70 - 20 * k};
    f.vs_drift = {30 + 40 * k, 70};
    bt.folds.push_back(f);
  }
  std::vector<std::string> dates;
  for (int d = 0; d <= bt.nod; ++d) dates.push_back("19" + std::to_string(70 + d / 250) + "-01-" + std::to_string(10 + d % 20));
  expect_golden(bt, &dates, "backtest_dates");
}

TEST(BacktestChart, VerdictInWords) {
  using B = engine::Verdict::Baseline;
  using O = engine::Verdict::Outcome;
  const struct {
    engine::Verdict verdict;
    std::string text;
  } cases[] = {
      {{B::kDrift, O::kMapBetter, {102, 55}, 0.00021876499887100854},
       "the map beats the best baseline, drift (McNemar p = 0.00022: of 157 days where only one hit, the map hit "
       "102)"},
      {{B::kZero, O::kMapWorse, {55, 102}, 0.00021876499887100854},
       "the map loses to the best baseline, the forecast of 0 (McNemar p = 0.00022: of 157 days where only one "
       "hit, the map hit 55)"},
      {{B::kZero, O::kNoClearDifference, {20, 10}, 0.09873714670538902},
       "no clear difference between the map and the best baseline, the forecast of 0 (McNemar p = 0.099: of 30 "
       "days where only one hit, the map hit 20)"},
      {{B::kDrift, O::kNoClearDifference, {0, 0}, 1.0},
       "no clear difference between the map and the best baseline, drift (both hit on the same days)"},
      {{B::kDrift, O::kMapBetter, {40, 0}, 1.8e-12},
       "the map beats the best baseline, drift (McNemar p < 0.0001: of 40 days where only one hit, the map hit 40)"},
  };
  for (const auto& c : cases) EXPECT_EQ(chart::verdict_text(c.verdict), c.text);
}

}  // namespace
