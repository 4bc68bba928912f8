// Where the data files are: the folder named by -C, or the current one.
#pragma once

#include <string>

namespace store {

// `name` inside `folder` ("" is the current folder); an absolute name stays as it is.
inline std::string in_folder(const std::string& folder, const std::string& name) {
  if (folder.empty() || (!name.empty() && name.front() == '/')) return name;
  if (folder.back() == '/') return folder + name;
  return folder + "/" + name;
}

}  // namespace store
