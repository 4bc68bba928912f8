/*
 * Finds, opens and checks the program's loadable modules and hands back their factory.
 * program_folder locates the running binary through /proc/self/exe, and search_folders gives that
 * folder followed by the normalized module folder relative to it. load_module_factory tries
 * velmora-NAME.so in each folder in turn and passes each existing file to load_module_file. That
 * function opens the file with dlopen, looks up the entry symbol, and accepts the module only when
 * its interface version, name and factory all match. A refused file is closed again, while an
 * accepted one is never closed here.
 */
#include "shell/module_loader.h"

#include <dlfcn.h>
#include <unistd.h>

#include <climits>
#include <filesystem>
#include <string>
#include <vector>

#ifndef VELMORA_MODULE_RELDIR
// Relative to the program's folder, and can be replaced at build time by defining the macro.
#define VELMORA_MODULE_RELDIR "../lib/velmora"
#endif

namespace shell {

std::string program_folder() {
  char buffer[PATH_MAX];
  // readlink writes no terminating null, so the string is built from the returned length; a
  // failure (-1) or an empty result gives "".
  ssize_t length = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  if (length <= 0) return "";
  std::string path(buffer, static_cast<size_t>(length));
  // For example, "/usr/bin/velmora" gives "/usr/bin".
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? "" : path.substr(0, slash);
}

namespace {

std::vector<std::string> search_folders() {
  std::string here = program_folder();
  // With no program folder nothing is searched, and module_search_path then returns "".
  if (here.empty()) return {};
  // The literal is pasted onto "/" at compile time; for example "/opt/v/bin" + "/../lib/velmora"
  // normalizes to "/opt/v/lib/velmora".
  return {here, std::filesystem::path(here + "/" VELMORA_MODULE_RELDIR).lexically_normal().string()};
}

}  // namespace

std::string module_search_path() {
  std::string joined;
  for (const std::string& folder : search_folders()) {
    // The folders are joined with colons, in search order.
    if (!joined.empty()) joined += ":";
    joined += folder;
  }
  return joined;
}

velmora::AnyFactory load_module_file(const std::string& path, const std::string& name,
                                     std::string* why) {
  // RTLD_NOW resolves every symbol at open time, so a missing library dependency fails here with
  // dlerror's message; RTLD_LOCAL keeps the module's symbols out of other lookups.
  void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    const char* message = ::dlerror();
    if (why) *why = message ? message : "cannot load " + path;
    return nullptr;
  }
  const std::string stale = " (a module of another version of velmora, perhaps left by an older install: "
                            "install velmora again or remove the file)";
  ::dlerror();
  // dlerror was cleared just before, so any error reported afterwards belongs to this dlsym.
  auto entry = reinterpret_cast<velmora::ModuleEntryFunction>(::dlsym(handle, velmora::kModuleEntryName));
  std::string refused;
  velmora::ModuleEntry found{};
  if (entry == nullptr) {
    refused = path + ": not a module of this program: no " + velmora::kModuleEntryName + stale;
  } else if ((found = entry()).interface_version != velmora::kModuleInterfaceVersion) {
    refused = path + ": built for module interface " + std::to_string(found.interface_version) +
              ", this program needs " + std::to_string(velmora::kModuleInterfaceVersion) + stale;
  } else if (found.name == nullptr || found.name != name || found.factory == nullptr) {
    refused = path + ": not the " + name + " module (it is \"" + (found.name ? found.name : "") + "\")";
  }
  if (!refused.empty()) {
    ::dlclose(handle);
    if (why) *why = refused;
    return nullptr;
  }
  return found.factory;
}

velmora::AnyFactory load_module_factory(const std::string& name, std::string* why) {
  const std::string file = "velmora-" + name + ".so";
  std::string last_error = file + " not found in " + module_search_path();
  for (const std::string& folder : search_folders()) {
    const std::string path = folder + "/" + file;
    // Absent files are skipped, so last_error keeps the "not found" text unless an existing file
    // was refused; a later refusal overwrites an earlier one.
    if (::access(path.c_str(), F_OK) != 0) continue;
    if (velmora::AnyFactory factory = load_module_file(path, name, &last_error)) return factory;
  }
  if (why) *why = last_error;
  return nullptr;
}

}  // namespace shell
