// The printer for the printers people have today: the printed page as a PDF,
// written to a file or handed to a CUPS queue. It lives in the loadable module
// velmora-print.so (print/module/), the only code that links cairo and
// libcups, so that a run that does not print this way loads neither. The shell
// opens the module (module/contract.h) and takes the factory below from it.
#pragma once

#include <string>
#include <string_view>

#include "base/error.h"
#include "print/colour_page.h"
#include "print/printed_page.h"

namespace print {

// A destination that takes a PDF page rather than the ESC/P stream:
// "pdf:FILE", "cups" (the user's default queue) or "cups:QUEUE", the prefixes
// in any case (PDF:, CUPS:).
enum class PageDestination { kStream, kPdfFile, kCups };
PageDestination page_destination_kind(const std::string& dest);
// What follows "pdf:" or "cups:" ("" for plain "cups").
std::string page_destination_target(const std::string& dest);

// "colour" (or "color") or "dots", any case; false for anything else.
bool parse_page_style(std::string_view name, PageStyle* style);

class PagePrinter {
 public:
  virtual ~PagePrinter() = default;
  // The first sheet of `page` as a one-page PDF of the sheet's size, each dot
  // a filled rectangle 1/120 inch wide and 1/72 inch high at its place.
  // False with error->what set when cairo fails.
  virtual bool render_pdf(const PrintedPage& page, std::string* pdf, base::Error* error) = 0;
  // The colour page (print/colour_page.h) as a one-page landscape PDF: the
  // screen one never-smoothed stencil per print colour it uses, the caption
  // and footer in DejaVu Sans (or the sans fontconfig finds). False with
  // error->what set when cairo fails.
  virtual bool render_colour_pdf(const ColourPage& page, std::string* pdf,
                                 base::Error* error) = 0;
  // Submits `pdf` as one job titled "Velmora Trendwarden" to `queue` ("" is
  // the default destination) on the scheduler libcups reaches (CUPS_SERVER).
  // Waits at most `timeout_s` seconds for each answer of the scheduler.
  // False with error->what set when the queue is unknown, the scheduler cannot
  // be reached or does not answer in time, or the job is refused.
  virtual bool submit_to_cups(std::string_view pdf, const std::string& queue, int timeout_s,
                              base::Error* error) = 0;
};

// The factory of module "print": a new printer the caller owns, never null.
using PagePrinterFactory = PagePrinter* (*)();

}  // namespace print
