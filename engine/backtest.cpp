// The walk-forward back-test. Each fold works on the history cut at its day:
// the learner, the forecast and the hit test are the very functions `velmora
// learn`, the stream update and the accuracy figure use, so fold 0 repeats
// what learn prints. Only the window's forecasts are computed: a day's
// forecast reads its own close and earlier ones, so the rest of the stream
// would change nothing that is judged.
// Sections: fold layout; drift; the yardstick; the folds; statistics.
#include "engine/backtest.h"

#include <algorithm>
#include <cmath>
#include <memory>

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

float constant_accuracy(const DayArrays& days, float forecast, int16_t flook) {
  auto constant = std::make_unique<DayArrays>(days);
  constant->pred.fill(forecast);
  return accuracy_of(*constant, flook);
}

Drift best_drift(const DayArrays& days, const std::vector<int>& search_days, int flook) {
  Drift best;
  best.days = static_cast<int>(search_days.size());
  if (flook < 1) return best;  // no change to judge by: every day a miss
  // A constant c hits day d when min_d <= c <= max_d. As min_d <= max_d, the
  // days with max_d < c are among those with min_d <= c, so
  // hits(c) = #{min_d <= c} - #{max_d < c}.
  std::vector<float> mins, maxs;
  mins.reserve(search_days.size());
  maxs.reserve(search_days.size());
  for (int d : search_days) {
    if (days.p[d] == 0.0f) continue;  // a miss for every constant
    const ChangeRange range = change_range(days, d, flook);
    mins.push_back(range.min);
    maxs.push_back(range.max);
  }
  std::sort(mins.begin(), mins.end());
  std::sort(maxs.begin(), maxs.end());
  auto hits = [&](int hundredths) {
    const float c = drift_forecast(hundredths);
    const auto at_most = std::upper_bound(mins.begin(), mins.end(), c) - mins.begin();
    const auto below = std::lower_bound(maxs.begin(), maxs.end(), c) - maxs.begin();
    return static_cast<int>(at_most - below);
  };
  // Candidates by growing magnitude, the positive one first: a later one wins
  // only with strictly more hits.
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
  return best;
}

// --- The yardstick -------------------------------------------------------------

Yardstick yardstick(const DayArrays& days, int16_t flook, int focus) {
  Yardstick out;
  out.zero = constant_accuracy(days, 0.0f, flook);
  if (flook < 1) return out;  // every day a miss for every forecast
  const int nod = std::min<int>(days.nod, kDays - 1);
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
  const int nod = std::min<int>(days.nod, kDays - 1);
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
  cut->pred.fill(0.0f);
  const LearnOptions learn{options.horizon, options.focus, false};
  for (int k = 0; k < count; ++k) {
    Fold fold;
    fold.k = k;
    fold.layout = fold_layout(nod, options, k);
    for (int d = fold.layout.cut + 1; d <= std::min<int>(cut->nod, kDays - 1); ++d) cut->p[d] = 0.0f;
    cut->nod = static_cast<int16_t>(fold.layout.cut);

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
      c_perfn(*cut, pmap, static_cast<int16_t>(d));
    }
    fold.drift = best_drift(*cut, training_days(*cut, fold.training, options.focus), options.horizon);
    judge_window(*cut, options.horizon, fold);
    out.folds.push_back(fold);
    if (progress) progress((k + 1.0) / count * 100.0);
  }
  *result = std::move(out);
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

Verdict judge(const Pooled& pooled) {
  Verdict v;
  const bool drift = pooled.drift.hits > pooled.zero.hits;
  v.baseline = drift ? Verdict::Baseline::kDrift : Verdict::Baseline::kZero;
  v.discordance = drift ? pooled.vs_drift : pooled.vs_zero;
  v.p = mcnemar_p(v.discordance);
  if (v.p < kVerdictLevel && v.discordance.map_only != v.discordance.other_only) {
    v.outcome = v.discordance.map_only > v.discordance.other_only ? Verdict::Outcome::kMapBetter
                                                                  : Verdict::Outcome::kMapWorse;
  }
  return v;
}

}  // namespace engine
