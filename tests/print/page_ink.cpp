// Checks a printed page, rasterized at 360 dpi (a grey PGM from pdftoppm),
// against the screen it was printed from (the program's --screenshot PNG):
// ink exactly where the 8-pin printer puts a dot for a lit pixel, nowhere else.
// At 360 dpi a dot is 3 x 5 pixels. The first band sits 24/72 inch below the
// top edge (two line ends of 12/72) and 30/120 inch from the left; screen
// column x is dot row 24 + x, screen row y the dot columns 30 + 2 (479 - y)
// and the one after it.
// Ink is a pixel darker than mid-grey: poppler smooths edges, and a dot edge
// that falls on a pixel boundary may tint the pixel beyond it a little.
// Exit 0 when they agree, 1 when they differ (the first difference and the
// count on stderr), 2 on unreadable input. Built by CMake with the display
// library, whose PNG reader it uses.
// Usage: page_ink PAGE.pgm SCREEN.png
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "display/graphics.h"

namespace {

using display::kHeight;
using display::kWidth;
constexpr int kDotWidth_px = 3, kDotHeight_px = 5;
constexpr int kTop_dots = 24, kLeft_dots = 30;

struct Gray {
  int width = 0, height = 0;
  std::vector<unsigned char> px;
};

// A binary PGM (P5, maxval 255), as pdftoppm -gray writes it.
bool read_pgm(const char* path, Gray* out) {
  std::ifstream in(path, std::ios::binary);
  std::string magic;
  int maxval = 0;
  if (!(in >> magic >> out->width >> out->height >> maxval) || magic != "P5" || maxval != 255)
    return false;
  in.get();  // the one white-space byte before the data
  out->px.assign(static_cast<size_t>(out->width) * out->height, 0);
  in.read(reinterpret_cast<char*>(out->px.data()), static_cast<std::streamsize>(out->px.size()));
  return in.gcount() == static_cast<std::streamsize>(out->px.size());
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: page_ink PAGE.pgm SCREEN.png\n");
    return 2;
  }
  Gray page;
  auto screen = std::make_unique<display::Screen>();
  base::Error error;
  if (!read_pgm(argv[1], &page)) return std::fprintf(stderr, "%s: not a grey PGM\n", argv[1]), 2;
  if (!display::read_png(argv[2], screen.get(), &error)) {
    return std::fprintf(stderr, "%s\n", error.message().c_str()), 2;
  }
  long differing = 0, inked = 0;
  for (int py = 0; py < page.height; ++py) {
    for (int px = 0; px < page.width; ++px) {
      const int x = py / kDotHeight_px - kTop_dots;
      const int column = px / kDotWidth_px - kLeft_dots;
      const int y = kHeight - 1 - column / 2;
      const bool expected = x >= 0 && x < kWidth && column >= 0 && y >= 0 &&
                            screen->at(x, y) != display::kBlack;
      const bool ink = page.px[static_cast<size_t>(py) * page.width + px] < 128;
      if (ink) ++inked;
      if (ink == expected) continue;
      if (differing++ == 0)
        std::fprintf(stderr, "first difference at page pixel (%d, %d): %s, screen (%d, %d) %s\n",
                     px, py, ink ? "ink" : "no ink", x, y, expected ? "lit" : "dark");
    }
  }
  if (differing > 0) {
    std::fprintf(stderr, "%ld page pixels differ\n", differing);
    return 1;
  }
  if (inked == 0) return std::fprintf(stderr, "the page is blank\n"), 1;
  return 0;
}
