#include "shell/printing.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>

#include "engine/fileio.h"
#include "print/gdump.h"
#include "print/page_printer.h"
#include "shell/command_line.h"
#include "shell/exit_status.h"
#include "shell/module_loader.h"

namespace shell {
namespace {

// A printer from the module; nullptr with error->what set when the module
// cannot be found, opened or used (then nothing is printed as PDF).
std::unique_ptr<print::PagePrinter> page_printer(engine::Error* error) {
  std::string why;
  auto factory = load_module<print::PagePrinterFactory>("print", &why);
  if (factory == nullptr) {
    error->what = "cannot load the PDF and CUPS printer: " + why;
    return nullptr;
  }
  return std::unique_ptr<print::PagePrinter>(factory());
}

// The page in `style` as a PDF, drawn by `printer`.
bool render_page(print::PagePrinter& printer, const display::Screen& screen, print::Paper paper,
                 print::PageStyle style, const std::string& caption, std::string* pdf,
                 engine::Error* error);

bool print_page(const display::Screen& screen, const std::string& dest, print::Paper paper,
                print::PageStyle style, const std::string& caption, engine::Error* error) {
  const bool to_file = print::page_destination_kind(dest) == print::PageDestination::kPdfFile;
  const std::string target = print::page_destination_target(dest);
  if (to_file && target.empty()) {
    error->what = "no file named after pdf:";
    return false;
  }
  const std::unique_ptr<print::PagePrinter> printer = page_printer(error);
  std::string pdf;
  if (printer == nullptr || !render_page(*printer, screen, paper, style, caption, &pdf, error))
    return false;
  if (!to_file) return printer->submit_to_cups(pdf, target, error);
  if (!engine::replace_file(target, pdf, error)) {
    error->what = "cannot write: " + error->what;
    return false;
  }
  return true;
}

// `text` with every byte that is not part of printable UTF-8 (control
// characters, broken sequences) replaced by U+FFFD, so that any folder name
// can be drawn.
std::string printable_utf8(const std::string& text) {
  std::string out;
  const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
  const size_t size = text.size();
  for (size_t i = 0; i < size;) {
    const unsigned char lead = bytes[i];
    size_t length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3
                                      : (lead >> 3) == 0x1E ? 4 : 0;
    uint32_t code = length == 1 ? lead : length == 2 ? lead & 0x1Fu : length == 3 ? lead & 0x0Fu
                                                                                  : lead & 0x07u;
    for (size_t k = 1; k < length; ++k) {
      if (i + k >= size || (bytes[i + k] & 0xC0) != 0x80) {
        length = 0;
        break;
      }
      code = (code << 6) | (bytes[i + k] & 0x3Fu);
    }
    static constexpr uint32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
    const bool good = length > 0 && code >= kLeast[length] && code <= 0x10FFFF &&
                      !(code >= 0xD800 && code <= 0xDFFF) && code >= 0x20 &&
                      !(code >= 0x7F && code < 0xA0);
    if (good) {
      out.append(text, i, length);
      i += length;
    } else {
      out += "\xEF\xBF\xBD";
      i += length > 0 ? length : 1;
    }
  }
  return out;
}

// The last name of the folder `dir` ("" the current one) as the system resolves it.
std::string folder_name(const std::string& dir) {
  char resolved[PATH_MAX];
  std::string path = ::realpath(dir.empty() ? "." : dir.c_str(), resolved) != nullptr ? resolved : dir;
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  const size_t slash = path.rfind('/');
  return slash == std::string::npos || path.size() == 1 ? path : path.substr(slash + 1);
}

bool render_page(print::PagePrinter& printer, const display::Screen& screen, print::Paper paper,
                 print::PageStyle style, const std::string& caption, std::string* pdf,
                 engine::Error* error) {
  if (style == print::PageStyle::kDots) return printer.render_pdf(printed_page(screen, paper), pdf, error);
  print::ColourPage page;
  page.screen = &screen;
  page.paper = paper;
  page.caption = caption;
  page.footer = page_footer(std::time(nullptr));
  return printer.render_colour_pdf(page, pdf, error);
}

}  // namespace

std::string page_caption(const std::string& date, int day, int days_back,
                         const std::string& data_dir) {
  std::string caption = "Velmora Trendwarden \u2014 ";
  caption += date.empty() ? "day " + std::to_string(day) : date;
  caption += " \u2014 " + std::to_string(days_back) +
             (days_back == 1 || days_back == -1 ? " trading day back" : " trading days back");
  return caption + " \u2014 data folder: " + printable_utf8(folder_name(data_dir));
}

std::string page_footer(std::time_t now) {
  std::tm local{};
  char text[64] = "";
  if (::localtime_r(&now, &local) != nullptr) std::strftime(text, sizeof text, "%Y-%m-%d %H:%M", &local);
  return std::string("Printed ") + text;
}

bool page_pdf(const display::Screen& screen, print::Paper paper, print::PageStyle style,
              const std::string& caption, std::string* pdf, engine::Error* error) {
  const std::unique_ptr<print::PagePrinter> printer = page_printer(error);
  return printer != nullptr && render_page(*printer, screen, paper, style, caption, pdf, error);
}

print::PrintedPage printed_page(const display::Screen& screen, print::Paper paper) {
  print::PrintedPage page(paper);
  engine::Error ignored;  // the dump holds only commands the model plays
  print::play_printer_stream(print::gdump_bytes(screen), &page, &ignored);
  return page;
}

bool write_pdf(const print::PrintedPage& page, const std::string& path, engine::Error* error) {
  const std::unique_ptr<print::PagePrinter> printer = page_printer(error);
  std::string pdf;
  if (printer == nullptr || !printer->render_pdf(page, &pdf, error)) return false;
  if (!engine::replace_file(path, pdf, error)) {
    error->what = "cannot write: " + error->what;
    return false;
  }
  return true;
}

void print_chart(display::Graphics& g, const std::string& dest, print::Paper paper,
                 print::PageStyle style, const std::string& caption) {
  engine::Error error;
  const bool printed = print::page_destination_kind(dest) == print::PageDestination::kStream
                           ? print::gdump(g, dest, &error)
                           : print_page(g.screen, dest, paper, style, caption, &error);
  if (printed) return;
  display::closegraph(g);
  display::cprintf(g, "printer opening error\n");  // graphics is closed: the text console
  error.file = "printer " + dest;  // the destination as the user gave it names any file
  error.line = 0;
  report("velmora", error);
  throw EndRun{kExitWriteFailed};
}

}  // namespace shell
