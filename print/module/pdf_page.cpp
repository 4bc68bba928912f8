// The printed sheet as PDF: every run of neighbouring dots in a dot row is one
// filled rectangle, in points (1/72 inch), so the page prints at any
// resolution with the dots where the 8-pin printer puts them.
#include <cairo-pdf.h>
#include <cairo.h>

#include "print/module/module.h"

namespace print::module {
namespace {

constexpr double kPointsPerDotAcross = 72.0 / kDotsPerInchAcross;  // 0.6 pt
constexpr double kPointsPerDotDown = 72.0 / kDotsPerInchDown;      // 1 pt

cairo_status_t append_to_string(void* closure, const unsigned char* data, unsigned int length) {
  static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
  return CAIRO_STATUS_SUCCESS;
}

}  // namespace

bool render_pdf(const PrintedPage& page, std::string* pdf, engine::Error* error) {
  const PaperSize sheet = paper_size(page.paper);
  std::string out;
  cairo_surface_t* surface = cairo_pdf_surface_create_for_stream(
      append_to_string, &out, sheet.width_in * 72.0, sheet.height_in * 72.0);
  cairo_pdf_surface_set_metadata(surface, CAIRO_PDF_METADATA_TITLE, "Velmora Trendwarden");
  cairo_pdf_surface_set_metadata(surface, CAIRO_PDF_METADATA_CREATOR, "Velmora Trendwarden");
  cairo_t* cr = cairo_create(surface);
  cairo_set_source_rgb(cr, 0, 0, 0);
  for (int r = 0; r < page.height_dots; ++r) {
    const uint8_t* row = &page.dots[static_cast<size_t>(r) * page.width_dots];
    for (int c = 0; c < page.width_dots;) {
      if (row[c] == 0) {
        ++c;
        continue;
      }
      const int first = c;
      while (c < page.width_dots && row[c] != 0) ++c;
      cairo_rectangle(cr, first * kPointsPerDotAcross, r * kPointsPerDotDown,
                      (c - first) * kPointsPerDotAcross, kPointsPerDotDown);
    }
  }
  cairo_fill(cr);
  cairo_show_page(cr);
  cairo_status_t status = cairo_status(cr);
  cairo_destroy(cr);
  cairo_surface_finish(surface);
  if (status == CAIRO_STATUS_SUCCESS) status = cairo_surface_status(surface);
  cairo_surface_destroy(surface);
  if (status != CAIRO_STATUS_SUCCESS) {
    error->what = std::string("cannot make the PDF: ") + cairo_status_to_string(status);
    return false;
  }
  *pdf = std::move(out);
  return true;
}

}  // namespace print::module
