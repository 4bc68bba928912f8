// Checks a colour page, rasterized by pdftoppm (a PPM at DPI), against the
// screen it was printed from (the program's --screenshot PNG): the sheet is
// the landscape sheet of PAPER; the centre of every screen pixel's square has
// the print colour of that pixel's palette index; everything outside the
// chart and the two text bands around it is white paper.
// Exit 0 when they agree, 1 when they differ (the first difference and the
// count on stderr), 2 on unreadable input.
// Usage: page_colour PAGE.ppm SCREEN.png DPI letter|a4
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "display/graphics.h"
#include "print/colour_page.h"
#include "tests/print/page_raster.h"

namespace {

// Poppler's colours may be off by a step or two after colour management.
bool near(uint32_t a, uint32_t b) {
  for (int shift : {0, 8, 16}) {
    if (std::abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF)) > 3)
      return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fprintf(stderr, "usage: page_colour PAGE.ppm SCREEN.png DPI letter|a4\n");
    return 2;
  }
  velmora_testing::PageRaster page;
  auto screen = std::make_unique<display::Screen>();
  if (!velmora_testing::read_page_and_screen(argv[1], "P6", "RGB PPM", argv[2], &page, screen.get())) return 2;
  const double px_per_pt = std::atof(argv[3]) / 72.0;
  print::Paper paper = print::Paper::kLetter;
  if (!print::parse_paper(argv[4], &paper)) return std::fprintf(stderr, "%s: no paper\n", argv[4]), 2;
  const print::ColourPageLayout layout = print::colour_page_layout(paper);

  const int want_width = static_cast<int>(std::ceil(layout.sheet_width_pt * px_per_pt - 0.01));
  const int want_height = static_cast<int>(std::ceil(layout.sheet_height_pt * px_per_pt - 0.01));
  if (std::abs(page.width - want_width) > 1 || std::abs(page.height - want_height) > 1) {
    std::fprintf(stderr, "the sheet is %d x %d pixels, not the landscape %d x %d\n", page.width,
                 page.height, want_width, want_height);
    return 1;
  }

  long differing = 0;
  auto differ = [&differing](const char* where, int px, int py, uint32_t got, uint32_t want) {
    if (differing++ < 5)
      std::fprintf(stderr, "%s: page pixel (%d, %d) is %06X, not %06X\n", where, px, py, got, want);
  };
  // Every screen pixel's square, at its centre.
  for (int y = 0; y < display::kHeight; ++y) {
    for (int x = 0; x < display::kWidth; ++x) {
      const int px = static_cast<int>((layout.chart_left_pt + (x + 0.5) * layout.pixel_pt) * px_per_pt);
      const int py = static_cast<int>((layout.chart_top_pt + (y + 0.5) * layout.pixel_pt) * px_per_pt);
      const uint32_t want = print::kPaperColours[screen->at(x, y) & 15u];
      const uint32_t got = page.rgb(px, py);
      if (!near(got, want)) {
        char where[48];
        std::snprintf(where, sizeof where, "screen (%d, %d) index %d", x, y, screen->at(x, y));
        differ(where, px, py, got, want);
      }
    }
  }
  // White paper around the chart (one pixel of slack at its edge), but for the text bands.
  const double chart_right = layout.chart_left_pt + display::kWidth * layout.pixel_pt;
  const double chart_bottom = layout.chart_top_pt + display::kHeight * layout.pixel_pt;
  const double band_top = layout.chart_top_pt - print::kColourTextBand_pt;
  const double band_bottom = chart_bottom + print::kColourTextBand_pt;
  for (int py = 0; py < page.height; ++py) {
    const double y_pt = (py + 0.5) / px_per_pt;
    const bool in_band = (y_pt >= band_top && y_pt < layout.chart_top_pt) ||
                         (y_pt >= chart_bottom && y_pt < band_bottom);
    for (int px = 0; px < page.width; ++px) {
      const double x_pt = (px + 0.5) / px_per_pt;
      const double slack = 1.5 / px_per_pt;
      const bool in_chart = x_pt > layout.chart_left_pt - slack && x_pt < chart_right + slack &&
                            y_pt > layout.chart_top_pt - slack && y_pt < chart_bottom + slack;
      const bool in_text = in_band && x_pt > layout.chart_left_pt - slack && x_pt < chart_right;
      if (in_chart || in_text) continue;
      if (!near(page.rgb(px, py), 0xFFFFFF)) differ("paper", px, py, page.rgb(px, py), 0xFFFFFF);
    }
  }
  if (differing > 0) {
    std::fprintf(stderr, "%ld pixels differ\n", differing);
    return 1;
  }
  return 0;
}
