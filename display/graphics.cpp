// The graphics screen: opening and closing it, and the drawing operations.
// Every primitive clips to the screen before it writes, with coordinates
// widened to 64 bits, so any int a caller computes is safe to draw with.
// Sections: the not-open check; opening and state; lines; rectangles; text;
// reading pixels; frame conversion.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "display/font.h"
#include "display/graphics.h"

namespace display {

namespace {

constexpr int kGrNotDetected = -2;

// The not-open check of every graphics operation.
void require_open(const Graphics& g) {
  if (g.open) return;
  std::fputs("\r\nBGI Error: Graphics not initialized (use 'initgraph')\r\n\r\n", g.text_out);
  std::fflush(g.text_out);
  throw NotInitialized{};
}

void plot(Screen& s, int64_t x, int64_t y, uint8_t color) {
  if (x >= 0 && x < kWidth && y >= 0 && y < kHeight) s.at(static_cast<int>(x), static_cast<int>(y)) = color;
}

// Floor division for a positive divisor.
template <typename T>
T floor_div(T num, T den) {
  T q = num / den;
  return (num % den != 0 && num < 0) ? q - 1 : q;
}

// The minor coordinate of a line at major coordinate u, as quotient and
// remainder of (2*(u-u0)*dv + du) / (2*du); exact for any int end points.
void minor_at(int64_t u_offset, int64_t dv, int64_t du, int64_t* q, int64_t* r) {
  if (u_offset < (int64_t{1} << 30) && std::llabs(dv) < (int64_t{1} << 30)) {
    int64_t num = 2 * u_offset * dv + du;
    *q = floor_div<int64_t>(num, 2 * du);
    *r = num - *q * 2 * du;
  } else {
    __int128 num = static_cast<__int128>(2) * u_offset * dv + du;
    __int128 q128 = floor_div<__int128>(num, static_cast<__int128>(2) * du);
    *q = static_cast<int64_t>(q128);
    *r = static_cast<int64_t>(num - q128 * 2 * du);
  }
}

}  // namespace

// --- Opening and state ------------------------------------------------------

void detectgraph(Graphics&, int16_t* driver, int16_t* mode) {
  if (driver) *driver = 9;  // VGA
  if (mode) *mode = 2;      // 640x480, 16 colours
}

void initgraph(Graphics& g, int16_t*, int16_t*, const char*) {
  if (!g.open && (g.backend == nullptr || !g.backend->open())) {
    g.result = kGrNotDetected;
    return;
  }
  g.open = true;
  g.result = 0;
  g.screen.px.fill(0);
  g.color = 15;
  g.thickness = 1;
  g.text_size = 1;
  g.cp_x = g.cp_y = 0;
}

int graphresult(Graphics& g) {
  int result = g.result;
  g.result = 0;
  return result;
}

const char* grapherrormsg(int code) {
  switch (code) {
    case 0: return "No error";
    case -1: return "Graphics not initialized";
    case kGrNotDetected: return "Graphics hardware not detected";
    default: return "Graphics error";
  }
}

void closegraph(Graphics& g) {
  require_open(g);
  g.open = false;
  if (g.backend) g.backend->close();
}

void cleardevice(Graphics& g) {
  require_open(g);
  g.screen.px.fill(0);
  g.cp_x = g.cp_y = 0;
}

void setcolor(Graphics& g, int color) {
  require_open(g);
  g.color = color & 15;
}

void setlinestyle(Graphics& g, int, unsigned, int thickness) {
  require_open(g);
  g.thickness = thickness >= 3 ? 3 : 1;
}

// The sixteen shades are fixed (kPalette) and entry 0 is black already.
void setpalette(Graphics& g, int, int) { require_open(g); }

void settextstyle(Graphics& g, int, int, int size) {
  require_open(g);
  g.text_size = std::max(size, 1);
}

void moveto(Graphics& g, int x, int y) {
  require_open(g);
  g.cp_x = x;
  g.cp_y = y;
}

// --- Lines ------------------------------------------------------------------

namespace {

// Lights the pixels of the line (x0,y0)-(x1,y1), both end points included,
// that lie on the screen; a wide line also lights the two neighbours of each
// pixel across its minor axis.
void draw_line(Screen& s, int64_t x0, int64_t y0, int64_t x1, int64_t y1, int color, int thickness) {
  const uint8_t c = static_cast<uint8_t>(color & 15);
  const int64_t half = thickness >= 3 ? 1 : 0;
  // Work in (u, v): u the major axis, walked upwards so that a line drawn in
  // either direction lights the same pixels; v the minor axis.
  const bool x_major = std::llabs(x1 - x0) >= std::llabs(y1 - y0);
  int64_t u0 = x_major ? x0 : y0, v0 = x_major ? y0 : x0;
  int64_t u1 = x_major ? x1 : y1, v1 = x_major ? y1 : x1;
  if (u1 < u0) {
    std::swap(u0, u1);
    std::swap(v0, v1);
  }
  const int64_t u_max = (x_major ? kWidth : kHeight) - 1;
  const int64_t v_max = (x_major ? kHeight : kWidth) - 1;
  const int64_t us = std::max<int64_t>(u0, 0), ue = std::min(u1, u_max);
  if (us > ue || std::max(v0, v1) < -half || std::min(v0, v1) > v_max + half) return;
  auto put = [&](int64_t u, int64_t v) {
    for (int64_t w = v - half; w <= v + half; ++w) x_major ? plot(s, u, w, c) : plot(s, w, u, c);
  };
  const int64_t du = u1 - u0, dv = v1 - v0;
  if (du == 0) {
    put(u0, v0);
    return;
  }
  int64_t q, r;
  minor_at(us - u0, dv, du, &q, &r);
  int64_t v = v0 + q;
  const int64_t step = 2 * dv, wrap = 2 * du;
  for (int64_t u = us; u <= ue; ++u) {
    if (v >= -half && v <= v_max + half) {
      put(u, v);
    } else if ((dv > 0 && v > v_max) || (dv < 0 && v < 0)) {
      break;  // left the screen for good
    }
    r += step;
    if (r >= wrap) {
      r -= wrap;
      ++v;
    } else if (r < 0) {
      r += wrap;
      --v;
    }
  }
}

}  // namespace

void lineto(Graphics& g, int x, int y) {
  require_open(g);
  draw_line(g.screen, g.cp_x, g.cp_y, x, y, g.color, g.thickness);
  g.cp_x = x;
  g.cp_y = y;
}

// --- Rectangles -------------------------------------------------------------

void rectangle(Graphics& g, int left, int top, int right, int bottom) {
  require_open(g);
  const int64_t l = std::min(left, right), r = std::max(left, right);
  const int64_t t = std::min(top, bottom), b = std::max(top, bottom);
  // Wide edges: the horizontal ones reach one pixel further, to square the corners.
  const int64_t ext = g.thickness >= 3 ? 1 : 0;
  draw_line(g.screen, l - ext, t, r + ext, t, g.color, g.thickness);
  draw_line(g.screen, r, t, r, b, g.color, g.thickness);
  draw_line(g.screen, l - ext, b, r + ext, b, g.color, g.thickness);
  draw_line(g.screen, l, t, l, b, g.color, g.thickness);
}

// --- Text -------------------------------------------------------------------

void outtextxy(Graphics& g, int x, int y, const char* text) {
  require_open(g);
  const int64_t size = g.text_size, cell = 8 * size;
  const uint8_t c = static_cast<uint8_t>(g.color);
  int64_t cx = x;
  const int64_t cy = y;
  if (cy + cell <= 0 || cy >= kHeight) return;
  for (const char* p = text; *p; ++p, cx += cell) {
    if (cx >= kWidth) break;
    if (cx + cell <= 0) continue;
    const uint8_t* glyph = kFont8x8[static_cast<unsigned char>(*p)];
    for (int row = 0; row < 8; ++row) {
      for (int col = 0; col < 8; ++col) {
        if (!(glyph[row] & (0x80 >> col))) continue;
        for (int64_t dy = 0; dy < size; ++dy)
          for (int64_t dx = 0; dx < size; ++dx) plot(g.screen, cx + col * size + dx, cy + row * size + dy, c);
      }
    }
  }
}

// --- Reading pixels and frame conversion ------------------------------------

int getpixel(const Graphics& g, int x, int y) {
  require_open(g);
  if (x < 0 || x >= kWidth || y < 0 || y >= kHeight) return 0;
  return g.screen.at(x, y);
}

void screen_to_argb(const Screen& screen, uint32_t* argb, int pitch_px) {
  // Two pixels a step, through a table of all 256 pairs of colours (the first
  // pixel in the low half: little-endian memory order).
  static const auto pairs = [] {
    std::array<uint64_t, 256> t{};
    for (int i = 0; i < 256; ++i)
      t[i] = (0xFF000000u | kPalette[i & 15]) | (uint64_t{0xFF000000u | kPalette[i >> 4]} << 32);
    return t;
  }();
  const uint8_t* src = screen.px.data();
  for (int y = 0; y < kHeight; ++y, src += kWidth, argb += pitch_px) {
    for (int x = 0; x < kWidth; x += 2) {
      uint64_t two = pairs[(src[x] & 15) | ((src[x + 1] & 15) << 4)];
      std::memcpy(argb + x, &two, sizeof two);
    }
  }
}

}  // namespace display
