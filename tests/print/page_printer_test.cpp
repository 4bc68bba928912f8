// Which destinations take the PDF page, and the sheet sizes the page is
// played on: the dump lands on A4 at the same dots as on letter.
#include "print/page_printer.h"

#include <gtest/gtest.h>

#include <string>

#include "print/gdump.h"

namespace {

using print::PageDestination;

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
    if (c.kind != PageDestination::kStream) {
      EXPECT_EQ(print::page_destination_target(c.dest), c.target) << c.dest;
    }
  }
}

TEST(PagePrinter, PaperNames) {
  print::Paper paper = print::Paper::kLetter;
  EXPECT_TRUE(print::parse_paper("A4", &paper));
  EXPECT_EQ(paper, print::Paper::kA4);
  EXPECT_TRUE(print::parse_paper("letter", &paper));
  EXPECT_EQ(paper, print::Paper::kLetter);
  EXPECT_FALSE(print::parse_paper("a5", &paper));
  EXPECT_FALSE(print::parse_paper("", &paper));
}

TEST(PagePrinter, DumpOnA4HasTheDotsOfLetter) {
  display::Screen screen;
  for (int x = 0; x < 640; ++x) screen.at(x, 0) = screen.at(x, 479) = 15;
  for (int y = 0; y < 480; ++y) screen.at(0, y) = screen.at(639, y) = 15;
  const std::string dump = print::gdump_bytes(screen);
  print::PrintedPage letter, a4(print::Paper::kA4);
  engine::Error error;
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
