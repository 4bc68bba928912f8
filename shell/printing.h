// Printing the chart to the printers of today: a PDF file or a CUPS queue,
// through the loadable module velmora-print.so, opened only here and only when
// such a destination is used. The ESC/P stream destinations stay in print/.
#pragma once

#include <string>

#include "display/graphics.h"
#include "engine/error.h"
#include "print/preview.h"

namespace shell {

// The printed page of `screen`: its ESC/P dump played onto a sheet of `paper`,
// the same dots print-preview draws.
print::PrintedPage printed_page(const display::Screen& screen, print::Paper paper);

// Writes `page` as a one-page PDF to `path`, replacing the file safely.
// False with *error naming the file and the reason ("cannot write: ...").
bool write_pdf(const print::PrintedPage& page, const std::string& path, engine::Error* error);

// The `p` command for every destination. On any failure graphics is closed,
// "printer opening error" goes to the text console, the reason to stderr,
// and EndRun{kExitWriteFailed} is thrown.
void print_chart(display::Graphics& g, const std::string& dest, print::Paper paper);

}  // namespace shell
