// Lines and rectangles: end points, slopes, clipping at every edge, far-away
// coordinates, and the 3-pixel width.
#include <climits>

#include "tests/screen_compare.h"

namespace display {
namespace {

using testing::Art;
using testing::Device;
using testing::screen_is;
using testing::screens_equal;

// Each case pairs a line's end points and pen width with the picture it should leave. Judging by
// the cases, the picture is an origin plus rows in which '#' is a pixel in the checked colour and
// '.' or a missing cell is background. An empty row means nothing is lit on that row.
struct LineCase {
  const char* name;
  int x0, y0, x1, y1, thickness;
  Art want;
};

// Every case draws in colour 14, and the loops check against 14. The third argument of
// setlinestyle is the pen width, either 1 or 3.
void draw(Graphics& g, const LineCase& c) {
  setlinestyle(g, 0, 0, c.thickness);
  setcolor(g, 14);
  moveto(g, c.x0, c.y0);
  lineto(g, c.x1, c.y1);
}

// Worked example: "shallow", from 0,0 to 6,2, lights 0–1 on row 0, 2–4 on row 1 and 5–6 on row 2.
// "Shallow reversed" must give the same pixels, so the drawing direction cannot matter. At width 3
// the pen adds one pixel on each side across the line but nothing past the ends. So "wide at the
// top edge" keeps rows 0 and 1, and a line at y -1 still lights row 0.
TEST(Lines, SmallPictures) {
  const LineCase cases[] = {
      {"horizontal", 2, 1, 6, 1, 1, {0, 0, {"", "..#####"}}},
      {"vertical", 1, 3, 1, 0, 1, {0, 0, {".#", ".#", ".#", ".#"}}},
      {"single point", 3, 2, 3, 2, 1, {0, 0, {"", "", "...#"}}},
      {"shallow", 0, 0, 6, 2, 1, {0, 0, {"##", "..###", ".....##"}}},
      {"shallow reversed", 6, 2, 0, 0, 1, {0, 0, {"##", "..###", ".....##"}}},
      {"steep", 0, 0, 2, 5, 1, {0, 0, {"#", "#", ".#", ".#", "..#", "..#"}}},
      {"diagonal up", 0, 3, 3, 0, 1, {0, 0, {"...#", "..#", ".#", "#"}}},
      {"left edge", -3, 1, 2, 1, 1, {0, 0, {"", "###"}}},
      {"top edge", 4, -10, 4, 2, 1, {0, 0, {"....#", "....#", "....#"}}},
      {"right edge", 637, 5, 645, 5, 1, {637, 5, {"###"}}},
      {"bottom edge", 4, 477, 4, 490, 1, {0, 477, {"....#", "....#", "....#"}}},
      {"wide horizontal", 2, 2, 5, 2, 3, {0, 0, {"", "..####", "..####", "..####"}}},
      {"wide vertical", 2, 1, 2, 3, 3, {0, 0, {"", ".###", ".###", ".###"}}},
      {"wide shallow", 1, 2, 5, 3, 3, {0, 0, {"", ".##", ".#####", ".#####", "...###"}}},
      {"wide point", 3, 3, 3, 3, 3, {0, 0, {"", "", "...#", "...#", "...#"}}},
      {"wide at the top edge", 0, 0, 3, 0, 3, {0, 0, {"####", "####"}}},
      {"wide just above the screen", 0, -1, 3, -1, 3, {0, 0, {"####"}}},
  };
  // A fresh Device for each case, so no pixels or pen state carry over between cases.
  for (const LineCase& c : cases) {
    SCOPED_TRACE(c.name);
    Device d;
    draw(d.g, c);
    EXPECT_TRUE(screen_is(d.g.screen, c.want, 14));
  }
}

// The expected pictures here span the whole screen. The diagonal lights (i,i) on each of the
// kHeight rows, and row_0 is one full row of kWidth pixels.
TEST(Lines, FarOutsideCoordinates) {
  std::vector<std::string> diagonal(kHeight);
  for (int i = 0; i < kHeight; ++i) diagonal[i] = std::string(i, '.') + "#";
  std::vector<std::string> row_0 = {std::string(kWidth, '#')};
  // 241 rows, of which the first 240 are empty, so only row 240 is expected lit.
  std::vector<std::string> row_240(241);
  row_240[240] = std::string(kWidth, '#');
  // The corner cases rest on x+y. "Missing a corner" runs along x+y = -1, just outside pixel 0,0.
  // "Touching a corner" runs along x+y = 1 and lights only 1,0 and 0,1. The INT_MIN/INT_MAX cases
  // expect the same result as the ±100000 ones.
  const LineCase cases[] = {
      {"across at +-100000", -100000, 240, 100000, 240, 1, {0, 0, row_240}},
      {"diagonal from -100000", -100000, -100000, 100000, 100000, 1, {0, 0, diagonal}},
      {"diagonal over the int range", INT_MIN, INT_MIN, INT_MAX, INT_MAX, 1, {0, 0, diagonal}},
      {"top row over the int range", INT_MAX, 0, INT_MIN, 0, 1, {0, 0, row_0}},
      {"wholly outside", -100000, -5, 100000, -7, 1, {0, 0, {}}},
      {"wholly outside, int extremes", INT_MIN, INT_MAX, INT_MAX, INT_MAX, 3, {0, 0, {}}},
      {"missing a corner", -100000, 99999, 99999, -100000, 1, {0, 0, {}}},
      {"touching a corner", -100000, 100001, 100001, -100000, 1, {0, 0, {".#", "#"}}},
  };
  for (const LineCase& c : cases) {
    SCOPED_TRACE(c.name);
    Device d;
    draw(d.g, c);
    EXPECT_TRUE(screen_is(d.g.screen, c.want, 14));
  }
}

// A clipped line lights exactly the pixels of the whole line that fall on the
// screen: draw it shifted into full view and compare.
TEST(Lines, ClippingKeepsThePixelsOfTheWholeLine) {
  // A line that runs partly off screen, plus a shift that moves the whole line into view. For
  // example, -37,11 to 90,50 shifted by 40 becomes 3,11 to 130,50.
  struct Shifted {
    int x0, y0, x1, y1, shift_x, shift_y;
  };
  const Shifted cases[] = {
      {-37, 11, 90, 50, 40, 0},   {13, -41, 70, 100, 0, 45},   {600, 20, 700, 77, -100, 0},
      {100, 400, 170, 530, 0, -60}, {-50, -30, 20, 200, 60, 40}, {-5, 3, 30, -9, 10, 12},
  };
  // Every case is checked at both pen widths, because the wide pen reaches past the thin line and
  // can be clipped differently.
  for (int thickness : {1, 3}) {
    for (const Shifted& c : cases) {
      SCOPED_TRACE(::testing::Message() << "line " << c.x0 << "," << c.y0 << " to " << c.x1 << ","
                                        << c.y1 << " width " << thickness);
      // `clipped` draws the line as given, and `whole` draws the shifted copy that fits on screen.
      Device clipped, whole;
      draw(clipped.g, {"", c.x0, c.y0, c.x1, c.y1, thickness, {}});
      draw(whole.g, {"", c.x0 + c.shift_x, c.y0 + c.shift_y, c.x1 + c.shift_x, c.y1 + c.shift_y, thickness, {}});
      Screen want;
      // Expected pixel x,y is the pixel of `whole` at x+shift_x, y+shift_y. In the first case,
      // column 0 of the clipped screen must match column 40 of the whole one. Points that the
      // shift takes off screen stay background.
      for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
          int sx = x + c.shift_x, sy = y + c.shift_y;
          if (sx >= 0 && sx < kWidth && sy >= 0 && sy < kHeight) want.at(x, y) = whole.g.screen.at(sx, sy);
        }
      EXPECT_TRUE(screens_equal(want, clipped.g.screen));
    }
  }
}

// lineto leaves the current position at its end point, so the second segment starts at 3,1. That
// pixel is shared by the horizontal and the vertical stroke.
TEST(Lines, LinetoMovesTheCurrentPosition) {
  Device d;
  setcolor(d.g, 2);
  moveto(d.g, 1, 1);
  lineto(d.g, 3, 1);
  lineto(d.g, 3, 2);
  EXPECT_EQ(d.g.cp_x, 3);
  EXPECT_EQ(d.g.cp_y, 2);
  EXPECT_TRUE(screen_is(d.g.screen, {0, 0, {"", ".###", "...#"}}, 2));
}

// The rectangle's corners are the screen's own corners, so every border pixel is lit and the
// interior stays untouched.
TEST(Rectangles, ScreenFrameLightsOnlyTheEdges) {
  Device d;
  setcolor(d.g, 1);
  rectangle(d.g, 0, 0, 639, 479);
  std::vector<std::string> art(kHeight, "#" + std::string(kWidth - 2, '.') + "#");
  art.front() = art.back() = std::string(kWidth, '#');
  EXPECT_TRUE(screen_is(d.g.screen, {0, 0, art}, 1));
}

// At width 3, each edge of the 2,2–8,6 outline grows one pixel on both sides. That gives a filled
// band from 1,1 to 9,7 with a hole only at row 4, columns 4–6, and the corners come out square,
// not notched.
TEST(Rectangles, WideOutlineHasSquareCornersAndErasesWithoutTrace) {
  Device d;
  setlinestyle(d.g, 0, 0, 3);
  setcolor(d.g, 1);
  rectangle(d.g, 2, 2, 8, 6);
  EXPECT_TRUE(screen_is(d.g.screen,
                        {0, 0,
                         {"",
                          ".#########",
                          ".#########",
                          ".#########",
                          ".###...###",
                          ".#########",
                          ".#########",
                          ".#########"}},
                        1));
  // Redrawing the same outline in colour 0 must clear every pixel the wide pen set, so the screen
  // ends up fully blank.
  setcolor(d.g, 0);
  rectangle(d.g, 2, 2, 8, 6);
  EXPECT_TRUE(screen_is(d.g.screen, {}, 0));
}

TEST(Screen, CleardeviceAndGetpixel) {
  Device d;
  setcolor(d.g, 12);
  moveto(d.g, 5, 7);
  lineto(d.g, 5, 7);
  EXPECT_EQ(getpixel(d.g, 5, 7), 12);
  EXPECT_EQ(getpixel(d.g, 6, 7), 0);
  // Any coordinate off the 640×480 screen, including the int extremes, reads as 0 instead of
  // failing.
  for (auto [x, y] : {std::pair{-1, 0}, {0, -1}, {640, 0}, {0, 480}, {INT_MIN, INT_MAX}})
    EXPECT_EQ(getpixel(d.g, x, y), 0) << x << "," << y;
  // cleardevice also resets the current drawing position to 0,0.
  cleardevice(d.g);
  EXPECT_EQ(getpixel(d.g, 5, 7), 0);
  EXPECT_EQ(d.g.cp_x, 0);
  EXPECT_EQ(d.g.cp_y, 0);
}

}  // namespace
}  // namespace display
