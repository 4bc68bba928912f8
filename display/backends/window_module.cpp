// velmora-window.so: the window back end behind the module contract.
#include "display/backends/window.h"
#include "module/contract.h"

namespace {

display::Backend* make_window(int scale) { return display::make_window_backend(scale).release(); }

}  // namespace

extern "C" __attribute__((visibility("default"))) velmora::ModuleEntry velmora_module_entry() {
  return velmora::module_entry<display::WindowFactory>("window", &make_window);
}
