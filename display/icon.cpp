// The icon: the grey grid, the red zero line, the light blue range of the
// index, the yellow forecast and the magenta index below, in a blue frame.
#include "display/icon.h"

#include <cmath>
#include <memory>

namespace display {

namespace {

// The curves, as fractions of the plot's height over fractions of its width.
double index_curve(double t) { return 0.55 - 0.45 * t + 0.12 * std::sin(t * 11.0) + 0.05 * std::sin(t * 29.0); }
double forecast_curve(double t) { return 0.5 - 0.05 * std::sin(t * 5.0); }

void polyline(Graphics& g, int left, int top, int width, int height, double (*curve)(double),
              double shift) {
  for (int x = 0; x < width; ++x) {
    const double t = static_cast<double>(x) / (width - 1);
    const double v = std::fmin(1.0, std::fmax(0.0, curve(t) + shift));
    const int y = top + static_cast<int>(std::lround(v * (height - 1)));
    if (x == 0) moveto(g, left + x, y);
    else lineto(g, left + x, y);
  }
}

}  // namespace

void draw_icon(Graphics& g, int size) {
  cleardevice(g);
  const int last = size - 1;
  const int border = size >= 96 ? 3 : 1;
  setlinestyle(g, 0, 0, 1);
  setcolor(g, 1);  // the frame in blue, as the chart's zoom draws it
  for (int i = 0; i < border; ++i) rectangle(g, i, i, last - i, last - i);

  const int inner = border + size / 16;
  const int width = size - 2 * inner;
  const int upper_top = inner, upper_height = width * 5 / 8;
  const int lower_top = upper_top + upper_height + size / 16, lower_height = size - inner - lower_top;

  setcolor(g, 8);  // the grid
  const int columns = size >= 96 ? 8 : 4;
  for (int i = 0; i <= columns; ++i) {
    const int x = inner + i * (width - 1) / columns;
    moveto(g, x, upper_top);
    lineto(g, x, upper_top + upper_height - 1);
  }
  for (int i = 0; i <= 4; ++i) {
    const int y = upper_top + i * (upper_height - 1) / 4;
    moveto(g, inner, y);
    lineto(g, inner + width - 1, y);
  }
  setcolor(g, 4);  // the zero line
  moveto(g, inner, upper_top + upper_height / 2 + 1);
  lineto(g, inner + width - 1, upper_top + upper_height / 2 + 1);

  setcolor(g, 9);  // largest rise and fall
  polyline(g, inner, upper_top, width, upper_height, index_curve, -0.12);
  polyline(g, inner, upper_top, width, upper_height, index_curve, 0.2);
  setcolor(g, 14);  // the forecast
  polyline(g, inner, upper_top, width, upper_height, forecast_curve, 0.0);
  setcolor(g, 13);  // the index
  const int thick = size >= 96 ? 3 : 1;
  setlinestyle(g, 0, 0, thick);
  polyline(g, inner, lower_top, width, lower_height, index_curve, 0.0);
  setlinestyle(g, 0, 0, 1);
}

std::vector<uint32_t> icon_argb(int size) {
  if (size < 16) size = 16;
  if (size > kHeight) size = kHeight;
  std::unique_ptr<OffscreenDevice> device = open_offscreen();
  draw_icon(device->g, size);
  std::vector<uint32_t> argb(static_cast<size_t>(size) * static_cast<size_t>(size));
  for (int y = 0; y < size; ++y)
    for (int x = 0; x < size; ++x)
      argb[static_cast<size_t>(y) * static_cast<size_t>(size) + static_cast<size_t>(x)] =
          0xFF000000u | kPalette[device->g.screen.at(x, y)];
  return argb;
}

}  // namespace display
