// The walk-forward back-test: how the learned map would have fared on several
// 400-day windows it was not trained on, beside two naive forecasters judged
// on the same days.
//
// Fold k (0 the newest) cuts the history at day nod - 400k and does there what
// `velmora learn` does on a whole history: it learns a map from the days
// before the held-out window, forecasts the window and counts the hits as the
// accuracy figure counts them. The baselines are the forecast of 0 and drift,
// the constant percent that hit most often on the fold's training days. The
// windows of the folds follow each other without overlap, so the pooled
// figures count every judged day once.
//
// Contents: the fold layout; the drift search; the yardstick of the accuracy
// figure; running the folds; several horizons at once; the
// statistics (Wilson interval, McNemar's test, the verdict, its allowance
// for several horizons, the difference with its interval).
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "engine/accuracy.h"
#include "base/error.h"
#include "engine/learn.h"
#include "engine/state.h"

namespace engine {

inline constexpr int kMaxFolds = kDays / kAccuracyWindow;  // 15, as many as a history of kDays closes holds
inline constexpr int kMinTrainingDays = 400;               // a fold needs this many
inline constexpr int kDriftLimit = 1000;                   // drift from -10.00 to +10.00 percent

struct BacktestOptions {
  int horizon = 30;  // look-ahead N, 1..kMaxHorizon
  int focus = 0;     // base-day offset F, 0..kMaxFocus
  int folds = 5;     // folds asked for, 1..kMaxFolds
};

// --- The fold layout ----------------------------------------------------------

// Where fold k lies in a history whose newest day is nod.
struct FoldLayout {
  int cut = 0;            // nod_k = nod - 400k, the newest day the fold sees
  int window_first = 0;   // cut - N - 399
  int window_last = 0;    // cut - N
  int training_first = 0; // the first and last day learn would train on
  int training_last = -1;
};
FoldLayout fold_layout(int nod, const BacktestOptions& options, int k);

// How many folds the history holds (at most options.folds): fold k exists while
// training_last - training_first + 1 >= kMinTrainingDays.
int folds_available(int nod, const BacktestOptions& options);

// The fewest closes that hold one fold.
int closes_for_one_fold(const BacktestOptions& options);

// --- The drift baseline ------------------------------------------------------

// A constant forecast of `hundredths` / 100 percent for every day.
inline float drift_forecast(int hundredths) { return static_cast<float>(hundredths / 100.0); }

// The drift that hits on the most of the given days, each judged as the
// accuracy figure judges a day with look-ahead `flook`: among -10.00 .. +10.00
// percent in steps of 0.01; ties go to the smallest magnitude, then to the
// positive one. Each day's range of changes is computed once and marks the
// first candidates it reaches; the hits of every candidate are then one sum.
struct Drift {
  int hundredths = 0;     // the drift in hundredths of a percent
  int hits = 0;           // its hits on the days searched
  int days = 0;           // the days searched
  double percent() const { return hundredths / 100.0; }
};
Drift best_drift(const DayArrays& days, const std::vector<int>& search_days, int flook);

// The accuracy figure (percent, over the 400-day window) of a forecast that is
// `forecast` on every day.
float constant_accuracy(const DayArrays& days, float forecast, int flook);

// The days a map learned with `span` trains on: first..last, leaving out a
// zero close or base close as the learner does.
std::vector<int> training_days(const DayArrays& days, const TrainingDays& span, int focus);

// --- The yardstick of the accuracy figure ----------------------------------------

// What the two naive forecasters score on the accuracy figure's own 400-day
// window (the days nod - flook - 399 .. nod - flook): the forecast of 0, and
// drift chosen as fold 0 of a back-test with horizon flook and focus `focus`
// chooses it, on the days before the window whose look-ahead ends before the
// window begins (from day kMaxLag on). No such day leaves the drift at 0 with
// drift.days 0.
struct Yardstick {
  float zero = 0.0f;   // percent, as the accuracy figure counts
  Drift drift;         // chosen on the days before the window
  float drift_accuracy = 0.0f;
};
Yardstick yardstick(const DayArrays& days, int flook, int focus);

// --- Running the folds -------------------------------------------------------

// Days where exactly one of two forecasters hit.
struct Discordance {
  int map_only = 0;
  int other_only = 0;
};

struct Fold {
  int k = 0;
  FoldLayout layout;
  TrainingDays training;  // as learn planned it on the cut history
  int map_hits = 0;       // of the kAccuracyWindow window days
  int zero_hits = 0;
  Drift drift;            // chosen on the training days
  int drift_hits = 0;     // on the window
  Discordance vs_zero;
  Discordance vs_drift;
};

struct Backtest {
  BacktestOptions options;
  int nod = 0;
  std::vector<Fold> folds;  // newest first
};

// Called after each step of the run with the percent done.
using BacktestProgress = std::function<void(double percent)>;

// Runs every fold the history holds, up to options.folds. False with *error
// when the options are out of range, the history holds no fold, or a fold has
// no training day (every close 0); error->file is left for the caller.
bool run_backtest(const DayArrays& days, const BacktestOptions& options, Backtest* result,
                  base::Error* error, const BacktestProgress& progress = {});

// --- Several horizons ---------------------------------------------------------

// The back-tests at each of `horizons` (1..kMaxHorizon, each once, in any
// order) with one focus and one number of folds: (*results)[i] is exactly what
// run_backtest gives with options {horizons[i], focus, folds}. A day's change
// buckets are the same at every horizon and the folds' training days are
// prefixes of one row of days, so one pass over the days per lag learns the
// maps of a block of horizons at every fold at once; the blocks are shared out
// among the processor's cores. False with *error as run_backtest gives it for
// the first horizon (in increasing order) that fails.
bool run_backtests(const DayArrays& days, const std::vector<int>& horizons, int focus, int folds,
                   std::vector<Backtest>* results, base::Error* error, const BacktestProgress& progress = {});

// The longest horizon whose back-test holds one fold of the history whose
// newest day is nod, with the focus given; 0 when not even horizon 1 fits.
int longest_horizon(int nod, int focus);

// --- Statistics --------------------------------------------------------------

// A hit rate with its 95 % Wilson score interval, all as fractions of 1.
struct Rate {
  int hits = 0;
  int days = 0;
  double rate = 0.0;
  double low = 0.0;
  double high = 0.0;
};
Rate wilson_rate(int hits, int days);

// Pooled over all folds.
struct Pooled {
  Rate map;
  Rate zero;
  Rate drift;
  Discordance vs_zero;
  Discordance vs_drift;
};
Pooled pool(const Backtest& backtest);

// McNemar's exact test: the two-sided p-value that, of the map_only +
// other_only days where exactly one forecaster hit, the split is as uneven as
// seen or more when either is equally likely to be the one (binomial, 1/2).
double mcnemar_p(const Discordance& d);

// Whether a back-test at `horizon` can be judged at all. One day ahead the
// range that follows a day is a single change, so a forecast hits only when it
// equals that change exactly: every forecaster scores near 0 %, and which one
// matched a few days when the close did not move says nothing of its skill.
// From two days ahead the range is a range.
inline constexpr int kFirstJudgedHorizon = 2;
inline bool judged_horizon(int horizon) { return horizon >= kFirstJudgedHorizon; }

// The map against the better baseline over all folds (the one with more pooled
// hits; the forecast of 0 on a tie), decided by McNemar's test at 5 %. At a
// horizon that cannot be judged the outcome says so, whatever the p-value.
struct Verdict {
  enum class Baseline { kZero, kDrift } baseline = Baseline::kZero;
  enum class Outcome { kMapBetter, kNoClearDifference, kMapWorse, kCannotBeJudged } outcome =
      Outcome::kNoClearDifference;
  Discordance discordance;
  double p = 1.0;           // this horizon's own p-value, as a single run gives it
  double adjusted_p = 1.0;  // allowing for the other horizons tested with it (p for one alone);
                            // the outcome follows from it
};
inline constexpr double kVerdictLevel = 0.05;
Verdict judge(const Pooled& pooled, int horizon);

// Holm's step-down adjustment of p-values for testing them together: the
// smallest times the number of them, the next times one fewer, and so on,
// each at least the one before and at most 1. Rejecting where the adjusted
// value is below 5 % keeps the chance of even one wrong rejection among all
// of them below 5 %, however the tests depend on each other. In the order given.
std::vector<double> holm_adjusted(const std::vector<double>& p);

// The verdicts of back-tests at several horizons, allowing for their number:
// each horizon's own p-value, adjusted by Holm's method over the horizons that
// can be judged, decides its outcome. One horizon alone is judged as a single run.
std::vector<Verdict> judge_horizons(const std::vector<Backtest>& backtests);

// The difference of the map's hit rate minus the baseline's over the same
// `days`, from the days where exactly one of them hit (as fractions of 1),
// with the exact 95 % interval that goes with McNemar's test: the
// Clopper-Pearson interval of the map's share of those days, scaled to the
// difference. It leaves out 0 exactly where the p-value is below 5 %.
struct Difference {
  double value = 0.0;
  double low = 0.0;
  double high = 0.0;
};
Difference paired_difference(const Discordance& d, int days);

}  // namespace engine
