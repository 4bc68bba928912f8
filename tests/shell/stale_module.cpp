// Modules as an older install may leave them in <libdir>/velmora, for the
// loader's refusals: built once as stale-old.so, from before the module
// contract (a factory under its own name, no entry), and once as
// stale-version.so, an entry of another interface version.
#include "module/contract.h"

#ifdef VELMORA_STALE_OLD
extern "C" __attribute__((visibility("default"))) void* velmora_page_printer() { return nullptr; }
#else
namespace {
void* make_nothing() { return nullptr; }
}  // namespace

extern "C" __attribute__((visibility("default"))) velmora::ModuleEntry velmora_module_entry() {
  velmora::ModuleEntry entry = velmora::module_entry("print", &make_nothing);
  entry.interface_version = velmora::kModuleInterfaceVersion - 1;
  return entry;
}
#endif
