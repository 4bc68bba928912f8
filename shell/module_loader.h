// Optional parts of the program (the SDL window, the PDF and CUPS printer)
// are built as loadable modules on the contract of module/contract.h, so that
// a batch command or a headless run loads none of their libraries. The shell
// opens a module only when the part is used and takes its factory.
//
// A module named NAME is the file `velmora-NAME.so`, looked for next to the
// running program (the build folder) and then in the installed module folder
// (relative to the program's folder, so an installed tree can be moved).
#pragma once

#include <string>

#include "module/contract.h"

namespace shell {

// The factory of module `name` from the first of the search folders holding a
// module of that name built on this program's contract (version and name), or
// nullptr with *why saying what failed: not found where looked, dlopen's
// message, or which file was refused and why. A module stays loaded until the
// program ends.
velmora::AnyFactory load_module_factory(const std::string& name, std::string* why);

// The same for one file, whatever its name (benchmarks, tests).
velmora::AnyFactory load_module_file(const std::string& path, const std::string& name,
                                     std::string* why);

// load_module_factory as the module's own factory type, e.g.
// load_module<display::WindowFactory>("window", &why).
template <typename Factory>
Factory load_module(const std::string& name, std::string* why) {
  return reinterpret_cast<Factory>(load_module_factory(name, why));
}

// The folder of the running program, from /proc/self/exe; "" when unknown.
std::string program_folder();

// The folders searched, in order (for messages and tests).
std::string module_search_path();

}  // namespace shell
