// The back-test as a 640x480 picture in the chart's own colours, for a reader
// who is not a statistician: the verdict first in plain words, one line on
// what a hit is, then per fold (oldest left, each named by its number in the
// table, 0 the newest) and over all folds the hit rate
// of the map, the forecast of 0 and drift as points with their 95 % interval
// lines on a zoomed scale (points, not bars: nothing is measured from a cut-off
// bottom), the figures under each group, a legend, and the technical figures
// in grey at the foot. Drawn only through the display services.
#pragma once

#include <string>
#include <vector>

#include "display/graphics.h"
#include "engine/backtest.h"

namespace chart {

// Draws on the open device `g` (cleared first). `dates`, when not empty,
// holds the day number of each day of the history (engine/dates.h) and names
// the folds' windows by their dates.
void draw_backtest(display::Graphics& g, const engine::Backtest& backtest, const std::vector<int>& dates);

// Why horizon 1 cannot be judged, in a few words: "one day ahead the range
// is a single change, which a forecast hits only by matching it exactly".
std::string cannot_be_judged_reason();

// The verdict in words, one line, e.g. "the map beats the best baseline, drift
// (McNemar p = 0.003: of 180 days where only one hit, the map hit 110)";
// the table of `velmora backtest` prints the same words.
std::string verdict_text(const engine::Verdict& verdict);

// The verdict for everybody, e.g. "The map's forecasts came true more often
// than simply forecasting the average drift of the days before: 83.9 %
// against 80.9 %; a difference this large would come by chance about 2 times
// in 10,000."
std::string plain_verdict(const engine::Pooled& pooled, const engine::Verdict& verdict);

// --- Several horizons ----------------------------------------------------------

// One horizon's verdict (engine::judge_horizons) in a few words for the
// table's last column, e.g. "better than drift", "worse than no change",
// "no clear difference from drift", "cannot be judged: the range of one day
// is a single change" (the sentence under the table says more).
std::string horizon_verdict_text(const engine::Verdict& verdict);

// The verdicts of all horizons (given in increasing order), allowing for
// their number, in one sentence for everybody, e.g. "Allowing for the 6
// horizons tested, the map does better than drift at horizons 5 to 15 and
// worse than drift at horizons 40 to 60; at the other horizons it cannot be
// told from the better simple forecast." or "There is no horizon where the
// map clearly does better than the simple forecasts."; with horizon 1 among
// them, a last sentence says why it cannot be judged.
std::string horizons_in_words(const std::vector<engine::Backtest>& backtests);

// Draws the back-tests at several horizons (increasing) on the open device
// `g` (cleared first): the sentence above at the top, why hit rates rise with
// the horizon, then at each horizon that can be judged the map's hit rate
// minus the better simple forecast's in percentage points, with its 95 %
// interval, around a marked zero line, green where the map is clearly better
// (allowing for the horizons tested), red where clearly worse, grey
// otherwise; the verdict strip in the same colours; the legend and the
// method in a few lines.
void draw_horizons(display::Graphics& g, const std::vector<engine::Backtest>& backtests);

// How often chance alone gives a split as uneven as p-value `p` says: "about 2
// times in 10,000", "about once in 10", "less than once in a million".
std::string chance_in_words(double p);

}  // namespace chart
