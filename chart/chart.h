// The chart: graphics start-up, the screen frame, the grid and the three
// curves with their readouts, drawn only through the display services.
//
// The geometry shared by every piece is in chart/geometry.h: the viewed day
// c = nod - hs stands at the right edge, the 300 days before it to its left.
// Contents: view; coordinate conversion; start-up and frame; grid; curves; redraw.
#pragma once

#include <cstdint>

#include "chart/geometry.h"
#include "display/graphics.h"
#include "engine/state.h"

namespace chart {

// What the user looks at: `hs` trading days back from the newest day.
struct View {
  int hs = 0;
};

// A pixel coordinate from a computed value: truncated toward zero into the
// signed 16-bit range; beyond it saturates at -32768 / 32767, NaN gives -32768.
int16_t to_px(double v);

// The close of day d, or 0 ("no close") for a day outside the arrays.
float close_of(const engine::DayArrays& days, int d);
// The forecast of day d, or 0 for a day outside the arrays.
float pred_of(const engine::DayArrays& days, int d);

// Opens graphics (detect, init) and returns graphresult: 0, or a negative
// code that grapherrormsg puts in words. What to say about a failure is the
// caller's choice.
int opengraph(display::Graphics& g);

// The drawing procedures below return int, always 1, as the original's did;
// no caller reads it.

// Clears the screen and sets the line style and palette the chart is drawn
// with. Without open graphics the clear raises display::NotInitialized.
void setup_screen(display::Graphics& g);

// 15 zoom rectangles that flash and vanish, then the blue double frame
// (0,0)-(639,479) and (2,2)-(637,477); leaves colour 1, 1-pixel lines.
int mk_box(display::Graphics& g);

// Dark-grey grid, cyan percent scale, the red 10-day marker and, only when
// hs is 0, the yellow most-recent marker. Leaves colour 15.
int draw_grid(display::Graphics& g, const View& view);

// The index curve: closes of the viewed day and the 300 before it against the
// viewed day's close, from kIndexBaseline down to kIndexFloor at most. Ends at day 0 when the history
// is shorter.
int p_s(display::Graphics& g, const engine::DayArrays& days, const View& view);

// The red zero line, the forecast curve, the readouts, command hints and
// legend.
int p_pred(display::Graphics& g, const engine::Model& model, const View& view);

// The rise curve of what followed each day within flook days, then p_lactual.
// Plotted days with close 0 are skipped; the curves end at day 0.
int p_actual(display::Graphics& g, const engine::Model& model, const View& view);

// The fall curve, the counterpart of the rise curve.
int p_lactual(display::Graphics& g, const engine::Model& model, const View& view);

// The whole chart anew: cleardevice, mk_box, draw_grid, p_s, p_pred, p_actual.
void redraw(display::Graphics& g, const engine::Model& model, const View& view);

}  // namespace chart
