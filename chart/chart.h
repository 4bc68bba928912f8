// The chart: graphics start-up, the screen frame, the grid and the three
// curves with their readouts, drawn only through the display services.
//
// Geometry shared by every piece: the viewed day c = nod - hs is drawn at
// x = 610 and the day i steps older at x = 610 - 2i (i = 0..300); the forecast
// scale is y = 200 - 10 * percent, the index baseline y = 340.
// Contents: state; coordinate conversion; start-up and frame; grid; curves; redraw.
#pragma once

#include <cstdint>

#include "display/graphics.h"
#include "engine/state.h"

namespace chart {

// Graphics start-up results and the program's current drawing colour.
struct ChartState {
  int16_t color = 15;   // `color`: set by mk_box and the curves
  int16_t g_driver = 0;
  int16_t g_mode = 0;
  int16_t g_error = 0;  // graphresult after initgraph: 0 or a negative code
};

// What the user looks at: `hs` trading days back from the newest day.
struct View {
  int16_t hs = 0;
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
int opengraph(display::Graphics& g, ChartState& cs);

// Clears the screen and sets the line style and palette the chart is drawn
// with. Without open graphics the clear raises display::NotInitialized.
void setup_screen(display::Graphics& g);

// 15 zoom rectangles that flash and vanish, then the blue double frame
// (0,0)-(639,479) and (2,2)-(637,477); leaves colour 1, 1-pixel lines. Returns 1.
int mk_box(display::Graphics& g, ChartState& cs);

// Dark-grey grid, cyan percent scale, the red 10-day marker and, only when
// hs is 0, the yellow most-recent marker. Leaves colour 15. Returns 1.
int draw_grid(display::Graphics& g, const View& view);

// The index curve: closes of the viewed day and the 300 before it against the
// viewed day's close, baseline 340, floor 450. Ends at day 0 when the history
// is shorter. Returns 1.
int p_s(display::Graphics& g, ChartState& cs, const engine::DayArrays& days, const View& view);

// The red zero line, the forecast curve, the readouts, command hints and
// legend. Returns 1.
int p_pred(display::Graphics& g, ChartState& cs, const engine::Model& model, const View& view);

// The rise curve of what followed each day within flook days, then p_lactual.
// Plotted days with close 0 are skipped; the curves end at day 0. Returns 1.
int p_actual(display::Graphics& g, ChartState& cs, const engine::Model& model, const View& view);

// The fall curve, the counterpart of the rise curve. Returns 1.
int p_lactual(display::Graphics& g, const engine::Model& model, const View& view);

// The whole chart anew: cleardevice, mk_box, draw_grid, p_s, p_pred, p_actual.
void redraw(display::Graphics& g, ChartState& cs, const engine::Model& model, const View& view);

}  // namespace chart
