// The accuracy figure: the percent of the 400 days ending at nod - flook
// whose forecast lay within the range of changes over the next flook days.
#pragma once

#include <cstdint>

#include "engine/state.h"

namespace engine {

inline constexpr int kAccuracyWindow = 400;

// Hits over the window / 400 * 100. Days of the window before day 0 or with
// a close of 0 count as misses; flook 0 makes every day a miss.
float accuracy_of(const DayArrays& days, int16_t flook);

// Sets model.accuracy from the model's days and flook and returns it.
float c_acc(Model& model);

}  // namespace engine
