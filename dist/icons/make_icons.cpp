// Writes the program's icon (display/icon.h, the same drawing the window
// shows as its icon) as RGB PNG files, one for each size asked for.
// Usage: make_icons SIZE OUT.png [SIZE OUT.png ...]
#include <png.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "display/graphics.h"
#include "display/icon.h"

namespace {

using display::Graphics;

// Writes the top-left size by size square of the screen as 8-bit RGB, each index turned into its
// colour through kPalette; false on a failed open, a libpng error or a failed close.
bool write_rgb_png(const Graphics& g, int size, const char* path) {
  FILE* out = std::fopen(path, "wb");
  if (!out) return false;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  // With no error function given, libpng's own handler jumps back here.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    std::fclose(out);
    return false;
  }
  png_init_io(png, out);
  png_set_IHDR(png, info, size, size, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  // Three bytes a pixel: red, green, blue.
  std::vector<png_byte> row(static_cast<size_t>(size) * 3);
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) {
      const uint32_t rgb = display::kPalette[g.screen.at(x, y)];
      row[x * 3] = static_cast<png_byte>(rgb >> 16);
      row[x * 3 + 1] = static_cast<png_byte>(rgb >> 8);
      row[x * 3 + 2] = static_cast<png_byte>(rgb);
    }
    png_write_row(png, row.data());
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return std::fclose(out) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  // Arguments come in SIZE OUT pairs, so argc must be odd and at least 3: "make_icons 32 a.png"
  // gives 3.
  if (argc < 3 || argc % 2 == 0) {
    std::fprintf(stderr, "usage: make_icons SIZE OUT.png [SIZE OUT.png ...]\n");
    return 2;
  }
  // One offscreen device serves every size; draw_icon redraws it each time.
  std::unique_ptr<display::OffscreenDevice> device = display::open_offscreen();
  Graphics& g = device->g;
  for (int i = 1; i + 1 < argc; i += 2) {
    // A non-number gives 0 and fails the range check below.
    const int size = std::atoi(argv[i]);
    if (size < 16 || size > display::kHeight) {
      std::fprintf(stderr, "make_icons: size %s is not 16 to %d\n", argv[i], display::kHeight);
      return 2;
    }
    display::draw_icon(g, size);
    if (!write_rgb_png(g, size, argv[i + 1])) {
      std::fprintf(stderr, "make_icons: cannot write %s\n", argv[i + 1]);
      // Files written for earlier pairs stay on disk.
      return 3;
    }
  }
  return 0;
}
