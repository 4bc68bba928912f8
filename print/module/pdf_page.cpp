// The printed sheet as PDF: the dot grid as a 1-bit stencil mask, one mask
// pixel per dot position, scaled to 1/120 x 1/72 inch and never smoothed, so
// the page prints at any resolution with each dot at its place and size.
#include <cairo-pdf.h>
#include <cairo.h>

#include <cstdint>

#include "print/module/module.h"

namespace print::module {
namespace {

constexpr double kPointsPerDotAcross = 72.0 / kDotsPerInchAcross;  // 0.6 pt
constexpr double kPointsPerDotDown = 72.0 / kDotsPerInchDown;      // 1 pt

}  // namespace

namespace {

cairo_status_t append_to_string(void* closure, const unsigned char* data, unsigned int length) {
  static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
  return CAIRO_STATUS_SUCCESS;
}

}  // namespace

cairo_t* begin_pdf(double width_pt, double height_pt, std::string* out) {
  cairo_surface_t* surface =
      cairo_pdf_surface_create_for_stream(append_to_string, out, width_pt, height_pt);
  cairo_pdf_surface_set_metadata(surface, CAIRO_PDF_METADATA_TITLE, "Velmora Trendwarden");
  cairo_pdf_surface_set_metadata(surface, CAIRO_PDF_METADATA_CREATOR, "Velmora Trendwarden");
  cairo_t* cr = cairo_create(surface);
  cairo_surface_destroy(surface);  // cr holds it
  return cr;
}

bool end_pdf(cairo_t* cr, cairo_surface_t* picture, std::string* out, std::string* pdf,
             base::Error* error) {
  cairo_show_page(cr);
  cairo_surface_t* surface = cairo_surface_reference(cairo_get_target(cr));
  cairo_status_t status = cairo_status(cr);
  cairo_destroy(cr);
  cairo_surface_finish(surface);
  if (status == CAIRO_STATUS_SUCCESS) status = cairo_surface_status(surface);
  cairo_surface_destroy(surface);
  if (picture != nullptr) {
    if (status == CAIRO_STATUS_SUCCESS) status = cairo_surface_status(picture);
    cairo_surface_destroy(picture);
  }
  if (status != CAIRO_STATUS_SUCCESS) {
    error->what = std::string("cannot make the PDF: ") + cairo_status_to_string(status);
    error->kind = base::ErrorKind::printer;
    return false;
  }
  *pdf = std::move(*out);
  return true;
}

bool render_pdf(const PrintedPage& page, std::string* pdf, base::Error* error) {
  const PaperSize sheet = paper_size(page.paper);
  // The dots as a 1-bit stencil, one bit per dot position, filled in black.
  cairo_surface_t* dots = cairo_image_surface_create(CAIRO_FORMAT_A1, page.width_dots, page.height_dots);
  cairo_surface_flush(dots);
  unsigned char* bits = cairo_image_surface_get_data(dots);
  const int stride = cairo_image_surface_get_stride(dots);
  if (bits != nullptr) {
    for (int r = 0; r < page.height_dots; ++r) {
      auto* words = reinterpret_cast<uint32_t*>(bits + static_cast<size_t>(r) * stride);
      const uint8_t* row = &page.dots[static_cast<size_t>(r) * page.width_dots];
      for (int c = 0; c < page.width_dots; ++c) {
        if (row[c] != 0) words[c / 32] |= a1_bit(c);
      }
    }
  }
  cairo_surface_mark_dirty(dots);

  std::string out;
  cairo_t* cr = begin_pdf(sheet.width_in * 72.0, sheet.height_in * 72.0, &out);
  cairo_scale(cr, kPointsPerDotAcross, kPointsPerDotDown);
  cairo_set_source_rgb(cr, 0, 0, 0);
  cairo_pattern_t* stencil = cairo_pattern_create_for_surface(dots);
  cairo_pattern_set_filter(stencil, CAIRO_FILTER_NEAREST);  // whole dots, never smoothed
  cairo_mask(cr, stencil);
  cairo_pattern_destroy(stencil);
  return end_pdf(cr, dots, &out, pdf, error);
}

}  // namespace print::module
