// Which destinations take the PDF page, the page styles, the sheet sizes the
// dot page is played on (the dump lands on A4 at the same dots as on letter)
// and where the colour page sits on its landscape sheet.
#include "print/page_printer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "print/gdump.h"

namespace {

using print::PageDestination;

// Only a leading "pdf:" or "cups", in any case, selects another kind. "./pdf:chart.pdf" and
// "cupsfile" stay streams, because "cups" must stand alone or be followed by ':'. The target is
// everything after the first colon, so "/tmp/a:b.pdf" keeps its later colon, and "pdf:" gives an
// empty target.
TEST(PagePrinter, DestinationKinds) {
  struct Case { std::string dest; PageDestination kind; std::string target; };
  const Case cases[] = {
      {"PRN", PageDestination::kStream, ""},
      {"|lp -o raw -d epson", PageDestination::kStream, ""},
      {"/dev/usb/lp0", PageDestination::kStream, ""},
      {"./pdf:chart.pdf", PageDestination::kStream, ""},
      {"cupsfile", PageDestination::kStream, ""},
      {"pdf:chart.pdf", PageDestination::kPdfFile, "chart.pdf"},
      {"pdf:/tmp/a:b.pdf", PageDestination::kPdfFile, "/tmp/a:b.pdf"},
      {"pdf:", PageDestination::kPdfFile, ""},
      {"cups", PageDestination::kCups, ""},
      {"cups:laser", PageDestination::kCups, "laser"},
      {"PDF:Chart.PDF", PageDestination::kPdfFile, "Chart.PDF"},
      {"Pdf:x.pdf", PageDestination::kPdfFile, "x.pdf"},
      {"CUPS", PageDestination::kCups, ""},
      {"CUPS:x", PageDestination::kCups, "x"},
      {"CUPSfile", PageDestination::kStream, ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(print::page_destination_kind(c.dest), c.kind) << c.dest;
    // A target is only checked for PDF and CUPS destinations.
    if (c.kind != PageDestination::kStream) {
      EXPECT_EQ(print::page_destination_target(c.dest), c.target) << c.dest;
    }
  }
}

// Paper names are matched in any case. Names other than A4 and letter, including the empty string,
// are refused.
TEST(PagePrinter, PaperNames) {
  print::Paper paper = print::Paper::kLetter;
  EXPECT_TRUE(print::parse_paper("A4", &paper));
  EXPECT_EQ(paper, print::Paper::kA4);
  EXPECT_TRUE(print::parse_paper("letter", &paper));
  EXPECT_EQ(paper, print::Paper::kLetter);
  EXPECT_FALSE(print::parse_paper("a5", &paper));
  EXPECT_FALSE(print::parse_paper("", &paper));
}

// Plays the same dump of a border onto both sheets. No dot may fall off A4. Each A4 dot must match
// letter, and rows below letter's last row must be blank.
TEST(PagePrinter, DumpOnA4HasTheDotsOfLetter) {
  display::Screen screen;
  for (int x = 0; x < 640; ++x) screen.at(x, 0) = screen.at(x, 479) = 15;
  for (int y = 0; y < 480; ++y) screen.at(0, y) = screen.at(639, y) = 15;
  const std::string dump = print::gdump_bytes(screen);
  print::PrintedPage letter, a4(print::Paper::kA4);
  base::Error error;
  ASSERT_TRUE(print::play_printer_stream(dump, &letter, &error));
  ASSERT_TRUE(print::play_printer_stream(dump, &a4, &error));
  EXPECT_EQ(a4.dots_off_page, 0);
  for (int r = 0; r < a4.height_dots; ++r) {
    for (int c = 0; c < a4.width_dots; ++c) {
      const bool on_letter = r < letter.height_dots && letter.at(c, r);
      ASSERT_EQ(a4.at(c, r), on_letter) << "dot column " << c << " row " << r;
    }
  }
}

}  // namespace

// Both "colour" and "COLOR" are accepted, in any case. Unknown names return false, and the style
// ends as kDots.
TEST(PagePrinter, PageStyleNames) {
  const struct {
    const char* name;
    bool known;
    print::PageStyle style;
  } cases[] = {{"colour", true, print::PageStyle::kColour}, {"COLOR", true, print::PageStyle::kColour},
               {"Dots", true, print::PageStyle::kDots},     {"grey", false, print::PageStyle::kDots},
               {"", false, print::PageStyle::kDots}};
  for (const auto& c : cases) {
    print::PageStyle style = print::PageStyle::kDots;
    EXPECT_EQ(print::parse_page_style(c.name, &style), c.known) << c.name;
    EXPECT_EQ(style, c.style) << c.name;
  }
}

// The colour page's block (text band, chart, text band) on a landscape sheet:
// inside the half-inch margins, centred both ways, and as large as they allow.
TEST(PagePrinter, ColourPageFillsTheSheetInsideItsMargins) {
  // The sheet is landscape: its width in points is the paper's height × 72, and its height is the
  // paper's width × 72. The block must stay inside 36-point (half-inch) margins, be centred both
  // ways, and touch one pair of margins.
  for (print::Paper paper : {print::Paper::kLetter, print::Paper::kA4}) {
    const print::ColourPageLayout l = print::colour_page_layout(paper);
    const print::PaperSize sheet = print::paper_size(paper);
    SCOPED_TRACE(paper == print::Paper::kA4 ? "A4" : "letter");
    EXPECT_DOUBLE_EQ(l.sheet_width_pt, sheet.height_in * 72);
    EXPECT_DOUBLE_EQ(l.sheet_height_pt, sheet.width_in * 72);
    const double width = 640 * l.pixel_pt;
    const double top = l.chart_top_pt - print::kColourTextBand_pt;
    const double bottom = l.chart_top_pt + 480 * l.pixel_pt + print::kColourTextBand_pt;
    constexpr double kMargin = 36, kSlack = 1e-9;
    EXPECT_GE(l.chart_left_pt, kMargin - kSlack);
    EXPECT_GE(top, kMargin - kSlack);
    EXPECT_NEAR(l.chart_left_pt, l.sheet_width_pt - (l.chart_left_pt + width), kSlack);
    EXPECT_NEAR(top, l.sheet_height_pt - bottom, kSlack);
    // Largest: one pair of margins is reached.
    EXPECT_TRUE(std::abs(l.chart_left_pt - kMargin) < kSlack || std::abs(top - kMargin) < kSlack);
    // The two text lines sit in their bands.
    EXPECT_GT(l.caption_baseline_pt - print::kColourFontSize_pt, top - kSlack);
    // The caption's top (baseline minus font size) must lie inside the upper band, and its
    // baseline must sit above the chart. The footer's top must lie below the chart, with 3 points
    // left under its baseline for descenders.
    EXPECT_LT(l.caption_baseline_pt, l.chart_top_pt);
    EXPECT_GT(l.footer_baseline_pt - print::kColourFontSize_pt, l.chart_top_pt + 480 * l.pixel_pt);
    EXPECT_LE(l.footer_baseline_pt + 3, bottom);  // with room for descenders
  }
}
