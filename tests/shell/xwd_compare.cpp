// Compares a window dump (xwd, TrueColor) of the program's window with an
// indexed PNG of its screen: each screen pixel, scaled up by a whole factor,
// must show exactly its palette colour. Exit 0 when they agree, 1 when they
// differ (the first difference on stderr), 2 on unreadable input. Built by
// CMake with the display library, whose palette and PNG reader it uses.
// Usage: xwd_compare WINDOW.xwd SCREEN.png
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <vector>

#include "display/graphics.h"

namespace {

using display::kHeight;
using display::kPalette;
using display::kWidth;

uint32_t be32(const std::vector<unsigned char>& b, size_t at) {
  return uint32_t(b[at]) << 24 | uint32_t(b[at + 1]) << 16 | uint32_t(b[at + 2]) << 8 | b[at + 3];
}

int shift_of(uint32_t mask) {
  int s = 0;
  while (mask && !(mask & 1)) mask >>= 1, ++s;
  return s;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: xwd_compare WINDOW.xwd SCREEN.png\n");
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  std::vector<unsigned char> xwd((std::istreambuf_iterator<char>(in)), {});
  if (xwd.size() < 100) return std::fprintf(stderr, "%s: not an xwd dump\n", argv[1]), 2;
  const uint32_t header_size = be32(xwd, 0), width = be32(xwd, 16), height = be32(xwd, 20);
  const uint32_t byte_order = be32(xwd, 28), bits_per_pixel = be32(xwd, 44);
  const uint32_t bytes_per_line = be32(xwd, 48), red_mask = be32(xwd, 56);
  const uint32_t green_mask = be32(xwd, 60), blue_mask = be32(xwd, 64), ncolors = be32(xwd, 76);
  const size_t data = header_size + size_t(ncolors) * 12;
  if (bits_per_pixel != 32 || xwd.size() < data + size_t(bytes_per_line) * height) {
    return std::fprintf(stderr, "%s: want a 32-bit TrueColor dump\n", argv[1]), 2;
  }
  const int scale = int(width / kWidth);
  if (scale < 1 || width != uint32_t(kWidth * scale) || height != uint32_t(kHeight * scale)) {
    return std::fprintf(stderr, "window is %ux%u, not a whole multiple of 640x480\n", width, height), 2;
  }

  auto screen = std::make_unique<display::Screen>();
  base::Error error;
  if (!display::read_png(argv[2], screen.get(), &error)) {
    return std::fprintf(stderr, "%s\n", error.message().c_str()), 2;
  }

  for (int y = 0; y < kHeight * scale; ++y) {
    for (int x = 0; x < kWidth * scale; ++x) {
      const unsigned char* p = &xwd[data + size_t(y) * bytes_per_line + size_t(x) * 4];
      const uint32_t pixel = byte_order == 0 ? (uint32_t(p[3]) << 24 | p[2] << 16 | p[1] << 8 | p[0])
                                             : (uint32_t(p[0]) << 24 | p[1] << 16 | p[2] << 8 | p[3]);
      const uint32_t got = ((pixel & red_mask) >> shift_of(red_mask)) << 16 |
                           ((pixel & green_mask) >> shift_of(green_mask)) << 8 |
                           ((pixel & blue_mask) >> shift_of(blue_mask));
      const int index = screen->at(x / scale, y / scale);
      const uint32_t want = kPalette[static_cast<size_t>(index)];
      if (got != want) {
        std::fprintf(stderr, "window pixel (%d, %d) is %06X; screen pixel (%d, %d) is %06X (index %d)\n",
                     x, y, got, x / scale, y / scale, want, index);
        return 1;
      }
    }
  }
  return 0;
}
