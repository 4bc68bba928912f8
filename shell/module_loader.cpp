#include "shell/module_loader.h"

#include <dlfcn.h>
#include <unistd.h>

#include <climits>
#include <string>
#include <vector>

#ifndef VELMORA_MODULE_RELDIR
#define VELMORA_MODULE_RELDIR "../lib/velmora"
#endif

namespace shell {

std::string program_folder() {
  char buffer[PATH_MAX];
  ssize_t length = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  if (length <= 0) return "";
  std::string path(buffer, static_cast<size_t>(length));
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? "" : path.substr(0, slash);
}

namespace {

std::vector<std::string> search_folders() {
  std::string here = program_folder();
  if (here.empty()) return {};
  return {here, here + "/" VELMORA_MODULE_RELDIR};
}

}  // namespace

std::string module_search_path() {
  std::string joined;
  for (const std::string& folder : search_folders()) {
    if (!joined.empty()) joined += ":";
    joined += folder;
  }
  return joined;
}

void* load_module_symbol(const std::string& name, const char* symbol, std::string* why) {
  const std::string file = "velmora-" + name + ".so";
  std::string last_error = "velmora-" + name + ".so not found in " + module_search_path();
  for (const std::string& folder : search_folders()) {
    const std::string path = folder + "/" + file;
    if (::access(path.c_str(), F_OK) != 0) continue;
    void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
      const char* message = ::dlerror();
      last_error = message ? message : ("cannot load " + path);
      continue;
    }
    ::dlerror();
    void* address = ::dlsym(handle, symbol);
    if (address != nullptr) return address;
    const char* message = ::dlerror();
    last_error = message ? message : (path + ": no " + symbol);
  }
  if (why) *why = last_error;
  return nullptr;
}

}  // namespace shell
