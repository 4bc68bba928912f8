// The print preview: a printer byte stream of the commands the screen dump
// sends (CR, LF, FF, ESC A n, ESC L nL nH + data) played on a model of an
// 8-pin Epson-compatible printer and a US letter sheet, then drawn as a PNG.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/error.h"

namespace print {

// The sheet as a grid of dot positions: 1/120 inch across (double-density bit
// image), 1/72 inch down (the pin pitch), 8.5 x 11 inches.
constexpr int kDotsPerInchAcross = 120;
constexpr int kDotsPerInchDown = 72;
constexpr int kPageWidth_dots = 1020;   // 8.5 in
constexpr int kPageHeight_dots = 792;   // 11 in
// The head's home column: a quarter inch, so the 8-inch line of the dump sits
// in the middle of the sheet. The first line is printed at the sheet's top edge.
constexpr int kLeftMargin_dots = 30;
// Line spacing before any ESC A: 1/6 inch.
constexpr int kDefaultLineSpacing_72nds = 12;

struct PrintedPage {
  std::vector<uint8_t> dots = std::vector<uint8_t>(kPageWidth_dots * kPageHeight_dots);  // 1 = dot
  long dots_off_page = 0;      // dots past an edge of the first sheet, not printed
  long dots_on_later_pages = 0;  // dots after the first form feed, not shown
  bool at(int col, int row) const { return dots[static_cast<size_t>(row) * kPageWidth_dots + col] != 0; }
};

// Plays `bytes` onto *page (which starts blank). False at the first byte that
// is not one of the commands, or at a command cut short by the end; *error
// then holds the offset (of the command cut short) and "unexpected byte 0x41"
// or "unexpected end of file", but no file name: the caller knows it.
bool play_printer_stream(std::string_view bytes, PrintedPage* page, engine::Error* error);

// Writes the first sheet as a 1-bit grayscale PNG at `dpi`, a multiple of 360
// so that every dot is whole pixels (360: 3 x 5 pixels), black dots on white.
bool write_page_png(const PrintedPage& page, int dpi, const std::string& path, engine::Error* error);

// Reads a whole file into *bytes; false with the path and reason in *error.
bool read_whole_file(const std::string& path, std::string* bytes, engine::Error* error);

}  // namespace print
