// Graphics text and the text console: placement, sizes, colours, the cursor,
// line ends and overwriting.
#include <climits>

#include "display/font.h"
#include "tests/screen_compare.h"

namespace display {
namespace {

using testing::Art;
using testing::Device;
using testing::screen_is;
using testing::screens_equal;

// The letter A of the 8x8 font, and the same doubled.
const std::vector<std::string> kA8 = {"..###...", ".##.##..", "##...##.", "#######.",
                                      "##...##.", "##...##.", "##...##.", "........"};

// Doubles each pixel in both directions: the row "#." becomes "##.." twice, and 8×8 art becomes
// 16×16.
std::vector<std::string> doubled(const std::vector<std::string>& art) {
  std::vector<std::string> out;
  for (const std::string& row : art) {
    std::string wide;
    for (char c : row) wide += std::string(2, c);
    out.push_back(wide);
    out.push_back(wide);
  }
  return out;
}

// The glyph's top-left pixel lands exactly on the given point, with no baseline offset.
TEST(GraphicsText, TopLeftCornerAtThePointInTheCurrentColour) {
  Device d;
  setcolor(d.g, 14);
  outtextxy(d.g, 3, 4, "A");
  EXPECT_TRUE(screen_is(d.g.screen, {3, 4, kA8}, 14));
}

// At size 2, each character cell is 16 pixels wide, so the second A starts at x 116. Appending a
// row to itself puts the two letters side by side.
TEST(GraphicsText, SizeTwoDoublesEveryPixelAndCharactersAdvanceByTheCell) {
  Device d;
  setcolor(d.g, 5);
  settextstyle(d.g, 0, 0, 2);
  outtextxy(d.g, 100, 50, "AA");
  std::vector<std::string> two = doubled(kA8);
  for (std::string& row : two) row += row;
  EXPECT_TRUE(screen_is(d.g.screen, {100, 50, two}, 5));
}

// Only glyph pixels are written. On row 0, the glyph's lit columns 2–4 take the text colour, and
// the rest of the colour-4 line stays.
TEST(GraphicsText, BackgroundIsLeftAsItWas) {
  Device d;
  setcolor(d.g, 4);
  moveto(d.g, 0, 0);
  lineto(d.g, 7, 0);  // under the empty top corners of the A
  setcolor(d.g, 14);
  outtextxy(d.g, 0, 0, "A");
  std::vector<std::string> want = kA8;
  want[0] = "44eee444";
  EXPECT_TRUE(screen_is(d.g.screen, {0, 0, want}, 14));
}

// Text at 636,476 shows only the top-left 4×4 of the A, and B falls wholly off screen. Text at
// -4,-4 shows only the bottom-right 4×4 of its A. The INT_MAX/INT_MIN call must leave both checked
// corners as they are.
TEST(GraphicsText, ClippedAtTheScreenEdges) {
  Device d;
  setcolor(d.g, 15);
  outtextxy(d.g, 636, 476, "AB");
  outtextxy(d.g, -4, -4, "A");
  outtextxy(d.g, INT_MAX - 3, INT_MIN, "AAAA");
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) EXPECT_EQ(getpixel(d.g, x, y), kA8[y + 4][x + 4] == '#' ? 15 : 0);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) EXPECT_EQ(getpixel(d.g, 636 + x, 476 + y), kA8[y][x] == '#' ? 15 : 0);
}

// Each visible ASCII character from 33 to 126 needs at least one non-zero row in both fonts.
TEST(GraphicsText, PrintableCharactersHaveGlyphs) {
  for (int c = 33; c <= 126; ++c) {
    int lit8 = 0, lit16 = 0;
    for (uint8_t row : kFont8x8[c]) lit8 += row != 0;
    for (uint8_t row : kFont8x16[c]) lit16 += row != 0;
    EXPECT_GT(lit8, 0) << "character " << c;
    EXPECT_GT(lit16, 0) << "character " << c;
  }
}

// The console cell (col, row) holds character `c`: glyph in light grey on black.
::testing::AssertionResult cell_holds(const Screen& s, int col, int row, char c) {
  // Console cells are 8×16 pixels and counted from 1, so cell col,row starts at pixel (col-1)*8,
  // (row-1)*16. Within a font row byte, bit 0x80 is the leftmost pixel.
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 8; ++x) {
      int want = (kFont8x16[static_cast<unsigned char>(c)][y] & (0x80 >> x)) ? 7 : 0;
      int px = (col - 1) * 8 + x, py = (row - 1) * 16 + y;
      if (s.at(px, py) != want)
        return ::testing::AssertionFailure() << "cell " << col << "," << row << " '" << c << "' differs at ("
                                             << px << "," << py << "): expected " << want << ", found "
                                             << int(s.at(px, py));
    }
  return ::testing::AssertionSuccess();
}

// Cell 24,11 starts at pixel 184,160. "%d%%" with 42 prints "42%", and cprintf returns its 3
// characters. The cursor then moves from column 24 to 27.
TEST(Console, WritesAtTheCursorCellsEightByNineteenCountedFromOne) {
  Device d;
  gotoxy(d.g, 24, 11);
  EXPECT_EQ(cprintf(d.g, "%d%%", 42), 3);
  EXPECT_TRUE(cell_holds(d.g.screen, 24, 11, '4'));
  EXPECT_TRUE(cell_holds(d.g.screen, 25, 11, '2'));
  EXPECT_TRUE(cell_holds(d.g.screen, 26, 11, '%'));
  EXPECT_EQ(getpixel(d.g, 183, 160), 0);  // column 24 starts at pixel 184
  EXPECT_EQ(d.g.con_col, 27);
  EXPECT_EQ(d.g.con_row, 11);
}

// '\n' moves to column 1 of the next row, not back to the start column 7. '\r' returns to column
// 1, where X overwrites c, and the cursor ends after it at column 2.
TEST(Console, NewlineAndCarriageReturnGoToColumnOne) {
  Device d;
  gotoxy(d.g, 7, 8);
  cprintf(d.g, "ab\ncd\rX");
  EXPECT_TRUE(cell_holds(d.g.screen, 7, 8, 'a'));
  EXPECT_TRUE(cell_holds(d.g.screen, 8, 8, 'b'));
  EXPECT_TRUE(cell_holds(d.g.screen, 1, 9, 'X'));
  EXPECT_TRUE(cell_holds(d.g.screen, 2, 9, 'd'));
  EXPECT_EQ(d.g.con_col, 2);
  EXPECT_EQ(d.g.con_row, 9);
  // Column 80 is the last, since 80×8 = 640 pixels, so the next character goes to column 1 of the
  // following row.
  gotoxy(d.g, 80, 1);
  cprintf(d.g, "yz");  // wraps at the right edge
  EXPECT_TRUE(cell_holds(d.g.screen, 80, 1, 'y'));
  EXPECT_TRUE(cell_holds(d.g.screen, 1, 2, 'z'));
}

// The yellow block covers console row 2 over x 8–48, that is cells 2–6 plus x 48 in cell 7. Each
// written cell paints its background as well, so the space in "1.5 %" wipes out the old 8, and the
// block goes wherever text lands.
TEST(Console, NewTextReplacesOldTextAndWhatLayUnderIt) {
  Device overwritten, fresh;
  setcolor(overwritten.g, 14);
  for (int y = 16; y < 32; ++y) {
    moveto(overwritten.g, 8, y);
    lineto(overwritten.g, 48, y);  // a yellow block under the readout and one cell on
  }
  gotoxy(overwritten.g, 2, 2);
  cprintf(overwritten.g, "88.8%%");
  gotoxy(overwritten.g, 2, 2);
  cprintf(overwritten.g, "1.5 %%");
  gotoxy(fresh.g, 2, 2);
  cprintf(fresh.g, "1.5 %%");
  // The block's last column (x 48) lies in cell 7, which the readout did not reach.
  for (int y = 16; y < 32; ++y) fresh.g.screen.at(48, y) = 14;
  EXPECT_TRUE(screens_equal(fresh.g.screen, overwritten.g.screen));
}

// cleardevice blanks the pixels but leaves the console cursor after the x, while clrscr blanks
// them and moves the cursor back to 1,1.
TEST(Console, CleardeviceLeavesTheCursorAndClrscrHomesIt) {
  Device d;
  gotoxy(d.g, 5, 5);
  cprintf(d.g, "x");
  cleardevice(d.g);
  EXPECT_EQ(d.g.con_col, 6);
  EXPECT_EQ(d.g.con_row, 5);
  cprintf(d.g, "y");
  EXPECT_TRUE(cell_holds(d.g.screen, 6, 5, 'y'));
  clrscr(d.g);
  EXPECT_TRUE(screen_is(d.g.screen, {}, 0));
  EXPECT_EQ(d.g.con_col, 1);
  EXPECT_EQ(d.g.con_row, 1);
}

// While graphics is closed, the text reaches the stream exactly as formatted, gotoxy adds nothing
// to it, and the screen stays blank.
TEST(Console, GoesToTheTextStreamWhileGraphicsIsClosed) {
  Device d;
  closegraph(d.g);
  gotoxy(d.g, 10, 2);
  cprintf(d.g, "initgraph error: %s.\n", "Graphics hardware not detected");
  EXPECT_EQ(d.console_text(), "initgraph error: Graphics hardware not detected.\n");
  EXPECT_TRUE(screens_equal(Screen{}, d.g.screen));
}

// 301 characters written from 1,1 at 80 per row: characters 241–300 take columns 1–60 of row 4,
// and the '!' lands at column 61. The return value is the full length.
TEST(Console, LongTextIsWrittenWhole) {
  Device d;
  std::string long_text(300, 'q');
  EXPECT_EQ(cprintf(d.g, "%s!", long_text.c_str()), 301);
  EXPECT_TRUE(cell_holds(d.g.screen, 80, 3, 'q'));
  EXPECT_TRUE(cell_holds(d.g.screen, 60, 4, 'q'));
  EXPECT_TRUE(cell_holds(d.g.screen, 61, 4, '!'));
}

}  // namespace
}  // namespace display
