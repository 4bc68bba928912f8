// The three curves of the chart and the forecast readouts. Every curve reads
// only days inside the arrays: a window that would reach before day 0 ends at day 0,
// and a day outside the arrays counts as a day without a close.
#include <algorithm>
#include <string>

#include "chart/chart.h"

namespace chart {

int p_s(display::Graphics& g, const engine::DayArrays& days, const View& view) {
  const int16_t xstart = kRightEdge, ystart = kIndexBaseline, yscale = 1000, ymax = kIndexFloor,
                stop = kDaysShown;
  display::setcolor(g, display::kGreen);
  const int c = days.nod - view.hs;
  const double pc = close_of(days, c);
  if (pc == 0.0) return 1;  // also every day outside the arrays
  const int last = std::min<int>(stop, c);
  for (int ref = 0; ref <= last; ++ref) {
    const float ht = static_cast<float>((close_of(days, c - ref) - pc) / pc * yscale);
    const int16_t x = static_cast<int16_t>(xstart - 2 * ref);
    int16_t y = to_px(ystart - static_cast<double>(ht));
    if (ref == 0) {
      display::moveto(g, x, y);
      continue;
    }
    if (y > ymax) {
      y = ymax;  // clamped segments keep the colour: green until the first unclamped one
    } else {
      display::setcolor(g, display::kMagenta);
    }
    display::lineto(g, x, y);
    display::moveto(g, x - 1, y);
  }
  return 1;
}

namespace {

// Step 5 to 9 of the forecast drawing: texts at fixed places.
void readouts(display::Graphics& g, const engine::Model& model, const View& view, int c) {
  const engine::DayArrays& days = model.days;
  display::setcolor(g, display::kLightGreen);
  display::settextstyle(g, 0, 0, 1);
  if (view.hs >= 0) {
    display::outtextxy(g, 4, 20, "Forecast= ");
    display::gotoxy(g, 10, 2);
    display::cprintf(g, "%2.2f%%", static_cast<double>(pred_of(days, c)));
    display::cprintf(g, "  DJIA Close = %5.2f", static_cast<double>(close_of(days, c)));
    display::cprintf(g, "  You are %d trading days into the past.", view.hs);
  }

  // Command hints: the initial white, the rest of the word red.
  static const struct {
    int x;
    int color;
    const char* text;
  } hints[] = {{20, display::kWhite, "H"},  {28, display::kRed, "elp"},
               {100, display::kWhite, "D"}, {108, display::kRed, "ocumentation"},
               {300, display::kWhite, "X"}, {308, display::kRed, " exit to dos"}};
  for (const auto& hint : hints) {
    display::setcolor(g, hint.color);
    display::outtextxy(g, hint.x, 460, hint.text);
  }

  // The range's label names the map's own look-ahead (30 for the original map).
  const std::string range_label = "Max chg within " + std::to_string(model.pmap.flook);
  const struct {
    int color;
    int y;
    const char* label;
  } legend[] = {{display::kMagenta, 70, "DJIA index"},
                {display::kWhite, 85, "Forecast"},
                {display::kLightBlue, 100, range_label.c_str()}};
  for (const auto& entry : legend) {
    display::setcolor(g, entry.color);
    display::moveto(g, 200, entry.y);
    display::lineto(g, 250, entry.y);
    display::outtextxy(g, 50, entry.y - 5, entry.label);
  }

  const double pc = close_of(days, c);
  const float pdjia = static_cast<float>(pc * (pred_of(days, c) / 100.0 + 1.0));
  display::gotoxy(g, 7, 8);
  display::cprintf(g, "Projected DJIA = %5.0f", static_cast<double>(pdjia));
  display::gotoxy(g, 7, 9);
  display::cprintf(g, "Last 400 days accuracy = %3.0f%%", static_cast<double>(model.accuracy));
}

}  // namespace

int p_pred(display::Graphics& g, const engine::Model& model, const View& view) {
  const int16_t xstart = kRightEdge, ystart = kForecastZero, yscale = 10, ymax = 479;
  const engine::DayArrays& days = model.days;
  display::setcolor(g, display::kRed);
  display::moveto(g, xstart, ystart);
  display::lineto(g, kLeftEdge, ystart);

  const int c = days.nod - view.hs;
  const int stop = c > kDaysShown ? kDaysShown : c;
  for (int i = 0; i <= stop; ++i) {
    if (close_of(days, c) == 0.0f || close_of(days, c - i) == 0.0f) continue;
    const float ht = static_cast<float>(static_cast<double>(pred_of(days, c - i)) * yscale);
    const int16_t x = static_cast<int16_t>(xstart - 2 * i);
    int16_t y = to_px(ystart - static_cast<double>(ht));
    if (i == 0) {
      display::moveto(g, x, y);
      continue;
    }
    if (y > ymax) y = ymax;
    display::setcolor(g, c - i > 2700 ? display::kWhite : display::kYellow);
    display::lineto(g, x, y);
  }
  readouts(g, model, view, c);
  return 1;
}

namespace {

// The first step of the actual-range curves: the newest plotted day is the
// last one with a full look-ahead window while the view is near the newest day.
int first_step(const engine::Model& model, const View& view) {
  const int flook = model.pmap.flook;
  return view.hs < flook ? flook - view.hs : 0;
}

// Largest (rise) or smallest (fall) change in pixels from day d's close to
// the next flook closes; ±1000 when there is no look-ahead day.
float extreme_change(const engine::DayArrays& days, int d, int flook, bool rise) {
  const double pd = close_of(days, d);
  float best = rise ? -1000.0f : 1000.0f;
  for (int day = 1; day <= flook; ++day) {
    const float chg = static_cast<float>((close_of(days, d + day) / pd - 1.0) * 1000);
    if (rise ? chg > best : chg < best) best = chg;
  }
  return best;
}

}  // namespace

int p_actual(display::Graphics& g, const engine::Model& model, const View& view) {
  const int16_t xstart = kRightEdge, ystart = kForecastZero, ymin = 35, stop = kDaysShown;
  display::setcolor(g, display::kLightCyan);
  const int c = model.days.nod - view.hs;
  const int start = first_step(model, view);
  bool first = true;
  for (int i = start; i <= stop && c - i >= 0; ++i) {
    const int d = c - i;
    if (close_of(model.days, d) == 0.0f) continue;  // no close, no point
    const float ht = extreme_change(model.days, d, model.pmap.flook, true);
    const int16_t x = static_cast<int16_t>(xstart - 2 * i);
    int16_t y = to_px(ystart - static_cast<double>(ht));
    if (first) {
      display::moveto(g, x, y);
      first = false;
      continue;
    }
    if (y < ymin) {
      y = ymin;
    } else {
      display::setcolor(g, display::kLightBlue);
    }
    display::lineto(g, x, y);
  }
  p_lactual(g, model, view);
  return 1;
}

int p_lactual(display::Graphics& g, const engine::Model& model, const View& view) {
  const int16_t xstart = kRightEdge, ystart = kForecastZero, ymax = 479, stop = kDaysShown;
  display::setcolor(g, display::kLightBlue);
  const int c = model.days.nod - view.hs;
  const int start = first_step(model, view);
  bool first = true;
  for (int i = start; i <= stop && c - i >= 0; ++i) {
    const int d = c - i;
    if (close_of(model.days, d) == 0.0f) continue;
    const float ht = extreme_change(model.days, d, model.pmap.flook, false);
    const int16_t x = static_cast<int16_t>(xstart - 2 * i);
    int16_t y = to_px(ystart - static_cast<double>(ht));
    if (first) {
      display::moveto(g, x, y);
      first = false;
      continue;
    }
    if (y > ymax) y = ymax;
    display::lineto(g, x, y);
  }
  return 1;
}

void redraw(display::Graphics& g, const engine::Model& model, const View& view) {
  display::cleardevice(g);
  mk_box(g);
  draw_grid(g, view);
  p_s(g, model.days, view);
  p_pred(g, model, view);
  p_actual(g, model, view);
}

}  // namespace chart
