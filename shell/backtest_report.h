// What `velmora backtest` prints and writes, as text.
#pragma once

#include <string>
#include <vector>

#include "engine/backtest.h"

namespace shell {

// The table: a title, a note when the history holds fewer folds than asked
// for, one row per fold (with the window's dates when `dates` is not empty:
// the day number of each day of the history), the pooled rates and the verdict.
std::string backtest_table(const engine::Backtest& bt, int folds_asked, const std::vector<int>& dates);

// The CSV: the header, then one row per fold, newest first.
std::string backtest_csv(const engine::Backtest& bt);

// The table of back-tests at several horizons (increasing): a title, a note
// when some horizon holds fewer folds than asked for, one row per horizon
// (the pooled rates of the map, the forecast of 0 and drift, each with its
// 95 % interval, the horizon's own p-value, the p-value adjusted for the
// horizons tested and the verdict that follows from it; horizon 1 "cannot be
// judged", with why), the verdicts in one sentence and what the p-values are.
std::string horizons_table(const std::vector<engine::Backtest>& backtests, int folds_asked);

// Its CSV: the header, then one row per horizon (horizon 1 with no adjusted
// p-value, the verdict cannot_be_judged and the reason in the last column).
std::string horizons_csv(const std::vector<engine::Backtest>& backtests);

// The line under the accuracy figure that gives its yardstick, e.g.
// "Same 400 days with a forecast of 0 = 79%, with a drift of +0.41% = 84%".
std::string yardstick_line(const engine::Yardstick& yardstick);

// The accuracy figure with its yardsticks in the short words of the window's
// title, the colour page and fetch's line: "accuracy 86 % (no change 80 %,
// drift 84 %)"; "(no change 80 %)" when no day was there to choose a drift on.
std::string accuracy_words(float accuracy, const engine::Yardstick& yardstick);

}  // namespace shell
