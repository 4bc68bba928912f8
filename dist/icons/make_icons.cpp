// Draws the program's icon with its own screen and palette: a little chart in
// the 16 colours, the grey grid, the red zero line, the light blue range of
// the index, the yellow forecast and the magenta index below. Each size is
// drawn for itself, so that lines stay one pixel sharp.
// Usage: make_icons SIZE OUT.png [SIZE OUT.png ...]
#include <png.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "display/graphics.h"

namespace {

using display::Graphics;

// The curves, as fractions of the plot's height over fractions of its width.
double index_curve(double t) { return 0.55 - 0.45 * t + 0.12 * std::sin(t * 11.0) + 0.05 * std::sin(t * 29.0); }
double forecast_curve(double t) { return 0.5 - 0.05 * std::sin(t * 5.0); }

void polyline(Graphics& g, int left, int top, int width, int height, double (*curve)(double),
              double shift) {
  for (int x = 0; x < width; ++x) {
    const double t = static_cast<double>(x) / (width - 1);
    const double v = std::fmin(1.0, std::fmax(0.0, curve(t) + shift));
    const int y = top + static_cast<int>(std::lround(v * (height - 1)));
    if (x == 0) display::moveto(g, left + x, y);
    else display::lineto(g, left + x, y);
  }
}

void draw_icon(Graphics& g, int size) {
  display::cleardevice(g);
  const int last = size - 1;
  const int border = size >= 96 ? 3 : 1;
  display::setlinestyle(g, 0, 0, 1);
  display::setcolor(g, 1);  // the frame in blue, as the chart's zoom draws it
  for (int i = 0; i < border; ++i) display::rectangle(g, i, i, last - i, last - i);

  const int inner = border + size / 16;
  const int width = size - 2 * inner;
  const int upper_top = inner, upper_height = width * 5 / 8;
  const int lower_top = upper_top + upper_height + size / 16, lower_height = size - inner - lower_top;

  display::setcolor(g, 8);  // the grid
  const int columns = size >= 96 ? 8 : 4;
  for (int i = 0; i <= columns; ++i) {
    const int x = inner + i * (width - 1) / columns;
    display::moveto(g, x, upper_top);
    display::lineto(g, x, upper_top + upper_height - 1);
  }
  for (int i = 0; i <= 4; ++i) {
    const int y = upper_top + i * (upper_height - 1) / 4;
    display::moveto(g, inner, y);
    display::lineto(g, inner + width - 1, y);
  }
  display::setcolor(g, 4);  // the zero line
  display::moveto(g, inner, upper_top + upper_height / 2 + 1);
  display::lineto(g, inner + width - 1, upper_top + upper_height / 2 + 1);

  display::setcolor(g, 9);  // largest rise and fall
  polyline(g, inner, upper_top, width, upper_height, index_curve, -0.12);
  polyline(g, inner, upper_top, width, upper_height, index_curve, 0.2);
  display::setcolor(g, 14);  // the forecast
  polyline(g, inner, upper_top, width, upper_height, forecast_curve, 0.0);
  display::setcolor(g, 13);  // the index
  const int thick = size >= 96 ? 3 : 1;
  display::setlinestyle(g, 0, 0, thick);
  polyline(g, inner, lower_top, width, lower_height, index_curve, 0.0);
  display::setlinestyle(g, 0, 0, 1);
}

bool write_rgb_png(const Graphics& g, int size, const char* path) {
  FILE* out = std::fopen(path, "wb");
  if (!out) return false;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    std::fclose(out);
    return false;
  }
  png_init_io(png, out);
  png_set_IHDR(png, info, size, size, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  std::vector<png_byte> row(static_cast<size_t>(size) * 3);
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) {
      const uint32_t rgb = display::kPalette[g.screen.at(x, y)];
      row[x * 3] = static_cast<png_byte>(rgb >> 16);
      row[x * 3 + 1] = static_cast<png_byte>(rgb >> 8);
      row[x * 3 + 2] = static_cast<png_byte>(rgb);
    }
    png_write_row(png, row.data());
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return std::fclose(out) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3 || argc % 2 == 0) {
    std::fprintf(stderr, "usage: make_icons SIZE OUT.png [SIZE OUT.png ...]\n");
    return 2;
  }
  std::unique_ptr<display::Backend> backend = display::make_headless_backend();
  auto g = std::make_unique<Graphics>();
  g->backend = backend.get();
  int16_t driver = 0, mode = 0;
  display::detectgraph(*g, &driver, &mode);
  display::initgraph(*g, &driver, &mode, "");
  for (int i = 1; i + 1 < argc; i += 2) {
    const int size = std::atoi(argv[i]);
    if (size < 16 || size > display::kHeight) {
      std::fprintf(stderr, "make_icons: size %s is not 16 to %d\n", argv[i], display::kHeight);
      return 2;
    }
    draw_icon(*g, size);
    if (!write_rgb_png(*g, size, argv[i + 1])) {
      std::fprintf(stderr, "make_icons: cannot write %s\n", argv[i + 1]);
      return 3;
    }
  }
  return 0;
}
