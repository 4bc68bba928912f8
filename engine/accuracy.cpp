// The accuracy figure. A day of the window counts as a hit when its forecast
// lies within the lowest and highest change over the flook days after it; the
// count is always taken over 400, so days missing from a short history (or
// with no close to divide by) count as misses.
#include "engine/accuracy.h"

#include <algorithm>

namespace engine {

ChangeRange change_range(const DayArrays& days, int d, int flook) {
  ChangeRange range;
  const double close = days.p[d];
  for (int k = 1; k <= flook; ++k) {
    float chg = static_cast<float>((static_cast<double>(days.p[d + k]) / close - 1.0) * 100.0);
    if (chg > range.max) range.max = chg;
    if (chg < range.min) range.min = chg;
  }
  return range;
}

float accuracy_of(const DayArrays& days, int flook) {
  if (flook < 0) return 0.0f;
  int nod = std::min<int>(days.nod, days.size() - 1);
  int stop = nod - flook;
  int start = stop - (kAccuracyWindow - 1);
  int goodforcast = 0;
  for (int d = std::max(start, 0); d <= stop; ++d) {
    if (days.p[d] == 0.0f) continue;
    if (within(change_range(days, d, flook), days.pred[d])) ++goodforcast;
  }
  return static_cast<float>(static_cast<double>(goodforcast) / kAccuracyWindow * 100.0);
}

float c_acc(Model& model) {
  model.accuracy = accuracy_of(model.days, model.pmap.flook);
  return model.accuracy;
}

}  // namespace engine
