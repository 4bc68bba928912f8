// The printed page: the screen dump played back must print the
// screen turned a quarter turn clockwise, dot for pixel, and any byte outside
// the commands is reported where it stands.
#include "print/printed_page.h"

#include <png.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "print/gdump.h"

namespace {

namespace fs = std::filesystem;
using print::PrintedPage;

// A chart-like screen: the frame, lines in several colours, a block of text-like noise.
display::Screen busy_screen() {
  // Builds a border in colour 1 and a sawtooth line that cycles through colours 1 to 15.
  display::Screen s;
  for (int x = 0; x < 640; ++x) s.at(x, 0) = s.at(x, 479) = 1;
  for (int y = 0; y < 480; ++y) s.at(0, y) = s.at(639, y) = 1;
  for (int x = 10; x < 630; ++x) s.at(x, 200 + (x * 7) % 90) = static_cast<uint8_t>(1 + x % 15);
  // Adds a diagonal in colour 14.
  for (int y = 20; y < 460; ++y) s.at(5 + y, y) = 14;
  // A linear congruential generator with a fixed seed gives the same noise on every run. About a
  // third of the pixels in the block are lit.
  unsigned seed = 12345;
  for (int y = 400; y < 470; ++y) {
    for (int x = 30; x < 300; ++x) {
      seed = seed * 1103515245u + 12345u;
      if ((seed >> 16) % 3 == 0) s.at(x, y) = 15;
    }
  }
  return s;
}

// Lists the dots row by row, and left to right within each row, so that the expected lists have to
// be sorted the same way.
std::vector<std::pair<int, int>> lit_dots(const PrintedPage& page) {
  std::vector<std::pair<int, int>> dots;
  for (int r = 0; r < print::kPageHeight_dots; ++r)
    for (int c = 0; c < print::kPageWidth_dots; ++c)
      if (page.at(c, r)) dots.emplace_back(c, r);
  return dots;
}

// The two CR LF pairs at 12/72 put the first band at row 24.
TEST(PrintedPage, DumpPrintsTheScreenTurnedAQuarterTurnClockwise) {
  const display::Screen screen = busy_screen();
  PrintedPage page;
  base::Error error;
  ASSERT_TRUE(print::play_printer_stream(print::gdump_bytes(screen), &page, &error))
      << error.offset << ": " << error.what;
  // Two line ends at 12/72 inch come before the first band; then screen column
  // x is pin row 24 + x, and screen row y the dot columns 2 (479 - y) and the next.
  const int top = 2 * print::kDefaultLineSpacing_72nds;
  for (int r = 0; r < print::kPageHeight_dots; ++r) {
    for (int c = 0; c < print::kPageWidth_dots; ++c) {
      const int x = r - top;
      // Integer division maps dot columns m and m + 1 both to screen row 479. The check c ≥ margin
      // is needed because (c − m) / 2 rounds c = m − 1 to 0 as well.
      const int y = 479 - (c - print::kLeftMargin_dots) / 2;
      const bool on_screen = x >= 0 && x < 640 && c >= print::kLeftMargin_dots && y >= 0;
      const bool expected = on_screen && screen.at(x, y) != 0;
      ASSERT_EQ(page.at(c, r), expected) << "dot column " << c << " row " << r;
    }
  }
  // The whole dump has to land on the first page and on the sheet.
  EXPECT_EQ(page.dots_off_page, 0);
  EXPECT_EQ(page.dots_on_later_pages, 0);
}

// Bit 7 is the top pin, so a byte's bit b prints at row 7 − b. The data bytes 0x0A, 0x0D and 0x1B
// are printed as dots, not read as commands: for example, 0x0D gives rows 4, 5 and 7. A line feed
// moves down by the current spacing but keeps the head's column. Only CR returns the head to the
// margin.
TEST(PrintedPage, CommandsMoveHeadAndPaper) {
  struct Case { std::string name, bytes; std::vector<std::pair<int, int>> dots; };
  const int m = print::kLeftMargin_dots;
  const Case cases[] = {
      {"first line at the top", std::string("\x1bL\x01\x00\x81", 5), {{m, 0}, {m, 7}}},
      {"default spacing 12/72", std::string("\n\x1bL\x01\x00\x40", 6), {{m, 13}}},
      {"ESC A sets spacing", std::string("\x1b" "A\x04\n\n\x1bL\x01\x00\x80", 10), {{m, 8}}},
      {"head advances, CR returns",
       std::string("\x1bL\x02\x00\x80\x80\x1bL\x01\x00\x40\r\x1bL\x01\x00\x20", 17),
       {{m, 0}, {m + 1, 0}, {m, 2}, {m + 2, 1}}},
      {"LF alone keeps the column", std::string("\x1bL\x01\x00\x80\n\x1bL\x01\x00\x80", 11),
       {{m, 0}, {m + 1, 12}}},
      {"data bytes are not commands", std::string("\x1bL\x03\x00\x0a\x0d\x1b", 7),
       {{m, 4}, {m, 6}, {m + 1, 4}, {m + 1, 5}, {m + 1, 7}, {m + 2, 3}, {m + 2, 4}, {m + 2, 6},
        {m + 2, 7}}},
      {"ESC L with no data", std::string("\x1bL\x00\x00", 4), {}},
  };
  for (const Case& c : cases) {
    PrintedPage page;
    base::Error error;
    ASSERT_TRUE(print::play_printer_stream(c.bytes, &page, &error)) << c.name << ": " << error.what;
    auto expected = c.dots;
    // Sorts by (row, column) to match the order of lit_dots.
    std::sort(expected.begin(), expected.end(),
              [](auto a, auto b) { return std::pair(a.second, a.first) < std::pair(b.second, b.first); });
    EXPECT_EQ(lit_dots(page), expected) << c.name;
  }
}

// The dots that fit are drawn; the rest are only counted.
TEST(PrintedPage, DotsOffTheSheetAreCountedNotDrawn) {
  // 1020 - 30 columns fit on the line; two more fall past the right edge.
  std::string wide("\x1bL\xe0\x03", 4);  // 992 columns
  // Starting at column 30, 990 of the 992 one-dot columns fit within the 1020 columns, and 2 fall
  // past the edge.
  wide += std::string(992, '\x80');
  // 66 lines of 12/72 inch reach row 792, below the sheet; after the form feed, a later page.
  const std::string low = std::string(66, '\n') + std::string("\x1bL\x01\x00\xff", 5);
  // After the form feed, both dots of the 0x03 byte belong to a later page. They are counted, not
  // drawn.
  const std::string later = std::string("\x0c\x1bL\x01\x00\x03", 6);
  PrintedPage page;
  base::Error error;
  ASSERT_TRUE(print::play_printer_stream(wide + low + later, &page, &error)) << error.what;
  EXPECT_EQ(page.dots_off_page, 2 + 8);
  EXPECT_EQ(page.dots_on_later_pages, 2);
  EXPECT_EQ(lit_dots(page).size(), 990u);
}

// An unknown byte is reported at its own offset; for "\x1b@" this is the '@' after ESC. A command
// cut short is reported at the ESC that starts it, which is offset 1 in each of the last four
// cases.
TEST(PrintedPage, UnknownBytesAndCutCommandsGiveTheirOffset) {
  struct Case { std::string bytes; size_t offset; std::string message; };
  const Case cases[] = {
      {std::string("\x00", 1), 0, "unexpected byte 0x00"},
      {"\r\nA", 2, "unexpected byte 0x41"},
      {"\r\n\x1b@", 3, "unexpected byte 0x40"},
      {std::string("\x1bL\x01\x00\x80\xff", 6), 5, "unexpected byte 0xFF"},
      {"\n\x1b", 1, "unexpected end of file"},
      {"\n\x1b" "A", 1, "unexpected end of file"},
      {"\n\x1bL\x01", 1, "unexpected end of file"},
      {std::string("\n\x1bL\x02\x00\x80", 6), 1, "unexpected end of file"},
  };
  for (const Case& c : cases) {
    PrintedPage page;
    base::Error error;
    EXPECT_FALSE(print::play_printer_stream(c.bytes, &page, &error)) << c.message;
    EXPECT_EQ(error.offset, static_cast<long>(c.offset)) << c.message;
    EXPECT_EQ(error.what, c.message);
  }
}

// Cuts the dump after every length up to the end of the first band. Cuts inside ESC A (lengths 5
// and 6) fail at offset 4. Cuts inside the first band's head or data (lengths 8 to 970) fail at
// offset 7. A missing CR LF is not an error.
TEST(PrintedPage, EveryPrefixOfADumpPlaysOrStopsAtTheCutCommand) {
  const std::string whole = print::gdump_bytes(busy_screen());
  // Command starts: ESC A at 4, band heads every 966 bytes from 7.
  for (size_t length = 0; length <= 7 + 966; ++length) {
    PrintedPage page;
    base::Error error;
    const bool ok = print::play_printer_stream(std::string_view(whole).substr(0, length), &page, &error);
    const bool whole_commands = length <= 4 || length == 7 || length >= 7 + 964;
    ASSERT_EQ(ok, whole_commands) << "length " << length;
    if (!ok) {
      EXPECT_EQ(error.what, "unexpected end of file");
      EXPECT_EQ(error.offset, length < 7 ? 4 : 7) << "length " << length;
    }
  }
}

// At 360 dpi, a letter page is 8.5 × 360 = 3060 by 11 × 360 = 3960 pixels.
TEST(PrintedPage, PngIsALetterPageAt360Dpi) {
  PrintedPage page;
  base::Error error;
  ASSERT_TRUE(print::play_printer_stream(std::string("\n\x1bL\x01\x00\x80", 6), &page, &error));
  const fs::path path = fs::temp_directory_path() / ("velmora_preview_" + std::to_string(::getpid()) + ".png");
  base::Error write_error;
  std::string png;
  ASSERT_TRUE(print::encode_page_png(page, 360, &png, &write_error)) << write_error.message();
  // The encoded PNG is written to a file and read back through libpng's simplified API.
  std::ofstream(path, std::ios::binary) << png;

  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  ASSERT_TRUE(png_image_begin_read_from_file(&image, path.string().c_str())) << image.message;
  EXPECT_EQ(image.width, 3060u);   // 8.5 in
  EXPECT_EQ(image.height, 3960u);  // 11 in
  // Asks libpng for one grey byte per pixel, so each pixel can be indexed as y × width + x.
  image.format = PNG_FORMAT_GRAY;
  std::vector<png_byte> pixels(PNG_IMAGE_SIZE(image));
  ASSERT_TRUE(png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) << image.message;
  fs::remove(path);
  // The one dot, column 30 and row 12, covers pixels 90-92 across and 60-64 down.
  long black = 0;
  // The one dot is at column 30, row 12, and spans 3 pixels across and 5 down, so 15 pixels must
  // be black.
  for (size_t y = 0; y < image.height; ++y) {
    for (size_t x = 0; x < image.width; ++x) {
      const bool dot = pixels[y * image.width + x] == 0;
      black += dot;
      if (dot) {
        ASSERT_TRUE(x >= 90 && x <= 92 && y >= 60 && y <= 64) << x << "," << y;
      }
    }
  }
  EXPECT_EQ(black, 15);
  // A resolution of 300 dpi is refused with an option error.
  EXPECT_FALSE(print::encode_page_png(page, 300, &png, &write_error));
  EXPECT_EQ(write_error.kind, base::ErrorKind::option);
}

}  // namespace
