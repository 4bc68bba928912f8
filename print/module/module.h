// The parts of velmora-print.so behind its one factory.
#pragma once

#include <cairo.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "base/error.h"
#include "print/colour_page.h"
#include "print/printed_page.h"

namespace print::module {

bool render_pdf(const PrintedPage& page, std::string* pdf, base::Error* error);
bool render_colour_pdf(const ColourPage& page, std::string* pdf, base::Error* error);
// The bit of pixel `x` in its native 32-bit word of a cairo A1 surface: the
// first pixel is the lowest bit on a little-endian machine, the highest on a
// big-endian one.
constexpr uint32_t a1_bit(int x) {
#if __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
  return uint32_t{1} << (31 - x % 32);
#else
  return uint32_t{1} << (x % 32);
#endif
}

// PDFs are made in memory and written by the caller. begin_pdf starts a
// one-page PDF of the size given, titled "Velmora Trendwarden", whose bytes
// go to *out; end_pdf ends the page and the document, frees cr and `picture`
// (the image drawn, or nullptr) and moves *out to *pdf, or returns false with error->what
// naming cairo's fault on any of them.
cairo_t* begin_pdf(double width_pt, double height_pt, std::string* out);
bool end_pdf(cairo_t* cr, cairo_surface_t* picture, std::string* out, std::string* pdf,
             base::Error* error);
bool submit_to_cups(std::string_view pdf, const std::string& queue, int timeout_s,
                    base::Error* error);

}  // namespace print::module
