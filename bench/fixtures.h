// Data sets shared by the benchmarks.
#pragma once

#include "engine/state.h"

namespace bench {

// A random walk of `closes` days (by default 6000) around 1000, with a fixed
// seed so that every run works on the same closes; a longer one starts with
// the same days.
inline engine::DayArrays full_history(int closes = engine::kDays) {
  engine::DayArrays days;
  days.hold(closes);
  unsigned seed = 12345;
  double close = 1000.0;
  for (int d = 0; d < closes; ++d) {
    seed = seed * 1103515245u + 12345u;
    const double step = (static_cast<double>((seed >> 8) % 2001) - 1000.0) / 1000.0;  // -1..1
    close *= 1.0 + 0.012 * step;
    days.p[d] = static_cast<float>(close);
  }
  days.nod = closes - 1;
  return days;
}

}  // namespace bench
