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
constexpr int kPixelsPerDay = 2;     // between the columns of two days
constexpr int kChartTop = 30;        // below the top readout line; the curves may rise this high

// The day column under screen pixel (x, y), the nearest day's: 0 for the
// viewed day, i for the day i steps older; -1 off the chart's columns.
constexpr int column_at(int x, int y) {
  if (y < kChartTop || y > kIndexFloor || x < kLeftEdge - 1 || x > kRightEdge + 1) return -1;
  const int column = (kRightEdge + 1 - x) / kPixelsPerDay;
  return column <= kDaysShown ? column : -1;
}

}  // namespace chart
