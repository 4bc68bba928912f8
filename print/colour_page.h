// The colour page: the screen as a person of today prints it from a PDF or a
// CUPS queue. A landscape sheet with the screen upright, every screen pixel
// one square of its print colour on white paper, a caption line above the
// chart and a line below it. Header only, so that the printer module (which
// links nothing of the program) and the tests share the one table and the one
// geometry.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>

#include "display/graphics.h"
#include "print/printed_page.h"

namespace print {

// Which page a pdf: or cups destination gets: the colour page, or the page
// the 8-pin printer makes of the ESC/P dump.
enum class PageStyle { kColour, kDots };

// The print colour (0xRRGGBB) of each palette index. The screen's black
// background is the paper; its white (the legend's "Forecast", the command
// letters, the forecast after day 2700) prints black, its yellow forecast dark
// gold, its dark grey grid light grey; every index has its own colour, each
// readable on white.
inline constexpr std::array<uint32_t, 16> kPaperColours = {
    0xFFFFFF,  //  0 black         -> paper
    0x1A3C8C,  //  1 blue          -> navy (the frame)
    0x43A047,  //  2 green         -> green
    0x006064,  //  3 cyan          -> dark teal (the percent scale)
    0xC62828,  //  4 red           -> red
    0x8E24AA,  //  5 magenta       -> purple (the index)
    0x6D4C41,  //  6 brown         -> brown
    0x616161,  //  7 light grey    -> dark grey (the readouts' figures)
    0xBDBDBD,  //  8 dark grey     -> light grey (the grid)
    0x1E88E5,  //  9 light blue    -> sky blue (the actual range)
    0x1B5E20,  // 10 light green   -> dark green
    0x00ACC1,  // 11 light cyan    -> cyan
    0xF57C00,  // 12 light red     -> orange
    0xEC407A,  // 13 light magenta -> pink
    0xB8860B,  // 14 yellow        -> dark gold (the forecast)
    0x000000,  // 15 white         -> black
};

// Where things sit on the sheet, in points (1/72 inch) from its top-left
// corner: the sheet turned to landscape, the chart scaled uniformly to the
// largest size that fits inside half-inch margins together with one text band
// above and one below, the whole block centred both ways.
struct ColourPageLayout {
  double sheet_width_pt, sheet_height_pt;
  double chart_left_pt, chart_top_pt;
  double pixel_pt;              // side of one screen pixel's square
  double caption_baseline_pt;   // the line above the chart
  double footer_baseline_pt;    // the line below it
};

constexpr double kColourMargin_pt = 36.0;
constexpr double kColourTextBand_pt = 20.0;  // one line of text and the gap to the chart
constexpr double kColourFontSize_pt = 10.0;

constexpr ColourPageLayout colour_page_layout(Paper paper) {
  const PaperSize sheet = paper_size(paper);
  const double width_pt = sheet.height_in * 72.0, height_pt = sheet.width_in * 72.0;
  const double room_across = width_pt - 2 * kColourMargin_pt;
  const double room_down = height_pt - 2 * kColourMargin_pt - 2 * kColourTextBand_pt;
  const double pixel_pt = std::min(room_across / display::kWidth, room_down / display::kHeight);
  const double chart_width = pixel_pt * display::kWidth, chart_height = pixel_pt * display::kHeight;
  const double left = (width_pt - chart_width) / 2;
  const double top = (height_pt - chart_height) / 2;
  return {width_pt,
          height_pt,
          left,
          top,
          pixel_pt,
          top - kColourTextBand_pt + kColourFontSize_pt,
          top + chart_height + kColourTextBand_pt - 4.0};
}

// One colour page: the screen and the two lines of text (UTF-8) around it.
struct ColourPage {
  const display::Screen* screen = nullptr;
  Paper paper = Paper::kLetter;
  std::string caption;  // above the chart
  std::string footer;   // below it
};

}  // namespace print
