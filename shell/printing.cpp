#include "shell/printing.h"

#include <cstdio>

#include "engine/fileio.h"
#include "print/gdump.h"
#include "print/page_printer.h"
#include "shell/command_line.h"
#include "shell/exit_status.h"
#include "shell/module_loader.h"

namespace shell {
namespace {

// The module's printer, loaded on first use; nullptr with error->what set
// when the module cannot be found or opened.
print::PagePrinter* page_printer(engine::Error* error) {
  static print::PagePrinter* printer = nullptr;
  if (printer != nullptr) return printer;
  std::string why;
  void* factory = load_module_symbol("print", VELMORA_PAGE_PRINTER_FACTORY, &why);
  if (factory == nullptr) {
    *error = engine::error_of(engine::ErrorKind::printer, {}, "cannot load the PDF and CUPS printer: " + why);
    return nullptr;
  }
  printer = reinterpret_cast<print::PagePrinter* (*)()>(factory)();
  return printer;
}

bool print_page(const display::Screen& screen, const std::string& dest, print::Paper paper,
                engine::Error* error) {
  const print::PrintedPage page = printed_page(screen, paper);
  if (print::page_destination_kind(dest) == print::PageDestination::kPdfFile) {
    const std::string path = print::page_destination_target(dest);
    if (path.empty()) {
      *error = engine::error_of(engine::ErrorKind::option, {}, "no file named after pdf:");
      return false;
    }
    return write_pdf(page, path, error);
  }
  print::PagePrinter* printer = page_printer(error);
  std::string pdf;
  return printer != nullptr && printer->render_pdf(page, &pdf, error) &&
         printer->submit_to_cups(pdf, print::page_destination_target(dest), error);
}

}  // namespace

print::PrintedPage printed_page(const display::Screen& screen, print::Paper paper) {
  print::PrintedPage page(paper);
  engine::Error ignored;  // the dump holds only commands the model plays
  print::play_printer_stream(print::gdump_bytes(screen), &page, &ignored);
  return page;
}

bool write_pdf(const print::PrintedPage& page, const std::string& path, engine::Error* error) {
  print::PagePrinter* printer = page_printer(error);
  std::string pdf;
  return printer != nullptr && printer->render_pdf(page, &pdf, error) && engine::replace_file(path, pdf, error);
}

void print_chart(display::Graphics& g, const std::string& dest, print::Paper paper) {
  engine::Error error;
  const bool printed = print::page_destination_kind(dest) == print::PageDestination::kStream
                           ? print::gdump(g, dest, &error)
                           : print_page(g.screen, dest, paper, &error);
  if (printed) return;
  display::closegraph(g);
  display::cprintf(g, "printer opening error\n");  // graphics is closed: the text console
  error.file = "printer " + dest;  // the destination as the user gave it names any file
  error.line = 0;
  if (error.kind != engine::ErrorKind::write) error.kind = engine::ErrorKind::printer;
  throw EndRun{failed("velmora", error)};
}

}  // namespace shell
