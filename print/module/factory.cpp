// velmora-print.so: the PDF and CUPS printer behind the module contract.
#include "module/contract.h"
#include "print/module/module.h"
#include "print/page_printer.h"

namespace {

// Each override passes its arguments unchanged to the print::module function of the same name and
// returns its result, so the class holds no state of its own.
class CairoCupsPrinter final : public print::PagePrinter {
 public:
  bool render_pdf(const print::PrintedPage& page, std::string* pdf, base::Error* error) override {
    return print::module::render_pdf(page, pdf, error);
  }
  bool render_colour_pdf(const print::ColourPage& page, std::string* pdf,
                         base::Error* error) override {
    return print::module::render_colour_pdf(page, pdf, error);
  }
  bool submit_to_cups(std::string_view pdf, const std::string& queue, int timeout_s,
                      base::Error* error) override {
    return print::module::submit_to_cups(pdf, queue, timeout_s, error);
  }
};

// Returns a new printer on the heap, which the caller then owns, as the PagePrinterFactory
// contract requires.
print::PagePrinter* make_printer() { return new CairoCupsPrinter; }

}  // namespace

// The exported entry with C linkage that the shell finds when it opens the module; it registers
// make_printer as the factory of module "print".
extern "C" __attribute__((visibility("default"))) velmora::ModuleEntry velmora_module_entry() {
  return velmora::module_entry<print::PagePrinterFactory>("print", &make_printer);
}
