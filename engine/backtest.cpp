// The walk-forward back-test. Each fold works on the history cut at its day:
// the learner, the forecast and the hit test are the very functions `velmora
// learn`, the stream update and the accuracy figure use, so fold 0 repeats
// what learn prints. Only the window's forecasts are computed: a day's
// forecast reads its own close and earlier ones, so the rest of the stream
// would change nothing that is judged.
// Sections: fold layout; drift; the yardstick; the folds; statistics.
#include "engine/backtest.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <mutex>
#include <thread>

#include "engine/forecast.h"

namespace engine {

// --- Fold layout -------------------------------------------------------------

FoldLayout fold_layout(int nod, const BacktestOptions& options, int k) {
  FoldLayout f;
  f.cut = nod - kAccuracyWindow * k;
  f.window_last = f.cut - options.horizon;
  f.window_first = f.window_last - (kAccuracyWindow - 1);
  f.training_first = std::max<int>(kMaxLag, options.focus);
  f.training_last = f.window_first - 1 - options.horizon;
  return f;
}

int folds_available(int nod, const BacktestOptions& options) {
  int k = 0;
  while (k < options.folds) {
    const FoldLayout f = fold_layout(nod, options, k);
    if (f.training_last - f.training_first + 1 < kMinTrainingDays) break;
    ++k;
  }
  return k;
}

int closes_for_one_fold(const BacktestOptions& options) {
  // training_last - training_first + 1 = 400 at nod = first + 2N + 799.
  return std::max<int>(kMaxLag, options.focus) + 2 * options.horizon + kMinTrainingDays +
         kAccuracyWindow;
}

// --- Drift -------------------------------------------------------------------

std::vector<int> training_days(const DayArrays& days, const TrainingDays& span, int focus) {
  std::vector<int> out;
  out.reserve(static_cast<size_t>(std::max(span.last - span.first + 1, 0)));
  for (int d = span.first; d <= span.last; ++d) {
    if (days.p[d] != 0.0f && days.p[d - focus] != 0.0f) out.push_back(d);
  }
  return out;
}

float constant_accuracy(const DayArrays& days, float forecast, int flook) {
  auto constant = std::make_unique<DayArrays>(days);
  std::fill(constant->pred.begin(), constant->pred.end(), forecast);
  return accuracy_of(*constant, flook);
}

namespace {

// Sets best.hundredths and best.hits from hits(hundredths), the hits of each
// candidate: by growing magnitude, the positive one first, a later one wins
// only with strictly more hits.
template <typename Hits>
void pick_drift(Drift& best, const Hits& hits) {
  best.hundredths = 0;
  best.hits = hits(0);
  for (int m = 1; m <= kDriftLimit; ++m) {
    for (int h : {m, -m}) {
      const int n = hits(h);
      if (n > best.hits) {
        best.hits = n;
        best.hundredths = h;
      }
    }
  }
}

}  // namespace

namespace {

// The first candidate, from -kDriftLimit up, whose forecast is at least `v`
// (above `v` when `strict`); kDriftLimit + 1 when none is. Starts at the
// hundredth nearest `v` and steps to the exact edge in float, as the
// accuracy figure compares.
int first_candidate(float v, bool strict) {
  const auto reaches = [&](int h) {
    const float c = drift_forecast(h);
    return strict ? c > v : c >= v;
  };
  const double guess = std::ceil(static_cast<double>(v) * 100.0);
  int h = guess < -kDriftLimit ? -kDriftLimit : guess > kDriftLimit + 1 ? kDriftLimit + 1 : static_cast<int>(guess);
  while (h > -kDriftLimit && reaches(h - 1)) --h;
  while (h <= kDriftLimit && !reaches(h)) ++h;
  return h;
}

}  // namespace

Drift best_drift(const DayArrays& days, const std::vector<int>& search_days, int flook) {
  Drift best;
  best.days = static_cast<int>(search_days.size());
  if (flook < 1) return best;  // no change to judge by: every day a miss
  // A constant c hits day d when min_d <= c <= max_d. As min_d <= max_d, the
  // days with max_d < c are among those with min_d <= c, so
  // hits(c) = #{min_d <= c} - #{max_d < c}. Each day adds one to the first
  // candidate its min reaches and takes one from the first its max is below;
  // the sums from the lowest candidate up are then the hits.
  constexpr int kCandidates = 2 * kDriftLimit + 2;  // and one for "none"
  std::vector<int> step(kCandidates, 0);
  for (int d : search_days) {
    if (days.p[d] == 0.0f) continue;  // a miss for every constant
    const ChangeRange range = change_range(days, d, flook);
    ++step[static_cast<size_t>(first_candidate(range.min, false) + kDriftLimit)];
    --step[static_cast<size_t>(first_candidate(range.max, true) + kDriftLimit)];
  }
  std::vector<int> hits_at(kCandidates - 1);
  int running = 0;
  for (int i = 0; i < kCandidates - 1; ++i) hits_at[static_cast<size_t>(i)] = running += step[static_cast<size_t>(i)];
  pick_drift(best, [&](int hundredths) { return hits_at[static_cast<size_t>(hundredths + kDriftLimit)]; });
  return best;
}

// --- The yardstick -------------------------------------------------------------

Yardstick yardstick(const DayArrays& days, int flook, int focus) {
  Yardstick out;
  out.zero = constant_accuracy(days, 0.0f, flook);
  if (flook < 1) return out;  // every day a miss for every forecast
  const int nod = std::min<int>(days.nod, days.size() - 1);
  BacktestOptions options;
  options.horizon = flook;
  options.focus = std::max(focus, 0);
  const FoldLayout layout = fold_layout(nod, options, 0);
  TrainingDays span;
  span.first = layout.training_first;
  span.last = layout.training_last;
  out.drift = best_drift(days, training_days(days, span, options.focus), flook);
  out.drift_accuracy = constant_accuracy(days, drift_forecast(out.drift.hundredths), flook);
  return out;
}

// --- The folds ---------------------------------------------------------------

namespace {

bool options_error(const BacktestOptions& o, base::Error* error) {
  auto range = [&](const char* name, int value, int low, int high) {
    if (value >= low && value <= high) return false;
    error->what = std::string(name) + " must be " + std::to_string(low) + " to " + std::to_string(high) +
                  ", not " + std::to_string(value);
    error->kind = base::ErrorKind::option;
    return true;
  };
  return range("the horizon", o.horizon, 1, kMaxHorizon) || range("the focus", o.focus, 0, kMaxFocus) ||
         range("the number of folds", o.folds, 1, kMaxFolds);
}

// Hits of the map, the forecast of 0 and the drift on the fold's window.
void judge_window(const DayArrays& cut, int flook, Fold& fold) {
  const float drift = drift_forecast(fold.drift.hundredths);
  for (int d = std::max(fold.layout.window_first, 0); d <= fold.layout.window_last; ++d) {
    if (cut.p[d] == 0.0f) continue;  // a miss for all three
    const ChangeRange range = change_range(cut, d, flook);
    const bool map = within(range, cut.pred[d]);
    const bool zero = within(range, 0.0f);
    const bool drifted = within(range, drift);
    fold.map_hits += map;
    fold.zero_hits += zero;
    fold.drift_hits += drifted;
    if (map != zero) ++(map ? fold.vs_zero.map_only : fold.vs_zero.other_only);
    if (map != drifted) ++(map ? fold.vs_drift.map_only : fold.vs_drift.other_only);
  }
}

}  // namespace

bool run_backtest(const DayArrays& days, const BacktestOptions& options, Backtest* result,
                  base::Error* error, const BacktestProgress& progress) {
  if (options_error(options, error)) return false;
  const int nod = std::min<int>(days.nod, days.size() - 1);
  const int count = folds_available(nod, options);
  if (count == 0) {
    error->what = "too short a history for a back-test: " + std::to_string(nod + 1) + " closes, " +
                  std::to_string(closes_for_one_fold(options)) + " needed for one fold (horizon " +
                  std::to_string(options.horizon) + ", focus " + std::to_string(options.focus) + ")";
    return false;
  }

  Backtest out;
  out.options = options;
  out.nod = nod;
  // One copy of the history, cut shorter fold by fold (newest first).
  auto cut = std::make_unique<DayArrays>(days);
  std::fill(cut->pred.begin(), cut->pred.end(), 0.0f);
  const LearnOptions learn{options.horizon, options.focus, false};
  for (int k = 0; k < count; ++k) {
    Fold fold;
    fold.k = k;
    fold.layout = fold_layout(nod, options, k);
    for (int d = fold.layout.cut + 1; d <= std::min<int>(cut->nod, cut->size() - 1); ++d) cut->p[d] = 0.0f;
    cut->nod = fold.layout.cut;

    PatternMap pmap;
    LearnProblem problem;
    if (!learn_map(*cut, learn, pmap, &fold.training, &problem)) {
      // The options are checked and the fold has its training days, so only
      // closes of 0 on every one of them are left.
      error->what = "no training day: every close of days " + std::to_string(problem.first) + " to " +
                    std::to_string(problem.last) + " or of its base day is 0";
      return false;
    }
    if (progress) progress((k + 0.9) / count * 100.0);

    // The forecasts, from day 201 on as the stream update computes them;
    // earlier window days keep the forecast 0.
    for (int d = std::max<int>(fold.layout.window_first, kFirstComputedDay); d <= fold.layout.window_last; ++d) {
      c_perfn(*cut, pmap, d);
    }
    fold.drift = best_drift(*cut, training_days(*cut, fold.training, options.focus), options.horizon);
    judge_window(*cut, options.horizon, fold);
    out.folds.push_back(fold);
    if (progress) progress((k + 1.0) / count * 100.0);
  }
  *result = std::move(out);
  return true;
}

// --- Several horizons ----------------------------------------------------------

int longest_horizon(int nod, int focus) {
  BacktestOptions o;
  o.focus = focus;
  o.folds = 1;
  // One fold fits while first + 2N + 800 closes fit: N <= (nod - first - 799) / 2.
  const int first = std::max<int>(kMaxLag, focus);
  for (int n = std::min((nod - first - 799) / 2 + 1, kMaxHorizon); n >= 1; --n) {
    o.horizon = n;
    if (folds_available(nod, o) > 0) return n;
  }
  return 0;
}

namespace {

constexpr int kBlock = 16; // horizons learned in one pass over the days
constexpr int kCandidates = 2 * kDriftLimit + 1;

// What every horizon shares: which days are training days and each day's
// change bucket at each lag (the bucket does not depend on the horizon).
struct SharedDays {
  const DayArrays* days = nullptr;
  int nod = 0;
  int focus = 0;
  int first = 0;                  // the first training day of every fold
  std::vector<uint8_t> searched;  // p[d] and p[d - focus] are not 0 (the drift's and the count's days)
  std::vector<uint8_t> learned;   // ... and the base close is finite (the learner's days)
  std::vector<int> searched_before;  // searched days first..d-1
  std::vector<uint8_t> based;     // the base close is usable: the day has a forecast
  int size = 0;                   // days in the history's arrays
  std::vector<uint8_t> bucket;    // bucket[lag * size + d], where based[d]
  std::array<float, kCandidates> candidates{};  // drift_forecast(i - kDriftLimit), increasing

  SharedDays(const DayArrays& history, int nod_, int focus_) : days(&history), nod(nod_), focus(focus_) {
    first = std::max<int>(kMaxLag, focus);
    size = history.size();
    const auto n = static_cast<size_t>(size);
    searched.assign(n, 0);
    learned.assign(n, 0);
    based.assign(n, 0);
    searched_before.assign(n + 1, 0);
    bucket.assign(static_cast<size_t>(kLagColumns) * n, 0);
    const float* p = history.p.data();
    for (int d = first; d <= nod; ++d) {
      searched[d] = p[d] != 0.0f && p[d - focus] != 0.0f;
      based[d] = p[d - focus] != 0.0f && std::isfinite(p[d - focus]);
      learned[d] = searched[d] && based[d];
      searched_before[d + 1] = searched_before[d] + searched[d];
      if (!based[d]) continue;
      for (int lag = 1; lag <= kMaxLag; ++lag) {
        bucket[static_cast<size_t>(lag) * n + static_cast<size_t>(d)] =
            static_cast<uint8_t>(change_bucket(history, d, lag, focus));
      }
    }
    for (int i = 0; i < kCandidates; ++i) candidates[i] = drift_forecast(i - kDriftLimit);
  }
  int searched_in(int from, int to) const { return searched_before[to + 1] - searched_before[from]; }

  // How many candidates lie below x (lower_bound) or at most at x (upper_bound):
  // guessed from x and settled by comparing with the candidates themselves.
  int candidates_below(float x, bool or_equal) const {
    double guess = std::floor(static_cast<double>(x) * 100.0) + kDriftLimit;
    if (!(guess >= 0.0)) guess = 0.0;
    if (guess > kCandidates) guess = kCandidates;
    int i = static_cast<int>(guess);
    auto below = [&](int at) { return or_equal ? candidates[at] <= x : candidates[at] < x; };
    while (i > 0 && !below(i - 1)) --i;
    while (i < kCandidates && below(i)) ++i;
    return i;
  }

  // The forecast of day d from the sum of its cells at lags 1..kMaxLag, as
  // c_perfn stores it; 0 for a day without a usable base close.
  float forecast(float sum, int d) const {
    if (!based[d]) return 0.0f;
    return stored_forecast(static_cast<double>(sum) / static_cast<double>(static_cast<float>(kMaxLag)) * 100.0);
  }
};

// One horizon asked for: where its results go and its folds.
struct HorizonPlan {
  size_t index = 0;
  int horizon = 0;
  std::vector<FoldLayout> folds;
};

// Runs blocks of horizons in increasing order, carrying from one horizon to
// the next each day's sum of relative changes (the learner's target before
// its division) and its range of changes, one more day of look-ahead at a time.
class HorizonRunner {
 public:
  explicit HorizonRunner(const SharedDays& shared)
      : s_(shared), target_sum_(static_cast<size_t>(shared.size), 0.0),
        low_(static_cast<size_t>(shared.size), 1000.0f), high_(static_cast<size_t>(shared.size), -1000.0f),
        work_(std::make_unique<DayArrays>(*shared.days)) {
    std::fill(work_->pred.begin(), work_->pred.end(), 0.0f);
  }

  // Fills (*results)[plan.index] for each plan of the block (at most kBlock,
  // horizons increasing and not below those of earlier blocks).
  void run_block(const HorizonPlan* plans, int count, int focus, int folds_asked, std::vector<Backtest>* results,
                 const std::function<void(int)>& folds_done);

 private:
  void advance_to(int horizon);
  Drift drift(int training_last) const;

  const SharedDays& s_;
  std::vector<double> target_sum_;
  std::vector<float> low_, high_;
  int at_ = 0;  // the look-ahead the sums and ranges hold
  std::unique_ptr<DayArrays> work_;
  std::vector<int> below_min_, below_max_;  // per day: candidates below its range's ends
};

void HorizonRunner::advance_to(int horizon) {
  const float* p = s_.days->p.data();
  for (int step = at_ + 1; step <= horizon; ++step) {
    // Targets as far as fold 0 of this horizon trains, ranges as far as it judges.
    const int target_last = s_.nod - 2 * step - kAccuracyWindow;
    const int range_last = s_.nod - step;
    for (int d = s_.first; d <= range_last; ++d) {
      if (p[d] == 0.0f) continue;
      const double close = p[d];
      if (d <= target_last) target_sum_[d] += (p[d + step] - close) / close;
      const float chg = static_cast<float>((static_cast<double>(p[d + step]) / close - 1.0) * 100.0);
      if (chg > high_[d]) high_[d] = chg;
      if (chg < low_[d]) low_[d] = chg;
    }
  }
  at_ = std::max(at_, horizon);
}

// best_drift on the training days first..training_last at the look-ahead the
// ranges hold: a candidate c hits the days whose range holds it, counted from
// how many candidates lie below each day's ends.
Drift HorizonRunner::drift(int training_last) const {
  Drift best;
  best.days = s_.searched_in(s_.first, training_last);
  std::vector<int> at_most(kCandidates + 1, 0), below(kCandidates + 1, 0);
  for (int d = s_.first; d <= training_last; ++d) {
    if (!s_.searched[d]) continue;
    ++at_most[below_min_[d]];  // from this candidate on, min <= c
    ++below[below_max_[d]];    // from this candidate on, max < c
  }
  for (int i = 1; i <= kCandidates; ++i) {
    at_most[i] += at_most[i - 1];
    below[i] += below[i - 1];
  }
  pick_drift(best, [&](int hundredths) {
    const int i = hundredths + kDriftLimit;
    return at_most[i] - below[i];
  });
  return best;
}

void HorizonRunner::run_block(const HorizonPlan* plans, int count, int focus, int folds_asked,
                              std::vector<Backtest>* results,
                              const std::function<void(int)>& folds_done) {
  const int first = s_.first;
  int last = first - 1;  // the last training day of any fold of the block
  for (int j = 0; j < count; ++j) last = std::max(last, plans[j].folds.front().training_last);
  const int rows = last - first + 1;
  std::vector<double> target(static_cast<size_t>(rows) * kBlock, 0.0);
  below_min_.assign(static_cast<size_t>(s_.size), 0);
  below_max_.assign(static_cast<size_t>(s_.size), 0);

  // The targets and, while the ranges are at this horizon, the drifts.
  for (int j = 0; j < count; ++j) {
    const HorizonPlan& plan = plans[j];
    Backtest& bt = (*results)[plan.index];
    bt.options = {plan.horizon, focus, folds_asked};
    bt.nod = s_.nod;
    bt.folds.assign(plan.folds.size(), Fold{});
    advance_to(plan.horizon);
    const int own_last = plan.folds.front().training_last;
    for (int d = first; d <= own_last; ++d) {
      if (s_.learned[d]) target[static_cast<size_t>(d - first) * kBlock + j] = target_sum_[d] / plan.horizon;
      if (!s_.searched[d]) continue;
      below_min_[d] = s_.candidates_below(low_[d], false);
      below_max_[d] = s_.candidates_below(high_[d], true);
    }
    for (size_t k = 0; k < plan.folds.size(); ++k) {
      Fold& fold = bt.folds[k];
      fold.k = static_cast<int>(k);
      fold.layout = plan.folds[k];
      fold.training.first = first;
      fold.training.last = fold.layout.training_last;
      fold.training.used = s_.searched_in(first, fold.training.last);
      fold.training.skipped = fold.training.last - first + 1 - fold.training.used;
      fold.training.window_start = fold.layout.window_first;
      fold.drift = drift(fold.training.last);
    }
  }

  // The maps of every horizon and fold of the block, a few lags at a time:
  // each fold's training days are a prefix of first..last, so a cell's sum as
  // it stands after the fold's last training day is the sum learn_map forms,
  // added in the same order. The map is not kept: each column, once known,
  // goes into the forecasts of the fold's window, lag after lag as c_perfn
  // adds them.
  struct Snapshot {
    int day, j;
    size_t k;
    int from, to;               // the window's days with a forecast
    std::vector<float> sums;    // their sums of cells so far
  };
  std::vector<Snapshot> snapshots;
  for (int j = 0; j < count; ++j) {
    for (size_t k = 0; k < plans[j].folds.size(); ++k) {
      const FoldLayout& f = plans[j].folds[k];
      const int from = std::max<int>(f.window_first, kFirstComputedDay);
      snapshots.push_back({f.training_last, j, k, from, f.window_last,
                           std::vector<float>(static_cast<size_t>(std::max(f.window_last - from + 1, 0)), 0.0f)});
    }
  }
  std::sort(snapshots.begin(), snapshots.end(), [](const Snapshot& a, const Snapshot& b) { return a.day < b.day; });
  constexpr int kLagsAtOnce = 4;  // independent sums, so one day's additions need not wait for the last day's
  std::vector<double> sum(static_cast<size_t>(kLagsAtOnce) * kBuckets * kBlock);
  std::vector<int32_t> cells_count(static_cast<size_t>(kLagsAtOnce) * kBuckets);
  float column[kLagsAtOnce][kBuckets];
  for (int lag0 = 1; lag0 <= kMaxLag; lag0 += kLagsAtOnce) {
    const int lags = std::min(kLagsAtOnce, kMaxLag - lag0 + 1);
    std::fill(sum.begin(), sum.end(), 0.0);
    std::fill(cells_count.begin(), cells_count.end(), 0);
    const uint8_t* buckets[kLagsAtOnce];
    for (int g = 0; g < kLagsAtOnce; ++g) buckets[g] = &s_.bucket[static_cast<size_t>(lag0 + std::min(g, lags - 1)) * static_cast<size_t>(s_.size)];
    size_t next = 0;
    for (int d = first; d <= last; ++d) {
      if (s_.learned[d]) {
        const double* add = &target[static_cast<size_t>(d - first) * kBlock];
        for (int g = 0; g < lags; ++g) {
          const int b = g * kBuckets + buckets[g][d];
          ++cells_count[b];
          double* into = &sum[static_cast<size_t>(b) * kBlock];
          for (int j = 0; j < kBlock; ++j) into[j] += add[j];
        }
      }
      for (; next < snapshots.size() && snapshots[next].day == d; ++next) {
        Snapshot& at = snapshots[next];
        for (int g = 0; g < lags; ++g) {
          for (int b = 0; b < kBuckets; ++b) {
            const int32_t n = cells_count[g * kBuckets + b];
            column[g][b] = n > 0 ? stored_cell(sum[static_cast<size_t>(g * kBuckets + b) * kBlock + at.j] / n) : 0.0f;
          }
        }
        // Each day's sum takes the lags' cells one after the other, as
        // c_perfn adds them, in one visit per day rather than one per lag.
        const size_t days_in = at.sums.size();
        float* sums = at.sums.data();
        const uint8_t* w0 = buckets[0] + at.from;
        if (lags == kLagsAtOnce) {
          const uint8_t *w1 = buckets[1] + at.from, *w2 = buckets[2] + at.from, *w3 = buckets[3] + at.from;
          for (size_t i = 0; i < days_in; ++i) {
            float v = sums[i];
            v = v + column[0][w0[i]];
            v = v + column[1][w1[i]];
            v = v + column[2][w2[i]];
            v = v + column[3][w3[i]];
            sums[i] = v;
          }
        } else {
          for (int g = 0; g < lags; ++g) {
            const uint8_t* window = buckets[g] + at.from;
            for (size_t i = 0; i < days_in; ++i) sums[i] = sums[i] + column[g][window[i]];
          }
        }
      }
    }
  }

  // The forecasts of each window and the hits, as run_backtest judges them.
  for (const Snapshot& at : snapshots) {
    for (size_t i = 0; i < at.sums.size(); ++i) {
      const int d = at.from + static_cast<int>(i);
      work_->pred[d] = s_.forecast(at.sums[i], d);
    }
    judge_window(*work_, plans[at.j].horizon, (*results)[plans[at.j].index].folds[at.k]);
    if (folds_done) folds_done(1);
  }
}

}  // namespace

bool run_backtests(const DayArrays& days, const std::vector<int>& horizons, int focus, int folds,
                   std::vector<Backtest>* results, base::Error* error, const BacktestProgress& progress) {
  const int nod = std::min<int>(days.nod, days.size() - 1);
  std::vector<HorizonPlan> plans;
  for (size_t i = 0; i < horizons.size(); ++i) plans.push_back({i, horizons[i], {}});
  std::stable_sort(plans.begin(), plans.end(),
                   [](const HorizonPlan& a, const HorizonPlan& b) { return a.horizon < b.horizon; });

  // Every error before any work, as run_backtest would meet it.
  int total_folds = 0;
  for (HorizonPlan& plan : plans) {
    const BacktestOptions options{plan.horizon, focus, folds};
    if (options_error(options, error)) return false;
    const int count = folds_available(nod, options);
    if (count == 0) {
      Backtest none;
      return run_backtest(days, options, &none, error);  // says why, as a single run does
    }
    for (int k = 0; k < count; ++k) plan.folds.push_back(fold_layout(nod, options, k));
    total_folds += count;
  }
  if (plans.empty()) {
    *results = {};
    return true;
  }
  const SharedDays shared(days, nod, focus);
  for (const HorizonPlan& plan : plans) {
    for (const FoldLayout& f : plan.folds) {
      if (shared.searched_in(f.training_first, f.training_last) == 0) {
        error->what = "no training day: every close of days " + std::to_string(f.training_first) + " to " +
                      std::to_string(f.training_last) + " or of its base day is 0";
        return false;
      }
    }
  }

  std::vector<Backtest> out(horizons.size());
  std::mutex said;
  int done = 0;
  const std::function<void(int)> folds_done = [&](int n) {
    if (!progress) return;
    const std::lock_guard<std::mutex> lock(said);
    done += n;
    progress(done * 100.0 / total_folds);
  };
  // The blocks in as many runs of consecutive blocks as there are cores; each
  // run carries its sums from horizon to horizon.
  const int blocks = static_cast<int>((plans.size() + kBlock - 1) / kBlock);
  const int workers = std::clamp(static_cast<int>(std::thread::hardware_concurrency()), 1, std::min(blocks, 8));
  auto run = [&](int worker) {
    HorizonRunner runner(shared);
    for (int b = blocks * worker / workers; b < blocks * (worker + 1) / workers; ++b) {
      const size_t from = static_cast<size_t>(b) * kBlock;
      const int count = static_cast<int>(std::min<size_t>(kBlock, plans.size() - from));
      runner.run_block(&plans[from], count, focus, folds, &out, folds_done);
    }
  };
  std::vector<std::thread> threads;
  for (int w = 1; w < workers; ++w) threads.emplace_back(run, w);
  run(0);
  for (std::thread& t : threads) t.join();
  *results = std::move(out);
  return true;
}

// --- Statistics --------------------------------------------------------------

Rate wilson_rate(int hits, int days) {
  Rate r;
  r.hits = hits;
  r.days = days;
  if (days <= 0) {
    r.high = 1.0;
    return r;
  }
  constexpr double z = 1.959963984540054;  // the 97.5th percentile of the normal distribution
  const double n = days;
  const double p = static_cast<double>(hits) / n;
  const double denominator = 1.0 + z * z / n;
  const double centre = (p + z * z / (2.0 * n)) / denominator;
  const double half = z / denominator * std::sqrt(p * (1.0 - p) / n + z * z / (4.0 * n * n));
  r.rate = p;
  r.low = std::max(0.0, centre - half);
  r.high = std::min(1.0, centre + half);
  return r;
}

Pooled pool(const Backtest& backtest) {
  int map = 0, zero = 0, drift = 0;
  Pooled out;
  for (const Fold& f : backtest.folds) {
    map += f.map_hits;
    zero += f.zero_hits;
    drift += f.drift_hits;
    out.vs_zero.map_only += f.vs_zero.map_only;
    out.vs_zero.other_only += f.vs_zero.other_only;
    out.vs_drift.map_only += f.vs_drift.map_only;
    out.vs_drift.other_only += f.vs_drift.other_only;
  }
  const int days = kAccuracyWindow * static_cast<int>(backtest.folds.size());
  out.map = wilson_rate(map, days);
  out.zero = wilson_rate(zero, days);
  out.drift = wilson_rate(drift, days);
  return out;
}

double mcnemar_p(const Discordance& d) {
  const int n = d.map_only + d.other_only;
  if (n == 0) return 1.0;
  const int k = std::min(d.map_only, d.other_only);
  // 2 * P(X <= k) for X ~ Binomial(n, 1/2), each term in logarithms so that
  // no binomial coefficient overflows.
  const double log_total = std::lgamma(n + 1.0) - n * std::log(2.0);
  double tail = 0.0;
  for (int i = 0; i <= k; ++i) tail += std::exp(log_total - std::lgamma(i + 1.0) - std::lgamma(n - i + 1.0));
  return std::min(1.0, 2.0 * tail);
}

Verdict judge(const Pooled& pooled, int horizon) {
  Verdict v;
  const bool drift = pooled.drift.hits > pooled.zero.hits;
  v.baseline = drift ? Verdict::Baseline::kDrift : Verdict::Baseline::kZero;
  v.discordance = drift ? pooled.vs_drift : pooled.vs_zero;
  v.p = mcnemar_p(v.discordance);
  v.adjusted_p = v.p;
  if (!judged_horizon(horizon)) {
    v.outcome = Verdict::Outcome::kCannotBeJudged;
  } else if (v.adjusted_p < kVerdictLevel && v.discordance.map_only != v.discordance.other_only) {
    v.outcome = v.discordance.map_only > v.discordance.other_only ? Verdict::Outcome::kMapBetter
                                                                  : Verdict::Outcome::kMapWorse;
  }
  return v;
}

std::vector<double> holm_adjusted(const std::vector<double>& p) {
  std::vector<size_t> order(p.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return p[a] < p[b]; });
  std::vector<double> out(p.size());
  double running = 0.0;
  for (size_t rank = 0; rank < order.size(); ++rank) {
    const double times = static_cast<double>(p.size() - rank);
    running = std::max(running, std::min(1.0, p[order[rank]] * times));
    out[order[rank]] = running;
  }
  return out;
}

std::vector<Verdict> judge_horizons(const std::vector<Backtest>& backtests) {
  std::vector<Verdict> out;
  std::vector<double> own;
  for (const Backtest& bt : backtests) {
    out.push_back(judge(pool(bt), bt.options.horizon));
    if (judged_horizon(bt.options.horizon)) own.push_back(out.back().p);
  }
  const std::vector<double> adjusted = holm_adjusted(own);
  size_t next = 0;
  for (Verdict& v : out) {
    if (v.outcome == Verdict::Outcome::kCannotBeJudged) continue;
    v.adjusted_p = adjusted[next++];
    v.outcome = Verdict::Outcome::kNoClearDifference;
    if (v.adjusted_p < kVerdictLevel && v.discordance.map_only != v.discordance.other_only) {
      v.outcome = v.discordance.map_only > v.discordance.other_only ? Verdict::Outcome::kMapBetter
                                                                    : Verdict::Outcome::kMapWorse;
    }
  }
  return out;
}

namespace {

// The regularized incomplete beta function I_x(a, b), by its continued
// fraction (modified Lentz), on the side where it converges fast.
double beta_fraction(double a, double b, double x) {
  constexpr double kTiny = 1e-300, kEpsilon = 1e-15;
  const auto guard = [](double v) { return std::fabs(v) < kTiny ? kTiny : v; };
  double c = 1.0, d = 1.0 / guard(1.0 - (a + b) * x / (a + 1.0));
  double h = d;
  for (int m = 1; m <= 10000; ++m) {
    const double even = m * (b - m) * x / ((a - 1.0 + 2 * m) * (a + 2 * m));
    d = 1.0 / guard(1.0 + even * d);
    c = guard(1.0 + even / c);
    h *= d * c;
    const double odd = -(a + m) * (a + b + m) * x / ((a + 2 * m) * (a + 1.0 + 2 * m));
    d = 1.0 / guard(1.0 + odd * d);
    c = guard(1.0 + odd / c);
    h *= d * c;
    if (std::fabs(d * c - 1.0) < kEpsilon) break;
  }
  return h;
}

double incomplete_beta(double a, double b, double x) {
  if (x <= 0.0) return 0.0;
  if (x >= 1.0) return 1.0;
  const double front = std::exp(std::lgamma(a + b) - std::lgamma(a) - std::lgamma(b) + a * std::log(x) +
                                b * std::log1p(-x));
  if (x < (a + 1.0) / (a + b + 2.0)) return front * beta_fraction(a, b, x) / a;
  return 1.0 - front * beta_fraction(b, a, 1.0 - x) / b;
}

// The x where I_x(a, b) = q, by halving: I_x grows with x.
double inverse_beta(double q, double a, double b) {
  double low = 0.0, high = 1.0;
  for (int i = 0; i < 60; ++i) {
    const double mid = (low + high) / 2.0;
    (incomplete_beta(a, b, mid) < q ? low : high) = mid;
  }
  return (low + high) / 2.0;
}

}  // namespace

Difference paired_difference(const Discordance& d, int days) {
  Difference out;
  const int n = d.map_only + d.other_only;
  if (days <= 0 || n == 0) return out;
  const double k = d.map_only;
  const double half = (1.0 - 0.95) / 2.0;
  // The map's share of the discordant days, theta, has the Clopper-Pearson
  // bounds below; the difference is n / days * (2 theta - 1).
  const double low = d.map_only == 0 ? 0.0 : inverse_beta(half, k, n - k + 1.0);
  const double high = d.other_only == 0 ? 1.0 : inverse_beta(1.0 - half, k + 1.0, n - k);
  const double scale = static_cast<double>(n) / days;
  out.value = static_cast<double>(d.map_only - d.other_only) / days;
  out.low = scale * (2.0 * low - 1.0);
  out.high = scale * (2.0 * high - 1.0);
  return out;
}

}  // namespace engine
