// The dump's bytes checked against what the printer must receive: the framing
// of every band, the frame of the chart, single pixels, and where it is sent.
#include "print/gdump.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <deque>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "tests/screen_compare.h"

namespace {

namespace fs = std::filesystem;
using display::Screen;

// Offset of the first copy of screen row `y`'s byte in band `band`.
size_t column_offset(int band, int y) { return 7 + static_cast<size_t>(band) * 966 + 4 + 2 * (479 - y); }

// Returns the byte as unsigned, so that comparisons with values such as 0xF0 are not thrown off by
// a signed char.
uint8_t byte_at(const std::string& s, size_t offset) { return static_cast<uint8_t>(s[offset]); }

// Preamble, band heads, line ends, form feed, and every column byte sent twice.
void expect_framing(const std::string& s) {
  // The 7-byte preamble, then 160 bands of 966 bytes each (a 4-byte head, 480 rows sent twice, and
  // CR LF), then one form feed: 7 + 160 × 966 + 1 = 154568.
  ASSERT_EQ(s.size(), 154568u);
  // Two CR LF pairs come first, so they advance the paper at the default spacing. ESC A 4 then
  // sets the spacing that each band's line end uses.
  EXPECT_EQ(s.substr(0, 7), std::string("\r\n\r\n\x1b" "A\x04", 7));
  for (int band = 0; band < 160; ++band) {
    const size_t start = 7 + static_cast<size_t>(band) * 966;
    // ESC L takes a little-endian column count: 0xC0 + 0x03 × 256 = 960, which is 480 rows with
    // two bytes each.
    ASSERT_EQ(s.substr(start, 4), std::string("\x1bL\xc0\x03", 4)) << "band " << band;
    // The line end follows the 4-byte head and the 960 column bytes, at start + 964.
    ASSERT_EQ(s.substr(start + 964, 2), "\r\n") << "band " << band;
    for (int y = 0; y < 480; ++y) {
      const size_t at = column_offset(band, y);
      // Each screen row is printed as two neighbouring dot columns with the same byte.
      ASSERT_EQ(s[at], s[at + 1]) << "band " << band << " row " << y;
      // Only the high four bits carry pixels, so each band holds four screen columns: 160 × 4 =
      // 640.
      ASSERT_EQ(byte_at(s, at) & 0x0F, 0) << "band " << band << " row " << y;
    }
  }
  // The stream ends in a form feed, which ejects the page.
  EXPECT_EQ(s.back(), '\x0c');
}

// Builds an outer border on the screen's edges and an inner rectangle at 2 and 637/477. A blank
// pixel lies between the two, so the bytes show where each edge falls.
Screen frame_screen() {
  Screen s;
  for (int x = 0; x < 640; ++x) s.at(x, 0) = s.at(x, 479) = 1;
  for (int y = 0; y < 480; ++y) s.at(0, y) = s.at(639, y) = 1;
  for (int x = 2; x <= 637; ++x) s.at(x, 2) = s.at(x, 477) = 1;
  for (int y = 2; y <= 477; ++y) s.at(2, y) = s.at(637, y) = 1;
  return s;
}

// A blank screen must still produce the full framing. Only the column bytes must be zero.
TEST(GdumpBytes, AllBackgroundIsFramingAndZeros) {
  const std::string s = print::gdump_bytes(Screen{});
  expect_framing(s);
  for (int band = 0; band < 160; ++band) {
    for (int y = 0; y < 480; ++y) ASSERT_EQ(byte_at(s, column_offset(band, y)), 0) << band << "," << y;
  }
}

// The byte of a pixel uses bit 7 − x % 4 in band x / 4. At row 477, band 0 has x = 0 (outer edge)
// and x = 2 and 3 (inner bottom line) lit: 0x80 | 0x20 | 0x10 = 0xB0. At row 477, band 159 (x =
// 636..639) has 636 and 637 on the inner line and 639 on the edge: 0xD0.
TEST(GdumpBytes, FrameOnlyScreen) {
  const std::string s = print::gdump_bytes(frame_screen());
  expect_framing(s);
  // {first band, last band, rows from, rows to (both included, high to low), byte}
  struct Run { int band_lo, band_hi, y_hi, y_lo; uint8_t byte; };
  const Run runs[] = {
      {0, 0, 479, 479, 0xF0},     {0, 0, 478, 478, 0x80},     {0, 0, 477, 477, 0xB0},
      {0, 0, 476, 3, 0xA0},       {0, 0, 2, 2, 0xB0},         {0, 0, 1, 1, 0x80},
      {0, 0, 0, 0, 0xF0},
      {1, 158, 479, 479, 0xF0},   {1, 158, 478, 478, 0x00},   {1, 158, 477, 477, 0xF0},
      {1, 158, 476, 3, 0x00},     {1, 158, 2, 2, 0xF0},       {1, 158, 1, 1, 0x00},
      {1, 158, 0, 0, 0xF0},
      {159, 159, 479, 479, 0xF0}, {159, 159, 478, 478, 0x10}, {159, 159, 477, 477, 0xD0},
      {159, 159, 476, 3, 0x50},   {159, 159, 2, 2, 0xD0},     {159, 159, 1, 1, 0x10},
      {159, 159, 0, 0, 0xF0},
  };
  // Counts every byte the table checks. Checking the count afterwards ensures that gaps or
  // overlaps between the runs fail the test.
  int checked = 0;
  for (const Run& run : runs) {
    for (int band = run.band_lo; band <= run.band_hi; ++band) {
      for (int y = run.y_hi; y >= run.y_lo; --y, ++checked) {
        ASSERT_EQ(byte_at(s, column_offset(band, y)), run.byte) << "band " << band << " row " << y;
      }
    }
  }
  // The 21 runs have to add up to exactly 160 bands × 480 rows.
  EXPECT_EQ(checked, 160 * 480);  // the table covers every column byte
}

// Band x / 4, bit 7 − x % 4, and dot column 2 × (479 − y). For example, (5, 100) gives band 1, bit
// 6 and column 2 × 379 = 758. The pixel's colour does not matter.
TEST(GdumpBytes, LitPixelLandsInItsBandBitAndDotColumns) {
  const std::string blank = print::gdump_bytes(Screen{});
  struct Case { int x, y; uint8_t colour; int band, bit, dot_column; };
  const Case cases[] = {
      {0, 0, 15, 0, 7, 958},   {3, 479, 1, 0, 4, 0},    {5, 100, 4, 1, 6, 758},
      {322, 240, 14, 80, 5, 478}, {638, 1, 1, 159, 5, 956}, {639, 478, 8, 159, 4, 2},
  };
  for (const Case& c : cases) {
    Screen screen;
    screen.at(c.x, c.y) = c.colour;
    const std::string s = print::gdump_bytes(screen);
    // The pixel's first byte lies after the preamble, the earlier bands and this band's 4-byte
    // head. Its copy follows at first + 1.
    const size_t first = 7 + static_cast<size_t>(c.band) * 966 + 4 + c.dot_column;
    ASSERT_EQ(s.size(), blank.size());
    for (size_t i = 0; i < s.size(); ++i) {
      // Only the pixel's two bytes may differ from the blank dump, and they must hold just the
      // expected bit.
      const bool lit = i == first || i == first + 1;
      ASSERT_EQ(byte_at(s, i), lit ? (1u << c.bit) : byte_at(blank, i))
          << "pixel (" << c.x << "," << c.y << ") offset " << i;
    }
  }
}

// Each of the 480 rows gets one pixel on a diagonal (x = y + 80). The output must be the same
// whether that pixel is colour 1, colour 15 or a mix of 1 to 15.
TEST(GdumpBytes, EveryColourButBackgroundPrintsAlike) {
  Screen one, fifteen;
  for (int i = 0; i < 480; ++i) one.at(i + 80, i) = 1, fifteen.at(i + 80, i) = 15;
  EXPECT_EQ(print::gdump_bytes(one), print::gdump_bytes(fifteen));
  Screen mixed;
  for (int i = 0; i < 480; ++i) mixed.at(i + 80, i) = static_cast<uint8_t>(1 + i % 15);
  EXPECT_EQ(print::gdump_bytes(mixed), print::gdump_bytes(one));
}

// The Graphics overload must dump the screen held in g.screen.
TEST(GdumpBytes, FromGraphicsReadsItsScreen) {
  display::Graphics g;
  g.screen = frame_screen();
  EXPECT_EQ(print::gdump_bytes(g), print::gdump_bytes(frame_screen()));
}

// Picks the first that applies: a non-empty option, then a non-empty VELMORA_PRINTER, then "PRN".
// An empty variable counts as unset. A pipe string is returned as given.
TEST(PrinterDestination, OptionThenEnvironmentThenPrn) {
  struct Case { const char* option; const char* env; const char* expected; };
  const Case cases[] = {
      {"", nullptr, "PRN"},
      {"", "", "PRN"},
      {"", "/dev/usb/lp0", "/dev/usb/lp0"},
      {"out.prn", "/dev/usb/lp0", "out.prn"},
      {"|lp -o raw -d epson", nullptr, "|lp -o raw -d epson"},
  };
  for (const Case& c : cases) {
    // The final 1 makes setenv overwrite any value left by the previous case.
    if (c.env) setenv("VELMORA_PRINTER", c.env, 1); else unsetenv("VELMORA_PRINTER");
    EXPECT_EQ(print::printer_destination(c.option), c.expected) << "option '" << c.option << "'";
  }
  // Clears the variable so that later tests in this process do not see it.
  unsetenv("VELMORA_PRINTER");
}

// Gives each test its own temporary folder, named after the process id and the test name, so that
// runs in parallel do not share files. TearDown removes the folder.
class Destinations : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("velmora_print_" + std::to_string(::getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  // Reads the file in binary mode so that the bytes compare exactly. A missing file reads as
  // empty.
  static std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }
  fs::path dir_;
};

// Sends the same stream twice to a file named PRN, then once through a pipe.
TEST_F(Destinations, FileAndCommandGetTheWholeStream) {
  Screen screen = frame_screen();
  const std::string bytes = print::gdump_bytes(screen);
  base::Error error;
  const fs::path file = dir_ / "PRN";
  ASSERT_TRUE(print::send_to_printer(bytes, file.string(), &error)) << error.message();
  EXPECT_EQ(slurp(file), bytes);
  // The second send must truncate the file, not append to it.
  ASSERT_TRUE(print::send_to_printer(bytes, file.string(), &error)) << error.message();
  EXPECT_EQ(slurp(file), bytes) << "a second page replaces the first";

  const fs::path piped = dir_ / "piped";
  // A leading '|' runs the rest as a shell command and writes the stream to its standard input.
  // The redirection shows that the command gets every byte.
  ASSERT_TRUE(print::send_to_printer(bytes, "|cat > '" + piped.string() + "'", &error)) << error.message();
  EXPECT_EQ(slurp(piped), bytes);
}

// Each failure must return false and carry a reason and the destination. For the command cases,
// the reason is the command's exit status or the failed write into its pipe.
TEST_F(Destinations, FailuresAreReported) {
  const std::string bytes = print::gdump_bytes(Screen{});
  struct Case { std::string dest; std::string reason; };
  const Case cases[] = {
      {(dir_ / "no such folder" / "PRN").string(), "cannot open: No such file or directory"},
      {dir_.string(), "cannot open: Is a directory"},
      {"/dev/full", "write failed: No space left on device"},
      {"|cat > /dev/null; exit 1", "exited with status 1"},
      {"|true", "write failed: Broken pipe"},  // reads nothing, exits 0
      {"|velmora-no-such-command-xyz 2>/dev/null", "exited with status 127"},
  };
  for (const Case& c : cases) {
    base::Error error;
    EXPECT_FALSE(print::send_to_printer(bytes, c.dest, &error)) << c.dest;
    EXPECT_EQ(error.what, c.reason) << c.dest;
    // The error's file holds the destination string exactly as given, including a pipe command.
    EXPECT_EQ(error.file, c.dest);
  }
}

// The `p` command's dump on an open device: the page goes out, the screen,
// the graphics and the waiting keys stay; a failure is reported, nothing more
// (what the program then does is the shell's choice).
TEST_F(Destinations, GdumpCommandPrintsOrReports) {
  const std::string prn = (dir_ / "PRN").string();
  struct Case { std::string dest; bool ok; };
  const Case cases[] = {
      {prn, true},
      {"|cat > '" + (dir_ / "piped").string() + "'", true},
      {(dir_ / "no such folder" / "PRN").string(), false},
      {"|cat > /dev/null; exit 1", false},
      {"/dev/full", false},
  };
  for (const Case& c : cases) {
    // Each case opens a fresh offscreen device, so no screen, keys or output carry over from the
    // previous case.
    auto device = display::open_offscreen();
    display::Graphics& g = device->g;
    ASSERT_TRUE(g.open);
    g.screen = frame_screen();
    g.keys = {'L', 'x'};
    // The temporary file collects anything gdump writes to the text output. A non-zero position
    // afterwards means it printed something, which it must not do, even on failure.
    FILE* console = std::tmpfile();
    ASSERT_NE(console, nullptr);
    g.text_out = console;
    base::Error error;
    EXPECT_EQ(print::gdump(g, c.dest, &error), c.ok) << c.dest;
    const bool said_something = std::ftell(console) != 0;
    std::fclose(console);
    EXPECT_FALSE(said_something) << c.dest;
    EXPECT_TRUE(g.open) << c.dest;
    if (!c.ok) {
      EXPECT_EQ(error.file, c.dest);
    }
    // The screen must be unchanged after the dump, whether it succeeded or failed.
    EXPECT_TRUE(display::testing::screens_equal(frame_screen(), g.screen)) << "the chart is not redrawn: " << c.dest;
    EXPECT_EQ(g.keys, (std::deque<int>{'L', 'x'})) << "no keys are taken: " << c.dest;
  }
  // Only the two successful cases wrote files. Each file must hold exactly one dump of the frame.
  EXPECT_EQ(slurp(dir_ / "PRN"), print::gdump_bytes(frame_screen()));
  EXPECT_EQ(slurp(dir_ / "piped"), print::gdump_bytes(frame_screen()));
}

}  // namespace
