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
#include <memory>

#include "display/graphics.h"
#include "tests/print/page_raster.h"

namespace {

using display::kHeight;
using display::kWidth;
constexpr int kDotWidth_px = 3, kDotHeight_px = 5;
constexpr int kTop_dots = 24, kLeft_dots = 30;

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: page_ink PAGE.pgm SCREEN.png\n");
    return 2;
  }
  velmora_testing::PageRaster page;
  auto screen = std::make_unique<display::Screen>();
  if (!velmora_testing::read_page_and_screen(argv[1], "P5", "grey PGM", argv[2], &page, screen.get())) return 2;
  long differing = 0, inked = 0;
  for (int py = 0; py < page.height; ++py) {
    for (int px = 0; px < page.width; ++px) {
      const int x = py / kDotHeight_px - kTop_dots;
      const int column = px / kDotWidth_px - kLeft_dots;
      const int y = kHeight - 1 - column / 2;
      const bool expected = x >= 0 && x < kWidth && column >= 0 && y >= 0 &&
                            screen->at(x, y) != display::kBlack;
      const bool ink = page.grey(px, py) < 128;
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
