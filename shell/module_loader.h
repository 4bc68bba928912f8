// Optional parts of the program (the SDL window, the PDF and CUPS printer)
// are built as loadable modules, so that a batch command or a headless run
// loads none of their libraries. The shell opens a module only when the part
// is used and takes one factory function from it.
//
// A module named NAME is the file `velmora-NAME.so`, looked for next to the
// running program (the build folder) and then in the installed module folder
// (relative to the program's folder, so an installed tree can be moved).
#pragma once

#include <string>

namespace shell {

// The address of `symbol` (an extern "C" function) in module `name`, or
// nullptr with *why saying what failed (not found where looked, dlopen's or
// dlsym's message). A module stays loaded until the program ends.
void* load_module_symbol(const std::string& name, const char* symbol, std::string* why);

// The folder of the running program, from /proc/self/exe; "" when unknown.
std::string program_folder();

// The folders searched, in order (for messages and tests).
std::string module_search_path();

}  // namespace shell
