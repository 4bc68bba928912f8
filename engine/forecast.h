// The forecast of one day from the pattern map, and the forecasts of days
// 201..nod in a row (the stream; writing it and the accuracy are the
// caller's next steps: see engine/prd.h and engine/accuracy.h).
#pragma once

#include <cstdint>
#include <functional>

#include "engine/state.h"

namespace engine {

inline constexpr int16_t kFirstComputedDay = 201;
// change_bucket's answer when there is no bucket (see there).
inline constexpr int16_t kNoBucket = -1;

// The one change bucket, shared by the forecast and the learner:
// v = (base - earlier) / base * 100 + 50 in double from the float closes,
// truncated toward zero, above 99 -> 99, below 0 -> 0, not a number -> 0.
// Decided in double, so no v reaches an integer conversion out of range.
inline int bucket_of_change(double base_close, double earlier_close) {
  const double v = (base_close - earlier_close) / base_close * 100.0 + 50.0;
  if (v >= kBuckets - 1) return kBuckets - 1;
  if (v >= 0.0) return static_cast<int>(v);
  return 0;
}

// bucket_of_change of day ref - lag against the base day ref - focus;
// kNoBucket when a day lies outside the arrays or the base close is 0 or
// not finite.
int16_t change_bucket(const DayArrays& days, int ref, int lag, int focus);

// A forecast stored as single precision: beyond its range it becomes the
// largest value of its sign, so that the stream file never holds "inf", which
// the reader (and so the next start) refuses; not a number becomes 0.
float stored_forecast(double v);

// pred[ref] = 100 * mean of the map cells cell_of(bucket, lag), lags
// 1..kMaxLag. A day without a forecast (ref below kMaxLag, base day before
// day 0 or after ref, base close 0 or not finite, map not reserved) gets
// pred[ref] = 0; a ref outside the arrays changes nothing. Returns 1.
int c_perfn(DayArrays& days, const PatternMap& pmap, int ref);

// Called after each day of the stream update with the day and d / nod * 100
// (shown with "%3.0f").
using DayProgress = std::function<void(int day, double percent)>;

// c_perfn for each day 201..nod in order, reporting each day.
void compute_stream(DayArrays& days, const PatternMap& pmap, const DayProgress& progress);

}  // namespace engine
