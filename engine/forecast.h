// The forecast of one day from the pattern map, and the stream update that
// recomputes days 201..nod.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "engine/state.h"

namespace engine {

inline constexpr int16_t kFirstComputedDay = 201;
inline constexpr int16_t kMaxLag = 199;
// change_bucket's answer when there is no bucket (see there).
inline constexpr int16_t kNoBucket = -1;

// Change bucket 0..99 of day ref - lag against the base day ref - focus:
// v = (base - earlier) / base * 100 + 50 in double from the float closes,
// truncated toward zero, above 99 -> 99, below 0 -> 0. v not a number -> 0.
// kNoBucket when a day lies outside 0..kDays-1 or the base close is 0 or
// not finite.
int16_t change_bucket(const DayArrays& days, int16_t ref, int16_t lag, int16_t focus);

// pred[ref] = 100 * mean of the map cells (bucket * 200 + lag, lags 1..199);
// jp is left on the last cell read. A day without a forecast (ref below 199,
// base day before day 0 or after ref, base close 0 or not finite, map not
// reserved) gets pred[ref] = 0; a ref outside 0..kDays-1 changes nothing.
// Returns 1.
int c_perfn(DayArrays& days, PatternMap& pmap, int16_t ref);

// Called after each day of the stream update with the day and d / nod * 100
// (shown with "%3.0f").
using DayProgress = std::function<void(int16_t day, double percent)>;

// c_perfn for each day 201..nod in order, reporting each day.
void compute_stream(DayArrays& days, PatternMap& pmap, const DayProgress& progress);

// The whole stream update: compute_stream, wrtpred to `prd_path`, c_acc.
// The accuracy is recomputed even when writing fails; then false is returned
// with the one-line reason in *error.
bool stream_update(Model& model, const std::string& prd_path, const std::string& prd_name,
                   const DayProgress& progress, std::string* error);

}  // namespace engine
