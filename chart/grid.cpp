// The fixed background of the chart: grid, percent scale and the two markers.
#include "chart/chart.h"

namespace chart {

namespace {

void line(display::Graphics& g, int x1, int y1, int x2, int y2) {
  display::moveto(g, x1, y1);
  display::lineto(g, x2, y2);
}

}  // namespace

int draw_grid(display::Graphics& g, const View& view) {
  const int16_t xstart = kRightEdge, ystart = kForecastZero, xstop = kLeftEdge;
  display::setcolor(g, display::kDarkGray);
  // At 10 pixels per percent these lines mark -1% (210) to -5% (250) and +1% (190) to +5% (150);
  // kIndexFloor adds the bottom line.
  for (int y : {210, 220, 230, 240, 250, 190, 180, 170, 160, 150, kIndexFloor}) line(g, xstart, y, xstop, y);
  display::setcolor(g, display::kDarkGray);
  // This is the line where the viewed day's close stands on the index curve.
  line(g, xstart, kIndexBaseline, xstop, kIndexBaseline);

  display::setcolor(g, display::kCyan);
  display::settextstyle(g, 0, 0, 1);
  static const struct {
    const char* text;
    int y;
  } labels[] = {{"-1%", 207}, {"-2%", 217}, {"-3%", 227}, {"-4%", 237},
                {"-5%", 247}, {" 0%", ystart - 3}, {"+1%", 187}, {"+2%", 177},
                {"+3%", 167}, {"+4%", 157}, {"+5%", 147}};
  // Each label is drawn 3 pixels above its grid line, for example -1% at 207 over the line at 210.
  for (const auto& label : labels) display::outtextxy(g, xstart, label.y, label.text);

  display::setcolor(g, display::kDarkGray);
  // The lines are 20 pixels apart, which is 10 days at 2 pixels per day; the 31 lines run from x
  // 610 down to x 10 and span the 300 days shown.
  for (int16_t k = 0; k <= 30; ++k) line(g, xstart - 20 * k, 150, xstart - 20 * k, kIndexFloor);
  line(g, kRightEdge, 100, kRightEdge, 140);
  // The two ticks stand 20 pixels apart, one 10-day span, and the red arrows below point outward
  // from them.
  line(g, 590, 100, 590, 140);

  display::setcolor(g, display::kRed);
  line(g, kRightEdge, 120, 630, 120);
  line(g, kRightEdge, 120, 615, 123);
  line(g, kRightEdge, 120, 615, 117);
  line(g, 590, 120, 570, 120);
  line(g, 590, 120, 585, 123);
  line(g, 590, 120, 585, 117);
  display::outtextxy(g, 445, 115, "10 trading days");

  if (view.hs == 0) {
    display::setcolor(g, display::kYellow);
    display::moveto(g, 590, 50);
    display::lineto(g, kRightEdge, 50);
    display::lineto(g, kRightEdge, 85);
    display::lineto(g, 613, 82);
    display::moveto(g, kRightEdge, 85);
    display::lineto(g, 607, 82);
    display::outtextxy(g, 450, 45, "Most Recent data");
  }
  // Colour 15 is left set for whatever is drawn next.
  display::setcolor(g, display::kWhite);
  return 1;
}

}  // namespace chart
