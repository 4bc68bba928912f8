#include "shell/printing.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>

#include "store/fileio.h"
#include "print/gdump.h"
#include "print/page_printer.h"
#include "shell/command_line.h"
#include "shell/exit_status.h"
#include "shell/module_loader.h"

namespace shell {
namespace {

// A printer from the module; nullptr with error->what set when the module
// cannot be found, opened or used (then nothing is printed as PDF).
std::unique_ptr<print::PagePrinter> page_printer(base::Error* error) {
  std::string why;
  auto factory = load_module<print::PagePrinterFactory>("print", &why);
  if (factory == nullptr) {
    *error = base::error_of(base::ErrorKind::printer, {}, "cannot load the PDF and CUPS printer: " + why);
    return nullptr;
  }
  return std::unique_ptr<print::PagePrinter>(factory());
}

// The PDF of `screen`'s page in `style`: the colour page with `caption` above
// it and the printing time below, or the dot page of its ESC/P dump.
bool make_pdf(print::PagePrinter& printer, const display::Screen& screen, print::Paper paper,
              print::PageStyle style, const std::string& caption, std::string* pdf,
              base::Error* error) {
  if (style == print::PageStyle::kDots) return printer.render_pdf(printed_page(screen, paper), pdf, error);
  print::ColourPage page;
  page.screen = &screen;
  page.paper = paper;
  page.caption = caption;
  page.footer = page_footer(std::time(nullptr));
  return printer.render_colour_pdf(page, pdf, error);
}

bool print_page(const display::Screen& screen, const std::string& dest, print::Paper paper,
                print::PageStyle style, const std::string& caption, int timeout_s,
                base::Error* error) {
  const bool to_file = print::page_destination_kind(dest) == print::PageDestination::kPdfFile;
  const std::string target = print::page_destination_target(dest);
  if (to_file && target.empty()) {
    *error = base::error_of(base::ErrorKind::option, {}, "no file named after pdf:");
    return false;
  }
  const std::unique_ptr<print::PagePrinter> printer = page_printer(error);
  std::string pdf;
  if (printer == nullptr || !make_pdf(*printer, screen, paper, style, caption, &pdf, error))
    return false;
  if (!to_file) return printer->submit_to_cups(pdf, target, timeout_s, error);
  return store::replace_file(target, pdf, error);
}

// The code point of the UTF-8 sequence that starts text[i], and its length in
// *length; 0 as the length when the bytes there are not one well-formed sequence.
uint32_t decode_utf8(const std::string& text, size_t i, size_t* length) {
  const auto byte = [&text](size_t k) { return static_cast<unsigned char>(text[k]); };
  const unsigned char lead = byte(i);
  size_t n = 0;
  uint32_t code = 0;
  if (lead < 0x80) {
    n = 1, code = lead;
  } else if ((lead & 0xE0) == 0xC0) {
    n = 2, code = lead & 0x1Fu;
  } else if ((lead & 0xF0) == 0xE0) {
    n = 3, code = lead & 0x0Fu;
  } else if ((lead & 0xF8) == 0xF0) {
    n = 4, code = lead & 0x07u;
  }
  for (size_t k = 1; k < n; ++k) {
    if (i + k >= text.size() || (byte(i + k) & 0xC0) != 0x80) n = 0;
    if (n == 0) break;
    code = (code << 6) | (byte(i + k) & 0x3Fu);
  }
  static constexpr uint32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};  // shorter is overlong
  const bool well_formed = n > 0 && code >= kLeast[n] && code <= 0x10FFFF &&
                           !(code >= 0xD800 && code <= 0xDFFF);
  *length = well_formed ? n : 0;
  return code;
}

// `text` with every control character and every byte that is not part of
// well-formed UTF-8 replaced by U+FFFD (one for each byte of a broken
// sequence), so that any folder name can be drawn.
std::string printable_utf8(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size();) {
    size_t length = 0;
    const uint32_t code = decode_utf8(text, i, &length);
    if (length > 0 && code >= 0x20 && !(code >= 0x7F && code < 0xA0)) {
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

}  // namespace

std::string page_caption(const std::string& date, int day, int days_back,
                         const std::string& data_dir, const std::string& accuracy) {
  std::string caption = "Velmora Trendwarden \u2014 ";
  caption += date.empty() ? "day " + std::to_string(day) : date;
  if (days_back == 0) {
    caption += " \u2014 the newest day";
  } else {
    caption += " \u2014 " + std::to_string(days_back) +
               (days_back == 1 || days_back == -1 ? " trading day back" : " trading days back");
  }
  if (!accuracy.empty()) caption += " \u2014 " + accuracy;
  return caption + " \u2014 data folder: " + printable_utf8(folder_name(data_dir));
}

std::string page_footer(std::time_t now) {
  std::tm local{};
  char text[64] = "";
  if (::localtime_r(&now, &local) != nullptr) std::strftime(text, sizeof text, "%Y-%m-%d %H:%M", &local);
  return std::string("Printed ") + text;
}

print::PrintedPage printed_page(const display::Screen& screen, print::Paper paper) {
  print::PrintedPage page(paper);
  base::Error ignored;  // the dump holds only commands the model plays
  print::play_printer_stream(print::gdump_bytes(screen), &page, &ignored);
  return page;
}

bool write_pdf(const print::PrintedPage& page, const std::string& path, base::Error* error) {
  const std::unique_ptr<print::PagePrinter> printer = page_printer(error);
  std::string pdf;
  return printer != nullptr && printer->render_pdf(page, &pdf, error) && store::replace_file(path, pdf, error);
}

bool print_chart(display::Graphics& g, const std::string& dest, print::Paper paper,
                 print::PageStyle style, const std::string& caption, int timeout_s, std::string* why) {
  base::Error error;
  const bool stream = print::page_destination_kind(dest) == print::PageDestination::kStream;
  const bool printed = stream ? print::gdump(g, dest, &error)
                              : print_page(g.screen, dest, paper, style, caption, timeout_s, &error);
  if (printed) return true;
  error.file = "printer " + dest;  // the destination as the user gave it names any file
  error.line = 0;
  if (error.kind != base::ErrorKind::write) error.kind = base::ErrorKind::printer;
  if (!stream) {
    // A printer of today that fails is no reason to lose the chart.
    report("velmora", error);
    *why = base::printable(error.what);
    return false;
  }
  display::closegraph(g);
  display::cprintf(g, "printer opening error\n");  // graphics is closed: the text console
  throw EndRun{failed("velmora", error)};
}

}  // namespace shell
