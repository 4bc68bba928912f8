// The colour page as PDF: the screen as one 640 x 480 image of print colours,
// drawn with nearest-neighbour filtering so that every screen pixel stays a
// sharp square, and the two text lines in a real font.
#include <cairo.h>

#include <cstdint>

#include "print/module/module.h"

namespace print::module {
namespace {

constexpr char kFontFamily[] = "DejaVu Sans";  // fontconfig falls back to its sans

// One line of text from (x, baseline), made smaller when it would run past
// `width` (a long folder name), so that nothing leaves the chart's column.
void show_line(cairo_t* cr, const std::string& text, double x, double baseline, double width) {
  cairo_set_font_size(cr, kColourFontSize_pt);
  cairo_text_extents_t extents;
  cairo_text_extents(cr, text.c_str(), &extents);
  const double right = extents.x_bearing + extents.width;
  if (right > width) cairo_set_font_size(cr, kColourFontSize_pt * width / right);
  cairo_move_to(cr, x, baseline);
  cairo_show_text(cr, text.c_str());
}

}  // namespace

bool render_colour_pdf(const ColourPage& page, std::string* pdf, engine::Error* error) {
  const ColourPageLayout layout = colour_page_layout(page.paper);
  // The screen in print colours; RGB24 pixels are native 0x00RRGGBB words.
  cairo_surface_t* image =
      cairo_image_surface_create(CAIRO_FORMAT_RGB24, display::kWidth, display::kHeight);
  cairo_surface_flush(image);
  unsigned char* data = cairo_image_surface_get_data(image);
  const int stride = cairo_image_surface_get_stride(image);
  if (data != nullptr && page.screen != nullptr) {
    for (int y = 0; y < display::kHeight; ++y) {
      auto* row = reinterpret_cast<uint32_t*>(data + static_cast<size_t>(y) * stride);
      for (int x = 0; x < display::kWidth; ++x) row[x] = kPaperColours[page.screen->at(x, y) & 15u];
    }
  }
  cairo_surface_mark_dirty(image);

  std::string out;
  cairo_t* cr = begin_pdf(layout.sheet_width_pt, layout.sheet_height_pt, &out);
  cairo_save(cr);
  cairo_translate(cr, layout.chart_left_pt, layout.chart_top_pt);
  cairo_scale(cr, layout.pixel_pt, layout.pixel_pt);
  cairo_set_source_surface(cr, image, 0, 0);
  cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_NEAREST);  // never smoothed
  cairo_rectangle(cr, 0, 0, display::kWidth, display::kHeight);
  cairo_fill(cr);
  cairo_restore(cr);

  cairo_select_font_face(cr, kFontFamily, CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
  cairo_set_source_rgb(cr, 0, 0, 0);
  const double width = layout.pixel_pt * display::kWidth;
  show_line(cr, page.caption, layout.chart_left_pt, layout.caption_baseline_pt, width);
  show_line(cr, page.footer, layout.chart_left_pt, layout.footer_baseline_pt, width);

  return end_pdf(cr, image, &out, pdf, error);
}

}  // namespace print::module
