// What the page checkers (page_ink, page_colour) read: a page rasterized by
// pdftoppm and the screen it was printed from (the program's --screenshot PNG).
#pragma once

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "base/error.h"
#include "display/graphics.h"

namespace velmora_testing {

// A page as pdftoppm writes it: a binary PGM (P5, one grey byte a pixel) or
// PPM (P6, three bytes R G B), maxval 255.
struct PageRaster {
  int width = 0, height = 0;
  int channels = 1;
  std::vector<unsigned char> px;

  unsigned char grey(int x, int y) const { return px[static_cast<size_t>(y) * width + x]; }
  uint32_t rgb(int x, int y) const {
    const unsigned char* p = &px[(static_cast<size_t>(y) * width + x) * 3];
    return (uint32_t{p[0]} << 16) | (uint32_t{p[1]} << 8) | p[2];
  }
};

// Reads the page at `path`, which must be of kind `magic` ("P5" or "P6").
inline bool read_page_raster(const char* path, const std::string& magic, PageRaster* out) {
  std::ifstream in(path, std::ios::binary);
  std::string found;
  int maxval = 0;
  if (!(in >> found >> out->width >> out->height >> maxval) || found != magic || maxval != 255) return false;
  in.get();  // the one white-space byte before the data
  out->channels = magic == "P6" ? 3 : 1;
  out->px.assign(static_cast<size_t>(out->width) * out->height * out->channels, 0);
  in.read(reinterpret_cast<char*>(out->px.data()), static_cast<std::streamsize>(out->px.size()));
  return in.gcount() == static_cast<std::streamsize>(out->px.size());
}

// The page (of kind `magic`, `kind` naming it in a message) and the screen;
// false, with what is wrong on stderr, when either cannot be read.
inline bool read_page_and_screen(const char* page_path, const std::string& magic, const char* kind,
                                 const char* screen_path, PageRaster* page, display::Screen* screen) {
  if (!read_page_raster(page_path, magic, page)) {
    std::fprintf(stderr, "%s: not a %s\n", page_path, kind);
    return false;
  }
  base::Error error;
  if (!display::read_png(screen_path, screen, &error)) {
    std::fprintf(stderr, "%s\n", error.message().c_str());
    return false;
  }
  return true;
}

}  // namespace velmora_testing
