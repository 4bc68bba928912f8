// The learner. Buckets come from change_bucket, the very code the forecast
// uses, so a learned cell is read back for exactly the days it was learned
// from. Sums run in double per cell and are rounded to float once.
#include "engine/learn.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <vector>

#include "engine/accuracy.h"
#include "engine/forecast.h"

namespace engine {
// First is the larger of kMaxLag and focus, so every lag and the base close d - focus lie inside
// the history; last keeps N closes of look-ahead and, unless options.all, the accuracy window plus
// N more days. With nod 1000 and N 30: window_start is 571 and last is 540, or 970 with all.
bool plan_training(const DayArrays& days, const LearnOptions& options, TrainingDays* span,
                   LearnProblem* problem) {
  using Kind = LearnProblem::Kind;
  const int n = options.horizon;
  const int f = options.focus;
  if (n < 1 || n > kMaxHorizon) {
    *problem = {Kind::horizon_out_of_range};
    return false;
  }
  if (f < 0 || f > kMaxFocus) {
    *problem = {Kind::focus_out_of_range};
    return false;
  }
  const int nod = days.nod;
  TrainingDays s;
  s.first = std::max<int>(kMaxLag, f);
  s.window_start = nod - n - (kAccuracyWindow - 1);
  s.last = options.all ? nod - n : s.window_start - 1 - n;
  if (s.last < s.first) {
    // The history holds nod + 1 closes; last >= first needs first + 2N + kAccuracyWindow + 1 of
    // them when holding out, and first + N + 1 with all.
    const int held_out_need = s.first + 2 * n + kAccuracyWindow + 1;
    const int all_need = s.first + n + 1;
    *problem = {Kind::too_short, nod + 1, options.all ? all_need : held_out_need, all_need};
    return false;
  }
  // learn_map passes over the same days, so used counts exactly the days it learns from.
  for (int d = s.first; d <= s.last; ++d) {
    if (days.p[d] == 0.0f || days.p[d - f] == 0.0f) {
      ++s.skipped;
    } else {
      ++s.used;
    }
  }
  if (s.used == 0) {
    *problem = {Kind::no_training_day};
    problem->first = s.first;
    problem->last = s.last;
    return false;
  }
  *span = s;
  return true;
}

float stored_cell(double mean) {
  constexpr double kMax = std::numeric_limits<float>::max();
  // Clamping in double keeps the cast from giving an infinity; a mean equal to kEndMarker moves
  // one float toward zero.
  const float cell = static_cast<float>(std::clamp(mean, -kMax, kMax));
  return cell == kEndMarker ? std::nextafter(kEndMarker, 0.0f) : cell;
}

bool learn_map(const DayArrays& days, const LearnOptions& options, PatternMap& pmap,
               TrainingDays* span, LearnProblem* problem) {
  TrainingDays s;
  if (!plan_training(days, options, &s, problem)) return false;
  const int n = options.horizon;
  const auto focus = static_cast<int16_t>(options.focus);

  std::vector<double> sum(kTableCells, 0.0);
  std::vector<int32_t> count(kTableCells, 0);
  for (int d = s.first; d <= s.last; ++d) {
    const double close = days.p[d];
    if (close == 0.0 || days.p[d - focus] == 0.0f) continue;
    double target = 0.0;
    // With N 3 and close 100 followed by 101, 99 and 102: (0.01 - 0.01 + 0.02) / 3, about 0.0067.
    for (int k = 1; k <= n; ++k) target += (days.p[d + k] - close) / close;
    target /= n;
    for (int lag = 1; lag <= kMaxLag; ++lag) {
      const int16_t bucket = change_bucket(days, d, lag, focus);
      // A lag without a bucket adds nothing for this day, so cells can count fewer days than used.
      if (bucket == kNoBucket) continue;
      const int cell = cell_of(bucket, lag);
      sum[cell] += target;
      ++count[cell];
    }
  }

  // Cells no day reached, and those past kTableCells, stay 0.
  pmap.map.assign(kCells, 0.0f);
  for (int cell = 0; cell < kTableCells; ++cell) {
    if (count[cell] > 0) pmap.map[cell] = stored_cell(sum[cell] / count[cell]);
  }
  pmap.focus = focus;
  pmap.flook = static_cast<int16_t>(n);
  *span = s;
  return true;
}

MapAccuracy evaluate_map(const DayArrays& days, const PatternMap& pmap) {
  MapAccuracy result;
  // Copies with every prediction 0: the baseline, and the start for streaming the learned
  // forecast, leaving the caller's arrays untouched.
  DayArrays zero = days;
  std::fill(zero.pred.begin(), zero.pred.end(), 0.0f);
  result.zero = accuracy_of(zero, pmap.flook);

  DayArrays learned = zero;
  compute_stream(learned, pmap, [](int, double) {});
  result.learned = accuracy_of(learned, pmap.flook);
  return result;
}

std::string format_map(const PatternMap& pmap) {
  std::string out;
  out.reserve(64 * 1024);
  char buf[32];
  int zeros = 0;
  // A run of zero cells is written as 0 and its length: cells 0.5, 0, 0, 0, 1.25 become 0.5, 0, 3,
  // 1.25.
  auto flush_zeros = [&] {
    if (zeros == 0) return;
    std::snprintf(buf, sizeof buf, "0\r\n%d\r\n", zeros);
    out += buf;
    zeros = 0;
  };
  for (int cell = 0; cell < kTableCells; ++cell) {
    const float value = cell < static_cast<int>(pmap.map.size()) ? pmap.map[cell] : 0.0f;
    if (value == 0.0f) {
      ++zeros;
      continue;
    }
    flush_zeros();
    std::snprintf(buf, sizeof buf, "%.9g\r\n", static_cast<double>(value));
    out += buf;
  }
  // A zero run reaching the last cell is written out before the end marker.
  flush_zeros();
  std::snprintf(buf, sizeof buf, "22222\r\n%d\r\n%d\r\n", pmap.focus, pmap.flook);
  out += buf;
  return out;
}

}  // namespace engine
