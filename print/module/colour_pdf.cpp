// The colour page as PDF: the screen as one 640 x 480 one-bit stencil for
// each print colour it uses (the paper is not drawn), each filled in its
// colour and never smoothed, so that every screen pixel is a sharp square of
// its colour; and the two text lines in a real font. Stencils keep the PDF
// small and quick to make, and viewers draw them crisp at every zoom, where
// many smooth a colour image that they enlarge less than four times.
#include <cairo.h>

#include <array>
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

// The screen at its place on the sheet, one stencil per print colour used. A
// stencil cairo could not make leaves its error in cr (through the mask).
void draw_screen(cairo_t* cr, const display::Screen& screen, const ColourPageLayout& layout) {
  std::array<cairo_surface_t*, 16> stencils{};  // by palette index; 0, the paper, stays empty
  std::array<unsigned char*, 16> bits{};
  const int stride = cairo_format_stride_for_width(CAIRO_FORMAT_A1, display::kWidth);
  for (int y = 0; y < display::kHeight; ++y) {
    for (int x = 0; x < display::kWidth; ++x) {
      const unsigned index = screen.at(x, y) & 15u;
      if (index == 0) continue;
      if (stencils[index] == nullptr) {
        stencils[index] = cairo_image_surface_create(CAIRO_FORMAT_A1, display::kWidth, display::kHeight);
        cairo_surface_flush(stencils[index]);
        bits[index] = cairo_image_surface_get_data(stencils[index]);  // nullptr when not made
      }
      if (bits[index] == nullptr) continue;
      auto* words = reinterpret_cast<uint32_t*>(bits[index] + static_cast<size_t>(y) * stride);
      words[x / 32] |= a1_bit(x);
    }
  }
  cairo_save(cr);
  cairo_translate(cr, layout.chart_left_pt, layout.chart_top_pt);
  cairo_scale(cr, layout.pixel_pt, layout.pixel_pt);
  for (unsigned index = 1; index < 16; ++index) {
    if (stencils[index] == nullptr) continue;
    cairo_surface_mark_dirty(stencils[index]);
    const uint32_t rgb = kPaperColours[index];
    cairo_set_source_rgb(cr, (rgb >> 16 & 0xFF) / 255.0, (rgb >> 8 & 0xFF) / 255.0, (rgb & 0xFF) / 255.0);
    cairo_pattern_t* mask = cairo_pattern_create_for_surface(stencils[index]);
    cairo_pattern_set_filter(mask, CAIRO_FILTER_NEAREST);  // never smoothed
    cairo_mask(cr, mask);
    cairo_pattern_destroy(mask);
    cairo_surface_destroy(stencils[index]);
  }
  cairo_restore(cr);
}

}  // namespace

bool render_colour_pdf(const ColourPage& page, std::string* pdf, base::Error* error) {
  const ColourPageLayout layout = colour_page_layout(page.paper);
  std::string out;
  cairo_t* cr = begin_pdf(layout.sheet_width_pt, layout.sheet_height_pt, &out);
  if (page.screen != nullptr) draw_screen(cr, *page.screen, layout);

  cairo_select_font_face(cr, kFontFamily, CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
  cairo_set_source_rgb(cr, 0, 0, 0);
  const double width = layout.pixel_pt * display::kWidth;
  show_line(cr, page.caption, layout.chart_left_pt, layout.caption_baseline_pt, width);
  show_line(cr, page.footer, layout.chart_left_pt, layout.footer_baseline_pt, width);

  return end_pdf(cr, nullptr, &out, pdf, error);
}

}  // namespace print::module
