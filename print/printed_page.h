// The printed page: a printer byte stream of the commands the screen dump
// sends (CR, LF, FF, ESC A n, ESC L nL nH + data) played on a model of an
// 8-pin Epson-compatible printer and a sheet of US letter or A4. This one
// description of the sheet serves the preview PNG and the PDF alike: the
// same dots at the same places.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"

namespace print {

// The sheet as a grid of dot positions: 1/120 inch across (double-density bit
// image), 1/72 inch down (the pin pitch). US letter is 8.5 x 11 inches.
constexpr int kDotsPerInchAcross = 120;
constexpr int kDotsPerInchDown = 72;
constexpr int kPageWidth_dots = 1020;   // 8.5 in, letter
constexpr int kPageHeight_dots = 792;   // 11 in, letter

enum class Paper { kLetter, kA4 };

struct PaperSize {
  double width_in, height_in;    // the sheet itself
  int width_dots, height_dots;   // the whole dot positions that fit on it
};

// Letter: 8.5 x 11 in, 1020 x 792 dots. A4: 210 x 297 mm, 992 x 841 dots.
constexpr PaperSize paper_size(Paper paper) {
  if (paper == Paper::kA4) {
    constexpr double width_in = 210 / 25.4, height_in = 297 / 25.4;
    return {width_in, height_in, static_cast<int>(width_in * kDotsPerInchAcross),
            static_cast<int>(height_in * kDotsPerInchDown)};
  }
  return {8.5, 11.0, kPageWidth_dots, kPageHeight_dots};
}
static_assert(paper_size(Paper::kA4).width_dots == 992 && paper_size(Paper::kA4).height_dots == 841);
// "letter" or "a4" (any case); false for anything else.
bool parse_paper(std::string_view name, Paper* paper);
// The head's home column: a quarter inch, so the 8-inch line of the dump sits
// in the middle of the sheet. The first line is printed at the sheet's top edge.
constexpr int kLeftMargin_dots = 30;
// Line spacing before any ESC A: 1/6 inch.
constexpr int kDefaultLineSpacing_72nds = 12;

struct PrintedPage {
  explicit PrintedPage(Paper sheet = Paper::kLetter)
      : paper(sheet),
        width_dots(paper_size(sheet).width_dots),
        height_dots(paper_size(sheet).height_dots),
        dots(static_cast<size_t>(width_dots) * height_dots) {}
  Paper paper;
  int width_dots, height_dots;
  std::vector<uint8_t> dots;   // row after row, 1 = dot
  long dots_off_page = 0;      // dots past an edge of the first sheet, not printed
  long dots_on_later_pages = 0;  // dots after the first form feed, not shown
  bool at(int col, int row) const { return dots[static_cast<size_t>(row) * width_dots + col] != 0; }
};

// Plays `bytes` onto *page (which starts blank). False at the first byte that
// is not one of the commands, or at a command cut short by the end; *error
// then holds the offset (of the command cut short) and "unexpected byte 0x41"
// or "unexpected end of file", but no file name: the caller knows it.
bool play_printer_stream(std::string_view bytes, PrintedPage* page, base::Error* error);

// The first sheet as the bytes of a 1-bit grayscale PNG at `dpi`, a multiple
// of 360 so that every dot is whole pixels (360: 3 x 5 pixels), black dots on
// white; the picture covers the sheet's whole dot positions. The caller
// writes the bytes.
bool encode_page_png(const PrintedPage& page, int dpi, std::string* bytes, base::Error* error);

}  // namespace print
