// The contract between the program and its loadable modules, the files
// velmora-NAME.so (the window, the PDF and CUPS printer, ...) that only a run
// which uses them opens, so that no other run loads their libraries.
//
// A module exports one C function, velmora_module_entry, which returns its
// ModuleEntry: the interface version it was built against, its NAME, and its
// one factory. The loader (shell/module_loader.h) refuses a module whose
// version or name is not its own: C++ objects cross the boundary, and a module
// left in <libdir>/velmora by an older install must never be handed ones it
// does not know. The program then goes on without the part (no window, no
// PDF), saying why.
//
// Each module states its factory's type beside the interface it serves
// (display::WindowFactory, print::PagePrinterFactory, ...).
#pragma once

namespace velmora {

// Raised whenever anything that crosses the boundary changes: a factory's
// signature, or a type the factories take or return and what those hold
// (display::Backend, display::Screen, print::PagePrinter, print::PrintedPage,
// base::Error, ...). The modules from before this contract carry none.
// Version 2: PagePrinter::submit_to_cups gained a parameter. Version 3:
// net::DownloadFailure gained kRefused, base::ErrorKind gained installation.
// Version 4: net::DownloadResult gained the remedy, the confirmed end and
// Retry-After.
constexpr int kModuleInterfaceVersion = 4;

// A sum of the headers that cross the boundary (the factories' headers and
// what they include), recorded with the version: a test fails when they
// change and this does not, naming the new sum to record with a raised version.
constexpr unsigned long long kModuleInterfaceHeadersSum = 0x42363e659b032284ull;

// The name of the one exported function, of type ModuleEntryFunction.
constexpr char kModuleEntryName[] = "velmora_module_entry";

// Any factory, as the entry carries it; the loader gives it back as the
// module's own factory type.
using AnyFactory = void (*)();

struct ModuleEntry {
  int interface_version;  // kModuleInterfaceVersion as the module was built
  const char* name;       // NAME, as in velmora-NAME.so
  AnyFactory factory;     // never null
};

using ModuleEntryFunction = ModuleEntry (*)();

// The entry of module `name` whose factory, of type Factory, is `factory`.
// A module defines its entry with it:
//   extern "C" __attribute__((visibility("default"))) velmora::ModuleEntry velmora_module_entry() {
//     return velmora::module_entry<display::WindowFactory>("window", &make_window);
//   }
template <typename Factory>
ModuleEntry module_entry(const char* name, Factory factory) {
  return {kModuleInterfaceVersion, name, reinterpret_cast<AnyFactory>(factory)};
}

}  // namespace velmora
