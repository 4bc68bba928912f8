// The back-test's table and CSV on a hand-made two-fold back-test: the
// columns line up with and without dates, and the CSV holds exactly the
// counts of the folds.
#include "shell/backtest_report.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/dates.h"

namespace {

// Builds a back-test by hand rather than running one: two folds over days 0 to 1299 whose layouts
// come from fold_layout, with hit counts set directly so each percentage in the expected table is
// a simple fraction of the 400 judged days per fold.
engine::Backtest two_folds() {
  engine::Backtest bt;
  bt.options = {20, 3, 5};
  bt.nod = 1299;
  // Fold 0 gives map 250/400 = 62.5%, zero 300/400 = 75.0% and drift 290/400 = 72.5%; pooled over
  // both folds the map has 520/800 = 65.0%, zero 600/800 = 75.0% and drift 520/800 = 65.0%.
  const struct {
    int map, zero, drift_hundredths, drift;
    // Summed over both folds, vs_zero is 40 and 120, which the verdict reports as 160 days where
    // only one hit, 40 of them the map's.
    engine::Discordance vs_zero, vs_drift;
  } folds[] = {{250, 300, -25, 290, {20, 70}, {30, 70}}, {270, 300, 4, 230, {20, 50}, {70, 30}}};
  for (int k = 0; k < 2; ++k) {
    engine::Fold f;
    f.k = k;
    f.layout = engine::fold_layout(bt.nod, bt.options, k);
    // Only the training range and window_first are set; the table's "Trained on" column shows
    // training_first to training_last, such as 199-859 for fold 0.
    f.training = {f.layout.training_first, f.layout.training_last, 0, 0, f.layout.window_first};
    f.map_hits = folds[k].map;
    f.zero_hits = folds[k].zero;
    // Drift is given in hundredths of a percent: -25 prints as -0.25% in the table and -0.25 in
    // the CSV, 4 as +0.04% and 0.04.
    f.drift = {folds[k].drift_hundredths, 0, 0};
    f.drift_hits = folds[k].drift;
    f.vs_zero = folds[k].vs_zero;
    f.vs_drift = folds[k].vs_drift;
    bt.folds.push_back(f);
  }
  return bt;
}

TEST(BacktestReport, TableWithAndWithoutDates) {
  const engine::Backtest bt = two_folds();
  // Every day carries the same date except 880 and 1279, so fold 0 (880-1279) shows two different
  // dates while fold 1 (480-879) shows 1984-01-02 twice, which shows the column reads the dates at
  // the window's ends.
  std::vector<int> dates(static_cast<size_t>(bt.nod + 1), engine::days_from_civil(1984, 1, 2));
  dates[880] = engine::days_from_civil(1985, 3, 1);
  dates[1279] = engine::days_from_civil(1986, 9, 30);
  // The 2 folds asked for match the two built, so no note is expected here; asking for 5 below
  // adds one.
  EXPECT_EQ(shell::backtest_table(bt, 2, dates),
            "Walk-forward back-test of the pattern map: horizon 20, focus 3, 2 folds of 400 judged days\n"
            "\n"
            "Fold  Judged days  Dates                     Trained on      Map  95% interval    Zero   Drift  at\n"
            "   0  880-1279     1985-03-01 to 1986-09-30  199-859       62.5%  57.7-67.1%     75.0%   72.5%  -0.25%\n"
            "   1  480-879      1984-01-02 to 1984-01-02  199-459       67.5%  62.8-71.9%     75.0%   57.5%  +0.04%\n"
            "\n"
            "Pooled over the 800 judged days 480 to 1279 (1984-01-02 to 1986-09-30):\n"
            "  map             65.0%  95% interval 61.6-68.2%\n"
            "  forecast of 0   75.0%  95% interval 71.9-77.9%\n"
            "  drift           65.0%  95% interval 61.6-68.2%\n"
            "\n"
            "Verdict: the map loses to the best baseline, the forecast of 0 (McNemar p < 0.0001: of 160 days where "
            "only one hit, the map hit 40).\n");

  // Without dates the column is left out; five folds asked for get a note.
  const std::string plain = shell::backtest_table(bt, 5, {});
  EXPECT_NE(plain.find("\n(5 folds asked for; the history holds 2: a fold needs 400 training days before its window)\n"),
            std::string::npos);
  EXPECT_NE(plain.find("\nFold  Judged days  Trained on      Map  95% interval    Zero   Drift  at\n"
                       "   0  880-1279     199-859       62.5%  57.7-67.1%     75.0%   72.5%  -0.25%\n"),
            std::string::npos);
  EXPECT_NE(plain.find("\nPooled over the 800 judged days 480 to 1279:\n"), std::string::npos);
}

// The rows follow the order of bt.folds, and fold 0 holds the later window, 880-1279.
TEST(BacktestReport, CsvRowsNewestFirst) {
  EXPECT_EQ(shell::backtest_csv(two_folds()),
            "fold,window_first,window_last,training_first,training_last,map_hits,zero_hits,drift_percent,drift_hits\n"
            "0,880,1279,199,859,250,300,-0.25,290\n"
            "1,480,879,199,459,270,300,0.04,230\n");
}

// Horizons 1, 20 and 30 of one fold each: horizon 1 keeps its figures and
// its own p-value but gets no verdict and no adjusted p; the others' p-values
// are adjusted for the two judged.
std::vector<engine::Backtest> three_horizons() {
  // Each horizon gets a single fold with the same discordance against both baselines, so its
  // p-value does not depend on which baseline is best.
  std::vector<engine::Backtest> bts;
  const struct {
    int horizon, map, zero, drift;
    engine::Discordance vs;
  } rows[] = {{1, 2, 30, 1, {2, 30}}, {20, 300, 260, 280, {30, 10}}, {30, 320, 300, 310, {20, 8}}};
  for (const auto& r : rows) {
    engine::Backtest bt;
    bt.options = {r.horizon, 0, 1};
    bt.nod = 2000;
    engine::Fold f;
    f.layout = engine::fold_layout(bt.nod, bt.options, 0);
    f.map_hits = r.map;
    f.zero_hits = r.zero;
    f.drift_hits = r.drift;
    f.vs_zero = r.vs;
    f.vs_drift = r.vs;
    bt.folds.push_back(f);
    bts.push_back(bt);
  }
  return bts;
}

// Holm's adjustment over the two judged p-values: 0.00222 doubles to 0.00444, and 0.036 times 1
// stays 0.036 because it already exceeds 0.00444.
TEST(BacktestReport, HorizonsWithTheAdjustedVerdictAndHorizonOne) {
  const std::vector<engine::Backtest> bts = three_horizons();
  const std::string table = shell::horizons_table(bts, 1);
  const char* const rows[] = {
      "Horizon  Folds     Map  95% interval  No change  95% interval   Drift  95% interval         p  adjusted p  "
      "Verdict\n",
      "      1      1    0.5%  0.1-1.8%           7.5%  5.3-10.5%       0.2%  0.0-1.4%      < 0.0001           -  "
      "cannot be judged: the range of one day is a single change\n",
      "     20      1   75.0%  70.5-79.0%        65.0%  60.2-69.5%     70.0%  65.3-74.3%      0.0022      0.0044  "
      "better than drift\n",
      "     30      1   80.0%  75.8-83.6%        75.0%  70.5-79.0%     77.5%  73.2-81.3%       0.036       0.036  "
      "better than drift\n",
      "\nVerdict: Allowing for the 2 horizons tested, the map does better than drift at horizons 20 to 30. Horizon 1 "
      "cannot be judged: one day ahead the range is a single change, which a forecast hits only by matching it "
      "exactly.\n",
      "by Holm's method",
  };
  // Each fragment is searched for on its own, so spacing and order within a row are checked
  // without matching the whole table.
  for (const char* row : rows) EXPECT_NE(table.find(row), std::string::npos) << row << "\nin\n" << table;

  const std::string csv = shell::horizons_csv(bts);
  EXPECT_NE(csv.find(",p_value,adjusted_p_value,verdict,reason\n"), std::string::npos) << csv;
  // For horizon 1 the forecast of 0 hits 30 times against drift's 1, so the row names zero as the
  // baseline; its adjusted p field stays empty because horizon 1 is not judged.
  EXPECT_NE(csv.find("\n1,1,400,2,0.14,1.80,30,5.30,10.50,1,0.04,1.40,zero,2,30,2.46335e-07,,cannot_be_judged,"
                     "\"one day ahead the range is a single change, which a forecast hits only by matching it "
                     "exactly\"\n"),
            std::string::npos)
      << csv;
  // Horizon 20's row against drift: discordance 30 and 10, with an adjusted p of exactly twice the
  // raw p and an empty reason field.
  EXPECT_NE(csv.find(",drift,30,10,0.00222143,0.00444287,better,\n"), std::string::npos) << csv;
}

}  // namespace
