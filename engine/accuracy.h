// The accuracy figure: the percent of the 400 days ending at nod - flook
// whose forecast lay within the range of changes over the next flook days.
#pragma once

#include <cstdint>

#include "engine/state.h"

namespace engine {

inline constexpr int kAccuracyWindow = 400;

// The lowest and highest percent change from the close of day d to the closes
// of days d + 1 .. d + flook, in float from double as the figure computes them.
// flook 0 leaves min 1000 and max -1000, so no forecast lies within.
// Requires 0 <= d, d + flook < days.size() and a non-zero close on day d.
struct ChangeRange {
  float min = 1000.0f;
  float max = -1000.0f;
};
ChangeRange change_range(const DayArrays& days, int d, int flook);

// The hit test of the figure: the forecast lies within the range, ends included.
inline bool within(const ChangeRange& range, float forecast) {
  return range.min <= forecast && forecast <= range.max;
}

// Hits over the window / 400 * 100. Days of the window before day 0 or with
// a close of 0 count as misses; flook 0 makes every day a miss.
float accuracy_of(const DayArrays& days, int flook);

// Sets model.accuracy from the model's days and flook and returns it.
float c_acc(Model& model);

}  // namespace engine
