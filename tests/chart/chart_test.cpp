// Pixel tests of the chart pieces on small fixtures: each draws on a cleared
// headless screen and is compared with the pixels it must light, or with the
// same figure drawn by hand through the display services.
#include <algorithm>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "chart/chart.h"
#include "display/graphics.h"
#include "engine/state.h"
#include "tests/screen_compare.h"

namespace {

using display::Graphics;
using display::Screen;



// A polyline drawn by hand: colour changes and vertices in order.
struct Stroke {
  int color;  // -1: keep the colour
  int x, y;
  bool move;
};
void draw_strokes(Graphics& g, const std::vector<Stroke>& strokes) {
  for (const Stroke& s : strokes) {
    if (s.color >= 0) display::setcolor(g, s.color);
    if (s.move) {
      display::moveto(g, s.x, s.y);
    } else {
      display::lineto(g, s.x, s.y);
    }
  }
}

engine::Model flat_model(int16_t nod, float close = 1000.0f) {
  engine::Model m;
  m.days.nod = nod;
  for (int d = 0; d <= nod; ++d) m.days.p[d] = close;
  m.pmap.flook = 30;
  return m;
}

TEST(ToPx, TruncatesTowardZeroAndSaturates) {
  EXPECT_EQ(chart::to_px(176.5), 176);
  EXPECT_EQ(chart::to_px(-0.9), 0);
  EXPECT_EQ(chart::to_px(-57.99), -57);
  EXPECT_EQ(chart::to_px(32767.9), 32767);
  EXPECT_EQ(chart::to_px(1e30), 32767);
  EXPECT_EQ(chart::to_px(-1e30), -32768);
  EXPECT_EQ(chart::to_px(std::numeric_limits<double>::infinity()), 32767);
  EXPECT_EQ(chart::to_px(-std::numeric_limits<double>::infinity()), -32768);
  EXPECT_EQ(chart::to_px(std::nan("")), -32768);
}

TEST(MkBox, LeavesExactlyTheDoubleFrameInBlue) {
  auto dev = display::open_offscreen();
  display::setcolor(dev->g, 14);
  chart::mk_box(dev->g);
  for (int y = 0; y < display::kHeight; ++y) {
    for (int x = 0; x < display::kWidth; ++x) {
      const bool outer = y == 0 || y == 479 || x == 0 || x == 639;
      const bool inner = ((y == 2 || y == 477) && x >= 2 && x <= 637) ||
                         ((x == 2 || x == 637) && y >= 2 && y <= 477);
      ASSERT_EQ(dev->g.screen.at(x, y), outer || inner ? 1 : 0) << "at (" << x << ", " << y << ")";
    }
  }
  EXPECT_EQ(dev->g.color, 1);
  EXPECT_EQ(dev->g.thickness, 1);
  EXPECT_EQ(dev->g.cp_x, 2);
  EXPECT_EQ(dev->g.cp_y, 2);
}

TEST(DrawGrid, MostRecentMarkerOnlyAtOffsetZero) {
  auto today = display::open_offscreen(), back = display::open_offscreen(), before = display::open_offscreen();
  chart::draw_grid(today->g, chart::View{0});
  chart::draw_grid(back->g, chart::View{5});
  chart::draw_grid(before->g, chart::View{-201});
  EXPECT_TRUE(display::testing::screens_equal(before->g.screen, back->g.screen));
  // The marker: bent arrow and its yellow label, nothing else differs.
  EXPECT_EQ(today->g.screen.at(590, 50), 14);
  EXPECT_EQ(today->g.screen.at(610, 85), 14);
  EXPECT_EQ(today->g.screen.at(613, 82), 14);
  EXPECT_EQ(today->g.screen.at(607, 82), 14);
  EXPECT_EQ(back->g.screen.at(600, 50), 0);
  int yellow = 0;
  for (int y = 0; y < display::kHeight; ++y) {
    for (int x = 0; x < display::kWidth; ++x) {
      if (today->g.screen.at(x, y) != back->g.screen.at(x, y)) {
        const bool in_marker = x >= 450 && x <= 613 && y >= 45 && y <= 85;
        ASSERT_TRUE(in_marker) << "(" << x << ", " << y << ")";
        ASSERT_EQ(today->g.screen.at(x, y), 14);
        ++yellow;
      }
    }
  }
  EXPECT_GT(yellow, 16 * 8);  // the label holds pixels of 16 glyphs
  EXPECT_EQ(today->g.color, 15);
}

TEST(DrawGrid, LinesLabelsAndTenDayMarker) {
  auto dev = display::open_offscreen();
  chart::draw_grid(dev->g, chart::View{3});
  const Screen& s = dev->g.screen;
  for (int y : {150, 160, 170, 180, 190, 210, 220, 230, 240, 250, 340, 450}) {
    EXPECT_EQ(s.at(11, y), 8) << y;
    EXPECT_EQ(s.at(609, y), 8) << y;
    EXPECT_EQ(s.at(9, y), 0) << y;
  }
  EXPECT_EQ(s.at(11, 200), 0);  // the zero line is the forecast curve's
  EXPECT_EQ(s.at(10, 200), 8);  // a vertical line crosses it
  for (int k = 0; k <= 30; ++k) {
    EXPECT_EQ(s.at(610 - 20 * k, 300), 8) << k;
    EXPECT_EQ(s.at(611 - 20 * k, 300), 0) << k;
  }
  EXPECT_EQ(s.at(590, 149), 0);
  EXPECT_EQ(s.at(590, 451), 0);
  EXPECT_EQ(s.at(610, 100), 8);
  EXPECT_EQ(s.at(590, 140), 8);
  EXPECT_EQ(s.at(630, 120), 4);
  EXPECT_EQ(s.at(570, 120), 4);
  EXPECT_EQ(s.at(615, 123), 4);
  EXPECT_EQ(s.at(585, 117), 4);

  // Labels are the layer's own text at those places, in their colours.
  auto want = display::open_offscreen();
  display::setcolor(want->g, 3);
  display::outtextxy(want->g, 610, 207, "-1%");
  display::outtextxy(want->g, 610, 197, " 0%");
  display::outtextxy(want->g, 610, 147, "+5%");
  display::setcolor(want->g, 4);
  display::outtextxy(want->g, 445, 115, "10 trading days");
  EXPECT_TRUE(display::testing::screens_equal(want->g.screen, s, 611, 207, 633, 209));
  EXPECT_TRUE(display::testing::screens_equal(want->g.screen, s, 611, 197, 633, 199));
  EXPECT_TRUE(display::testing::screens_equal(want->g.screen, s, 611, 147, 633, 149));
  EXPECT_TRUE(display::testing::screens_equal(want->g.screen, s, 445, 115, 564, 122));
}

TEST(IndexCurve, VerticesStepLeftAndSwitchToMagentaAtFirstUnclampedSegment) {
  engine::Model m = flat_model(400);
  const int c = 400;
  m.days.p[c - 1] = 850.0f;   // -15 %: clamped, still green
  m.days.p[c - 2] = 870.0f;   // -13 %: clamped, still green
  m.days.p[c - 3] = 950.0f;   // -5 %: y 390, magenta from here on
  m.days.p[c - 4] = 1050.0f;  // +5 %: y 290
  m.days.p[c - 5] = 1150.0f;  // +15 %: y 190
  m.days.p[c - 6] = 0.0f;     // no close: -100 %, floor
  m.days.p[c - 7] = 889.5f;   // -11.05 %: y 450 by truncation, unclamped
  auto dev = display::open_offscreen();
  chart::p_s(dev->g, m.days, chart::View{0});

  auto want = display::open_offscreen();
  std::vector<Stroke> strokes = {{2, 610, 340, true},  {-1, 608, 450, false}, {-1, 607, 450, true},
                                 {-1, 606, 450, false}, {-1, 605, 450, true}, {5, 604, 390, false},
                                 {-1, 603, 390, true},  {-1, 602, 290, false}, {-1, 601, 290, true},
                                 {-1, 600, 190, false}, {-1, 599, 190, true}, {-1, 598, 450, false},
                                 {-1, 597, 450, true},  {-1, 596, 450, false}, {-1, 595, 450, true},
                                 {-1, 594, 340, false}};
  // Flat from day c-8 on; the segment of day i runs from (611-2i, y(i-1)).
  for (int i = 8; i <= 300; ++i) {
    strokes.push_back({-1, 611 - 2 * i, i == 8 ? 450 : 340, true});
    strokes.push_back({-1, 610 - 2 * i, 340, false});
  }
  draw_strokes(want->g, strokes);
  EXPECT_TRUE(display::testing::screens_equal(want->g.screen, dev->g.screen));
}

TEST(IndexCurve, NoCurveWithoutAViewedCloseAndEndsAtDayZero) {
  {
    engine::Model m = flat_model(400);
    m.days.p[400] = 0.0f;
    auto dev = display::open_offscreen();
    chart::p_s(dev->g, m.days, chart::View{0});
    EXPECT_TRUE(display::testing::screens_equal(display::open_offscreen()->g.screen, dev->g.screen));
    EXPECT_EQ(dev->g.color, 2);
  }
  {
    engine::Model m = flat_model(100);  // short history: the window reaches before day 0
    auto dev = display::open_offscreen();
    chart::p_s(dev->g, m.days, chart::View{0});
    EXPECT_EQ(dev->g.screen.at(410, 340), 5);
    EXPECT_EQ(dev->g.screen.at(409, 340), 0);
    auto negative = display::open_offscreen();  // offset -201: the viewed day 301 lies after the newest day
    chart::p_s(negative->g, m.days, chart::View{-201});
    EXPECT_TRUE(display::testing::screens_equal(display::open_offscreen()->g.screen, negative->g.screen));
  }
}

TEST(IndexCurve, HugeAndNonFiniteClosesStayOnTheScreen) {
  engine::Model m = flat_model(400);
  m.days.p[399] = 1e30f;
  m.days.p[398] = std::numeric_limits<float>::infinity();
  m.days.p[397] = std::nanf("");
  m.days.p[396] = -1e30f;
  auto dev = display::open_offscreen();
  chart::p_s(dev->g, m.days, chart::View{0});
  // +huge: the first segment runs up off the top (y saturated), clipped there.
  EXPECT_EQ(dev->g.screen.at(610, 0), 5);
  m.days.p[400] = 1e-30f;                   // division by a tiny close: infinite heights
  auto tiny = display::open_offscreen();
  chart::p_s(tiny->g, m.days, chart::View{0});
  EXPECT_EQ(tiny->g.screen.at(610, 340), 5);
}

TEST(ForecastCurve, SkipsClampsAndWhiteAfterDay2700) {
  engine::Model m = flat_model(2750);
  const int c = 2750;
  m.days.pred[c] = 0.5f;        // y 195
  m.days.pred[c - 1] = 2.35f;   // y 176 (176.5 truncated)
  m.days.pred[c - 2] = 1.0f;    // y 190
  m.days.pred[c - 3] = 3.0f;    // skipped: no close
  m.days.p[c - 3] = 0.0f;
  m.days.pred[c - 4] = -1.0f;   // y 210, joined to c-2 by one segment
  m.days.pred[c - 5] = -30.0f;  // y 500 -> 479
  m.days.pred[c - 6] = 25.0f;   // y -50, not clamped
  m.days.pred[c - 7] = -5.0f;   // y 250
  auto dev = display::open_offscreen();
  chart::p_pred(dev->g, m, chart::View{0});

  auto want = display::open_offscreen();
  display::setcolor(want->g, 4);
  display::moveto(want->g, 610, 200);
  display::lineto(want->g, 10, 200);
  std::vector<Stroke> strokes = {{-1, 610, 195, true},  {15, 608, 176, false}, {15, 606, 190, false},
                                 {15, 602, 210, false}, {15, 600, 479, false}, {15, 598, -50, false},
                                 {15, 596, 250, false}};
  for (int i = 8; i <= 300; ++i) strokes.push_back({c - i > 2700 ? 15 : 14, 610 - 2 * i, 200, false});
  draw_strokes(want->g, strokes);
  // The curve area only; texts are checked on their own.
  EXPECT_TRUE(display::testing::screens_equal(want->g.screen, dev->g.screen, 0, 145, 639, 479 - 22));
  EXPECT_EQ(dev->g.screen.at(513, 200), 15);  // segment to day 2701
  EXPECT_EQ(dev->g.screen.at(511, 200), 14);  // segment to day 2700
  EXPECT_EQ(dev->g.screen.at(600, 170), 0);   // no point for the skipped day
}

TEST(ForecastCurve, ZeroViewedCloseDrawsOnlyZeroLineAndTexts) {
  engine::Model m = flat_model(400);
  std::fill(m.days.pred.begin(), m.days.pred.end(), 3.0f);
  m.days.p[400] = 0.0f;
  auto dev = display::open_offscreen();
  chart::p_pred(dev->g, m, chart::View{0});
  for (int x = 10; x <= 610; ++x) ASSERT_EQ(dev->g.screen.at(x, 200), 4) << x;
  for (int x = 10; x <= 610; ++x) ASSERT_EQ(dev->g.screen.at(x, 170), 0) << x;
}

// The readouts are console text at their cells: compare them with the same
// text written there by the display layer.
struct ReadoutCase {
  float pred;
  float close;
  float accuracy;
  int16_t hs;
  const char* line2;  // row 2 from column 10, "" when not drawn
  const char* line8;  // row 8 from column 7
  const char* line9;  // row 9 from column 7
};

TEST(Readouts, TextsAtTheirCells) {
  const ReadoutCase cases[] = {
      {2.35f, 800.0f, 57.25f, 0,
       "2.35%  DJIA Close = 800.00  You are 0 trading days into the past.",
       "Projected DJIA =   819", "Last 400 days accuracy =  57%"},
      {2.5f, 800.0f, 100.0f, 30,
       "2.50%  DJIA Close = 800.00  You are 30 trading days into the past.",
       "Projected DJIA =   820", "Last 400 days accuracy = 100%"},
      {-0.5f, 2753.2f, 0.0f, 0,
       "-0.50%  DJIA Close = 2753.20  You are 0 trading days into the past.",
       "Projected DJIA =  2739", "Last 400 days accuracy =   0%"},
      {1.0f, 0.0f, 50.0f, -201, "", "Projected DJIA =     0", "Last 400 days accuracy =  50%"},
  };
  for (const ReadoutCase& rc : cases) {
    SCOPED_TRACE(rc.line8);
    engine::Model m = flat_model(rc.hs < 0 ? 100 : 1000, 1000.0f);
    const int c = m.days.nod - rc.hs;
    m.days.p[c] = rc.close;
    m.days.pred[c] = rc.pred;
    m.accuracy = rc.accuracy;
    auto dev = display::open_offscreen();
    chart::p_pred(dev->g, m, chart::View{rc.hs});
    auto want = display::open_offscreen();
    display::setcolor(want->g, 10);
    if (*rc.line2) {
      display::outtextxy(want->g, 4, 20, "Forecast= ");
      display::gotoxy(want->g, 10, 2);
      display::cprintf(want->g, "%s", rc.line2);
    }
    display::gotoxy(want->g, 7, 8);
    display::cprintf(want->g, "%s", rc.line8);
    display::gotoxy(want->g, 7, 9);
    display::cprintf(want->g, "%s", rc.line9);
    EXPECT_TRUE(display::testing::screens_equal(want->g.screen, dev->g.screen, 3, 16, 636, 31));
    EXPECT_TRUE(display::testing::screens_equal(want->g.screen, dev->g.screen, 3, 112, 636, 143));
  }
}

TEST(Readouts, HintsAndLegend) {
  engine::Model m = flat_model(1000);
  auto dev = display::open_offscreen();
  chart::p_pred(dev->g, m, chart::View{0});
  auto want = display::open_offscreen();
  const struct {
    int color, x, y;
    const char* text;
  } texts[] = {{15, 20, 460, "H"},           {4, 28, 460, "elp"},         {15, 100, 460, "D"},
               {4, 108, 460, "ocumentation"}, {15, 300, 460, "X"},          {4, 308, 460, " exit to dos"},
               {5, 50, 65, "DJIA index"},     {15, 50, 80, "Forecast"},     {9, 50, 95, "Max chg within 30"}};
  for (const auto& t : texts) {
    display::setcolor(want->g, t.color);
    display::outtextxy(want->g, t.x, t.y, t.text);
  }
  for (const auto& [color, y] : {std::pair{5, 70}, {15, 85}, {9, 100}}) {
    display::setcolor(want->g, color);
    display::moveto(want->g, 200, y);
    display::lineto(want->g, 250, y);
  }
  EXPECT_TRUE(display::testing::screens_equal(want->g.screen, dev->g.screen, 3, 460, 636, 476));
  EXPECT_TRUE(display::testing::screens_equal(want->g.screen, dev->g.screen, 3, 64, 636, 103));
  EXPECT_EQ(dev->g.color, 9);
}

TEST(ActualRange, StartClampsAndColours) {
  engine::Model m = flat_model(400);
  m.pmap.flook = 2;
  m.days.p[359] = 800.0f;  // day 359: +25 % then +25 %
  m.days.p[357] = 700.0f;  // day 357: +42.9 % and +14.3 %; day 356: -30 %
  auto dev = display::open_offscreen();
  chart::p_actual(dev->g, m, chart::View{40});  // c = 360, start 0

  auto want = display::open_offscreen();
  draw_strokes(want->g, {{11, 610, 200, true},
                         {-1, 608, 35, false},    // clamped before any unclamped: light cyan
                         {9, 606, 200, false},
                         {-1, 604, 35, false},    // clamped later: stays light blue
                         {-1, 602, 200, false},
                         {-1, 10, 200, false}});
  draw_strokes(want->g, {{9, 610, 200, true},
                         {-1, 608, -50, false},   // no clamp at the top
                         {-1, 606, 400, false},
                         {-1, 604, 57, false},
                         {-1, 602, 479, false},   // -30 %: clamped
                         {-1, 600, 479, false},
                         {-1, 598, 200, false},
                         {-1, 10, 200, false}});
  EXPECT_TRUE(display::testing::screens_equal(want->g.screen, dev->g.screen));
}

TEST(ActualRange, FirstStepFromOffsetAndHorizon) {
  struct Case {
    int16_t nod, hs, flook;
    int first_x;  // -1: nothing visible
    int last_x;
  } cases[] = {
      {1000, 0, 30, 550, 10},  {1000, 10, 30, 570, 10}, {1000, 30, 30, 610, 10},
      {1000, 45, 30, 610, 10}, {1000, 0, 0, -1, 0},     {1000, 0, 400, -1, 0},
      {100, 0, 30, 550, 410},  // short history: ends at day 0
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << "hs " << k.hs << " flook " << k.flook << " nod " << k.nod);
    engine::Model m = flat_model(k.nod);
    m.pmap.flook = k.flook;
    auto dev = display::open_offscreen();
    chart::p_actual(dev->g, m, chart::View{k.hs});
    if (k.first_x < 0) {
      EXPECT_TRUE(display::testing::screens_equal(display::open_offscreen()->g.screen, dev->g.screen));
      continue;
    }
    EXPECT_EQ(dev->g.screen.at(k.first_x, 200), 9);
    EXPECT_EQ(dev->g.screen.at(k.first_x + 1, 200), 0);
    EXPECT_EQ(dev->g.screen.at(k.last_x, 200), 9);
    EXPECT_EQ(dev->g.screen.at(k.last_x - 1, 200), 0);
  }
}

TEST(ActualRange, PlottedDayWithoutCloseIsSkipped) {
  engine::Model m = flat_model(1000);
  m.days.p[900] = 0.0f;  // viewed day 1000, hs 0: step 100, x 410
  auto dev = display::open_offscreen();
  chart::p_actual(dev->g, m, chart::View{0});
  EXPECT_EQ(dev->g.screen.at(410, 35), 0);   // no infinite rise drawn for it
  EXPECT_EQ(dev->g.screen.at(408, 479), 9);  // the day before looks ahead to it: -100 %
  EXPECT_EQ(dev->g.screen.at(412, 200), 9);  // the day after: flat
  // Across x = 410 each curve joins the two days by one segment.
  auto want = display::open_offscreen();
  display::setcolor(want->g, 9);
  display::moveto(want->g, 412, 200);
  display::lineto(want->g, 408, 200);  // rise: flat
  display::moveto(want->g, 412, 200);
  display::lineto(want->g, 408, 479);  // fall: to the floor
  EXPECT_TRUE(display::testing::screens_equal(want->g.screen, dev->g.screen, 409, 0, 411, 479));
}

TEST(Redraw, SameChartTwiceAndFrameOnTop) {
  engine::Model m = flat_model(1000);
  for (int d = 0; d <= 1000; ++d) {
    m.days.p[d] = 1000.0f + 50.0f * std::sin(static_cast<float>(d) / 7.0f);
    m.days.pred[d] = 3.0f * std::cos(static_cast<float>(d) / 11.0f);
  }
  auto a = display::open_offscreen();
  chart::redraw(a->g, m, chart::View{0});
  auto b = display::open_offscreen();
  display::setcolor(b->g, 7);
  display::outtextxy(b->g, 300, 300, "old chart");
  chart::redraw(b->g, m, chart::View{5});
  chart::redraw(b->g, m, chart::View{0});
  EXPECT_TRUE(display::testing::screens_equal(b->g.screen, a->g.screen));
  EXPECT_EQ(a->g.screen.at(0, 0), 1);
  EXPECT_EQ(a->g.screen.at(1, 1), 0);
}

}  // namespace
