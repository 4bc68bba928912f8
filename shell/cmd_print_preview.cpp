// velmora print-preview: shows what a printer stream (such as the PRN file
// that `p` writes) puts on paper, for users without a printer.
#include <CLI/CLI.hpp>

#include <cctype>
#include <cstdio>
#include <string>

#include "engine/fileio.h"
#include "print/preview.h"
#include "shell/command_line.h"
#include "shell/commands.h"
#include "shell/common_options.h"
#include "shell/paths.h"
#include "shell/exit_status.h"
#include "shell/printing.h"
#include "shell/stop_signals.h"

namespace shell {

namespace {
constexpr int kPreview_dpi = 360;  // dots of 3 x 5 pixels

bool ends_with_pdf(const std::string& name) {
  if (name.size() < 4) return false;
  std::string tail = name.substr(name.size() - 4);
  for (char& ch : tail) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  return tail == ".pdf";
}
}  // namespace

int run_print_preview(int argc, char** argv) {
  CLI::App app{
      "Renders a printer stream (ESC/P for 8-pin printers: CR, LF, FF, ESC A, ESC L) as the "
      "page it prints: a 360 dpi PNG, or a PDF when the output's name ends in .pdf.",
      "velmora print-preview"};
  app.footer(exit_status_help());
  std::string input;
  std::string output;
  app.add_option("FILE", input, "printer stream, such as the PRN file that `p` writes")->required();
  std::string paper_name = "letter";
  app.add_option("-o,--output", output,
                 "PNG or, named *.pdf, PDF to write (default: FILE with .png appended)");
  app.add_option("--paper", paper_name, "The sheet: letter (default) or a4")
      ->option_text("SIZE")
      ->check(CLI::IsMember({"letter", "a4"}, CLI::ignore_case));
  CommonOptions common;
  add_common_options(app, common);
  if (const auto end = parse_options(app, argc, argv)) return *end;
  // With --user-data, relative paths are inside the data folder (where the
  // program then writes its PRN file).
  std::string folder;
  if (const auto end = use_user_data(common, &folder)) return *end;
  input = in_folder(folder, input);
  if (!output.empty()) output = in_folder(folder, output);
  if (output.empty()) output = input + ".png";

  end_on_stop_signals();  // an interrupted write leaves no temporary file
  std::string bytes;
  engine::Error error;
  if (!engine::read_file(input, &bytes, &error)) return failed("velmora", error);
  print::Paper paper = print::Paper::kLetter;
  print::parse_paper(paper_name, &paper);
  print::PrintedPage page(paper);
  if (!print::play_printer_stream(bytes, &page, &error)) {
    error.file = input;
    return failed(error);
  }
  if (page.dots_off_page > 0) {
    std::fprintf(stderr, "%s: %ld dots past the edge of the page were left out\n", input.c_str(),
                 page.dots_off_page);
  }
  if (page.dots_on_later_pages > 0) {
    std::fprintf(stderr, "%s: only the first page is shown; %ld dots follow on later pages\n",
                 input.c_str(), page.dots_on_later_pages);
  }
  if (ends_with_pdf(output)) {
    if (!write_pdf(page, output, &error)) return failed("velmora", error);
    return kExitDone;
  }
  std::string png;
  if (!print::encode_page_png(page, kPreview_dpi, &png, &error) || !engine::replace_file(output, png, &error)) {
    return failed("velmora", error);
  }
  return kExitDone;
}

}  // namespace shell
