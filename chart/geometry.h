// Where the chart stands on the 640x480 screen. The viewed day is drawn at
// x = kRightEdge and the day i steps older at x = kRightEdge - 2i, i = 0 ..
// kDaysShown; the forecast scale puts p percent at y = kForecastZero - 10p;
// the index curve hangs from kIndexBaseline and goes no lower than kIndexFloor.
#pragma once

namespace chart {

constexpr int kRightEdge = 610;      // x of the viewed day
constexpr int kLeftEdge = 10;        // x where the grid and the zero line end
constexpr int kDaysShown = 300;      // days drawn before the viewed day
constexpr int kForecastZero = 200;   // y of 0 % on the forecast scale
constexpr int kIndexBaseline = 340;  // y of the viewed day's close on the index curve
constexpr int kIndexFloor = 450;     // lowest y of the index curve, and the grid's bottom line

}  // namespace chart
