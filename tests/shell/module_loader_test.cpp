// The module loader against the contract: the program's own modules load, a
// module of another install or of another name is refused with a reason that
// names the file and what to do.
#include "shell/module_loader.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "display/backends/window.h"
#include "print/page_printer.h"

namespace shell {
namespace {

TEST(ModuleLoader, LoadsTheProgramsModulesAndRefusesOthersSayingWhy) {
  const struct {
    const char* path;
    const char* name;
    const char* why;  // "" when the module loads
  } cases[] = {
      {VELMORA_PRINT_MODULE, "print", ""},
      {VELMORA_WINDOW_MODULE, "window", ""},
      {VELMORA_WINDOW_MODULE, "print", ": not the print module (it is \"window\")"},
      {VELMORA_STALE_OLD_MODULE, "print",
       ": not a module of this program: no velmora_module_entry (a module of another version of "
       "velmora, perhaps left by an older install: install velmora again or remove the file)"},
      {VELMORA_STALE_VERSION_MODULE, "print",
       ": built for module interface 3, this program needs 4 (a module of another version of "
       "velmora, perhaps left by an older install: install velmora again or remove the file)"},
      {"/nonexistent/velmora-print.so", "print", "/nonexistent/velmora-print.so: cannot open shared object file"},
  };
  for (const auto& c : cases) {
    std::string why;
    const velmora::AnyFactory factory = load_module_file(c.path, c.name, &why);
    if (*c.why == '\0') {
      EXPECT_NE(factory, nullptr) << c.path << ": " << why;
    } else {
      EXPECT_EQ(factory, nullptr) << c.path;
      EXPECT_NE(why.find(c.why), std::string::npos) << c.path << " as " << c.name << ": " << why;
      EXPECT_EQ(why.rfind(c.path, 0), 0u) << "the reason does not start with the file: " << why;
    }
  }
}

// A module's factory makes a working object the caller owns.
TEST(ModuleLoader, ThePrinterModuleMakesAPrinter) {
  std::string why;
  auto factory = reinterpret_cast<print::PagePrinterFactory>(load_module_file(VELMORA_PRINT_MODULE, "print", &why));
  ASSERT_NE(factory, nullptr) << why;
  std::unique_ptr<print::PagePrinter> printer(factory());
  std::string pdf;
  base::Error error;
  ASSERT_TRUE(printer->render_pdf(print::PrintedPage(print::Paper::kLetter), &pdf, &error)) << error.message();
  EXPECT_EQ(pdf.rfind("%PDF-", 0), 0u);
}

}  // namespace
}  // namespace shell
