// The module's entry point: one printer object for the life of the program.
#include "print/module/module.h"
#include "print/page_printer.h"

namespace {

class CairoCupsPrinter final : public print::PagePrinter {
 public:
  bool render_pdf(const print::PrintedPage& page, std::string* pdf, engine::Error* error) override {
    return print::module::render_pdf(page, pdf, error);
  }
  bool render_colour_pdf(const print::ColourPage& page, std::string* pdf,
                         engine::Error* error) override {
    return print::module::render_colour_pdf(page, pdf, error);
  }
  bool submit_to_cups(std::string_view pdf, const std::string& queue,
                      engine::Error* error) override {
    return print::module::submit_to_cups(pdf, queue, error);
  }
};

}  // namespace

extern "C" __attribute__((visibility("default"))) print::PagePrinter* velmora_page_printer() {
  static CairoCupsPrinter printer;
  return &printer;
}
