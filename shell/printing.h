// Printing the chart to the printers of today: a PDF file or a CUPS queue,
// through the loadable module velmora-print.so, opened only here and only when
// such a destination is used. The ESC/P stream destinations stay in print/.
#pragma once

#include <ctime>
#include <string>

#include "display/graphics.h"
#include "base/error.h"
#include "print/page_printer.h"
#include "print/printed_page.h"

namespace shell {

// The printed page of `screen`: its ESC/P dump played onto a sheet of `paper`,
// the same dots print-preview draws.
print::PrintedPage printed_page(const display::Screen& screen, print::Paper paper);

// Writes `page` as a one-page PDF to `path`, replacing the file safely.
// False with *error naming the file and the reason ("cannot write: ...").
bool write_pdf(const print::PrintedPage& page, const std::string& path, base::Error* error);

// The colour page's line above the chart, for the viewed day `day` (its date,
// "" when the history has none) `days_back` trading days before the newest,
// with the chart's `accuracy` words (accuracy_with_yardsticks; "" none), drawn
// from the data folder `data_dir` ("" the current folder):
// "Velmora Trendwarden — 1989-10-04 — 60 trading days back — accuracy 86 %
// (no change 80 %, drift 84 %) — data folder: data"; the newest day is "the
// newest day", as in the window's title. Without a date the day is
// "day 2718". Names are made printable UTF-8.
std::string page_caption(const std::string& date, int day, int days_back,
                         const std::string& data_dir, const std::string& accuracy = "");
// The line below it: "Printed 2026-12-12 22:41" (local time of `now`).
std::string page_footer(std::time_t now);

// The `p` command for every destination; `style` and `caption` serve a pdf:
// or cups destination (the ESC/P stream is always the dot page), and a cups
// destination waits at most `timeout_s` seconds for each answer of the
// scheduler. True when printed. When a pdf: or cups destination fails, the
// whole message goes to stderr, *why gets the reason and it is false: the
// chart stays. When the printer device or file fails, graphics is closed,
// "printer opening error" goes to the text console, the reason to stderr,
// and EndRun{kExitWriteFailed} is thrown.
bool print_chart(display::Graphics& g, const std::string& dest, print::Paper paper,
                 print::PageStyle style, const std::string& caption, int timeout_s, std::string* why);

}  // namespace shell
