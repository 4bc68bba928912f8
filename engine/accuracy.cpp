// The accuracy figure. A day of the window counts as a hit when its forecast
// lies within the lowest and highest change over the flook days after it; the
// count is always taken over 400, so days missing from a short history (or
// with no close to divide by) count as misses.
#include "engine/accuracy.h"

#include <algorithm>

namespace engine {

float accuracy_of(const DayArrays& days, int16_t flook) {
  if (flook < 0) return 0.0f;
  int nod = std::min<int>(days.nod, kDays - 1);
  int stop = nod - flook;
  int start = stop - (kAccuracyWindow - 1);
  int goodforcast = 0;
  for (int d = std::max(start, 0); d <= stop; ++d) {
    float close = days.p[d];
    if (close == 0.0f) continue;
    float max = -1000.0f;
    float min = 1000.0f;
    for (int k = 1; k <= flook; ++k) {
      float chg = static_cast<float>(
          (static_cast<double>(days.p[d + k]) / static_cast<double>(close) - 1.0) * 100.0);
      if (chg > max) max = chg;
      if (chg < min) min = chg;
    }
    if (min <= days.pred[d] && days.pred[d] <= max) ++goodforcast;
  }
  return static_cast<float>(static_cast<double>(goodforcast) / kAccuracyWindow * 100.0);
}

float c_acc(Model& model) {
  model.accuracy = accuracy_of(model.days, model.pmap.flook);
  return model.accuracy;
}

}  // namespace engine
