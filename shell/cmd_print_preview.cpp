// velmora print-preview: shows what a printer stream (such as the PRN file
// that `p` writes) puts on paper, for users without a printer.
#include <CLI/CLI.hpp>

#include <cctype>
#include <cstdio>
#include <string>

#include "store/fileio.h"
#include "print/printed_page.h"
#include "shell/command_line.h"
#include "shell/commands.h"
#include "shell/exit_status.h"
#include "shell/printing.h"

namespace shell {

namespace {
// Used only for PNG output; the PDF branch below takes no resolution.
constexpr int kPreview_dpi = 360;  // dots of 3 x 5 pixels

// Compares the last four characters case-insensitively, so "page.PDF" and "a.Pdf" both count; a
// name shorter than four characters never does.
bool ends_with_pdf(const std::string& name) {
  if (name.size() < 4) return false;
  std::string tail = name.substr(name.size() - 4);
  for (char& ch : tail) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  return tail == ".pdf";
}
}  // namespace

int run_print_preview(int argc, char** argv) {
  CommandLine cli{
      "velmora print-preview",
      "Renders a printer stream (ESC/P for 8-pin printers: CR, LF, FF, ESC A, ESC L) as the "
      "page it prints: a 360 dpi PNG, or a PDF when the output's name ends in .pdf."};
  std::string input;
  std::string output;
  print::Paper paper = print::Paper::kLetter;
  CLI::App& app = cli.app;
  app.add_option("FILE", input, "printer stream, such as the PRN file that `p` writes")->required();
  add_file_option(app, "-o,--output", &output, "PNG or, named *.pdf, PDF to write (default: FILE with .png appended)");
  add_paper_option(app, &paper, "The sheet: letter (default) or a4");
  if (const auto end = cli.start(argc, argv)) return *end;
  // With --user-data, relative paths are inside the data folder (where the
  // program then writes its PRN file).
  input = cli.path(input);
  // The default is the resolved input with ".png" appended, e.g. "out.prn" becomes "out.prn.png"
  // beside it; a given output is resolved on its own.
  output = output.empty() ? input + ".png" : cli.path(output);

  std::string bytes;
  base::Error error;
  if (!store::read_file(input, &bytes, &error)) return failed(error);
  // The page is sized for the chosen sheet, and play_printer_stream draws the stream's dots onto
  // it.
  print::PrintedPage page(paper);
  if (!print::play_printer_stream(bytes, &page, &error)) {
    // The file is set here so the message names the stream that failed to play.
    error.file = input;
    return failed(error);
  }
  // Dots past the edge and dots on later pages are reported on stderr but do not stop the run: the
  // first page is still written.
  if (page.dots_off_page > 0) {
    report(base::Error{input, 0, {}, std::to_string(page.dots_off_page) + " dots past the edge of the page were left out"});
  }
  if (page.dots_on_later_pages > 0) {
    report(base::Error{input, 0, {},
                         "only the first page is shown; " + std::to_string(page.dots_on_later_pages) +
                             " dots follow on later pages"});
  }
  std::string png;
  // With && the PNG is written only when encoding succeeded; on either failure `error` holds the
  // step that failed.
  const bool written = ends_with_pdf(output)
                           ? write_pdf(page, output, &error)
                           : print::encode_page_png(page, kPreview_dpi, &png, &error) &&
                                 store::replace_file(output, png, &error);
  return written ? kExitDone : failed(error);
}

}  // namespace shell
