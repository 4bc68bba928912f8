// Graphics start-up and the blue double frame around the screen.
#include <cmath>

#include "chart/chart.h"

namespace chart {

// A NaN is tested first because every comparison with NaN is false, so it would otherwise reach
// the cast, where an out-of-range value is undefined. Beyond ±32768 the result saturates: 1e9
// gives 32767 and -40000.5 gives -32768.
int16_t to_px(double v) {
  if (std::isnan(v)) return INT16_MIN;
  if (v >= 32767.0) return INT16_MAX;
  if (v <= -32768.0) return INT16_MIN;
  return static_cast<int16_t>(v);  // truncates toward zero
}

float close_of(const engine::DayArrays& days, int d) {
  // Any d before day 0 or past the arrays reads as 0, which the curves take as "no close"; p_s,
  // for one, stops at once when the viewed day's close is 0.
  if (d < 0 || d >= days.size()) return 0.0f;
  return days.p[static_cast<size_t>(d)];
}

float pred_of(const engine::DayArrays& days, int d) {
  if (d < 0 || d >= days.size()) return 0.0f;
  return days.pred[static_cast<size_t>(d)];
}

int opengraph(display::Graphics& g) {
  int16_t driver = 0, mode = 0;
  // detectgraph fills driver and mode, and initgraph then opens graphics with them.
  display::detectgraph(g, &driver, &mode);
  display::initgraph(g, &driver, &mode, "");
  return display::graphresult(g);
}

void setup_screen(display::Graphics& g) {
  display::cleardevice(g);
  display::setlinestyle(g, 0, 0, 1);
  display::setpalette(g, 0, 0);
}

int mk_box(display::Graphics& g) {
  const int16_t xmax = 639, ymax = 479, x = 0, y = 0;
  display::setlinestyle(g, 0, 0, 3);
  // The zoom: each rectangle flashes blue and is painted over in black at once.
  for (int16_t box = 10; box <= 230; box = static_cast<int16_t>(box + 15)) {
    // The rectangles grow around the point (320,240), 15 pixels on each side per step: box 10
    // gives (240,230)-(400,250), and the last, box 220, gives (30,20)-(610,460).
    const int16_t left = static_cast<int16_t>(250 - box);
    const int16_t top = static_cast<int16_t>(240 - box);
    const int16_t right = static_cast<int16_t>(box + 390);
    const int16_t bottom = static_cast<int16_t>(box + 240);
    display::setcolor(g, display::kBlue);
    display::rectangle(g, left, top, right, bottom);
    display::setcolor(g, display::kBlack);
    display::rectangle(g, left, top, right, bottom);
  }
  // The zoom used 3-pixel lines; the frame and everything drawn after it use 1-pixel lines.
  display::setlinestyle(g, 0, 0, 1);
  display::setcolor(g, display::kBlue);
  display::moveto(g, x, y);
  display::lineto(g, xmax, y);
  display::lineto(g, xmax, ymax);
  display::lineto(g, x, ymax);
  display::lineto(g, x, y);
  // The inner frame sits 2 pixels inside the outer one.
  display::moveto(g, x + 2, y + 2);
  display::lineto(g, xmax - 2, y + 2);
  display::lineto(g, xmax - 2, ymax - 2);
  display::lineto(g, x + 2, ymax - 2);
  display::lineto(g, x + 2, y + 2);
  return 1;
}

}  // namespace chart
