// The forecast: for each lag 1..199 the change from day ref - lag to the base
// day picks a row (bucket) of the pattern map; the forecast is 100 times the
// mean of the cells picked. c_perfn is the hot loop of the stream update, so
// the checks that keep it inside the arrays run once per day, not per lag.
#include "engine/forecast.h"

#include <algorithm>
#include <cmath>
#include <limits>


namespace engine {
float stored_forecast(double v) {
  constexpr double kMax = std::numeric_limits<float>::max();
  if (std::isnan(v)) return 0.0f;
  return static_cast<float>(std::clamp(v, -kMax, kMax));
}

namespace {

inline bool usable_base(float close) { return close != 0.0f && std::isfinite(close); }

int last_day(const DayArrays& days) { return days.nod < days.size() ? days.nod : days.size() - 1; }

}  // namespace

int16_t change_bucket(const DayArrays& days, int ref, int lag, int focus) {
  int base = ref - focus;
  int earlier = ref - lag;
  if (base < 0 || base >= days.size() || earlier < 0 || earlier >= days.size()) return kNoBucket;
  float base_close = days.p[base];
  if (!usable_base(base_close)) return kNoBucket;
  return static_cast<int16_t>(bucket_of_change(base_close, days.p[earlier]));
}

int c_perfn(DayArrays& days, const PatternMap& pmap, int ref) {
  if (ref < 0 || ref >= days.size()) return 1;
  int base = ref - pmap.focus;
  if (ref < kMaxLag || base < 0 || base > ref || pmap.map.size() < static_cast<size_t>(kCells) ||
      !usable_base(days.p[base])) {
    days.pred[ref] = 0.0f;
    return 1;
  }
  const float* p = days.p.data();
  const float* map = pmap.map.data();
  const double base_close = p[base];
  float sum = 0.0f;
  float count = 0.0f;
  for (int lag = 1; lag <= kMaxLag; ++lag) {
    sum = sum + map[cell_of(bucket_of_change(base_close, p[ref - lag]), lag)];
    count = count + 1.0f;
  }
  days.pred[ref] = stored_forecast(static_cast<double>(sum) / static_cast<double>(count) * 100.0);
  return 1;
}

void compute_stream(DayArrays& days, const PatternMap& pmap, const DayProgress& progress) {
  int last = last_day(days);
  for (int d = kFirstComputedDay; d <= last; ++d) {
    c_perfn(days, pmap, d);
    if (progress) {
      progress(d, static_cast<double>(d) / days.nod * 100.0);
    }
  }
}

}  // namespace engine
