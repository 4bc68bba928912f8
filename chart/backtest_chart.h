// The back-test as a 640x480 picture in the chart's own colours: per fold
// (oldest left) the hit rates of the map, the forecast of 0 and drift as bars,
// the map's 95 % interval as a white whisker, the pooled rates with all three
// intervals at the right, the figures under each group, a legend and the
// verdict. Drawn only through the display services.
#pragma once

#include <string>
#include <vector>

#include "display/graphics.h"
#include "engine/backtest.h"

namespace chart {

// Draws on the open device `g` (cleared first). `dates`, when not null,
// holds the ISO date of each day of the history and puts the windows' dates
// under the folds.
void draw_backtest(display::Graphics& g, const engine::Backtest& backtest,
                   const std::vector<std::string>* dates);

// The verdict in words, one line, e.g. "the map beats the best baseline, drift
// (McNemar p = 0.003: of 180 days where only one hit, the map hit 110)";
// the table of `velmora backtest` prints the same words.
std::string verdict_text(const engine::Verdict& verdict);

}  // namespace chart
