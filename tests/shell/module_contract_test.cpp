// The module contract holds: every header that crosses the boundary between
// the program and its modules (the factories' headers and all they include of
// the program's own) is summed, and the sum is recorded in module/contract.h
// beside the interface version. A change to any of them fails here until the
// version is raised and the new sum recorded with it, so that a module built
// before the change is never handed objects it does not know.
#include "module/contract.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

// The headers the factories' types are declared in.
const char* const kFactoryHeaders[] = {"display/backends/window.h", "print/page_printer.h", "net/download.h"};

std::string text_of(const std::string& relative) {
  std::ifstream in(std::string(VELMORA_SOURCE_DIR) + "/" + relative, std::ios::binary);
  std::stringstream all;
  all << in.rdbuf();
  return all.str();
}

// `header` and every program header it includes, directly or not.
void gather(const std::string& header, std::set<std::string>* seen) {
  if (!seen->insert(header).second) return;
  std::istringstream lines(text_of(header));
  std::string line;
  while (std::getline(lines, line)) {
    const size_t at = line.find("#include \"");
    if (at == std::string::npos) continue;
    const size_t from = at + 10, to = line.find('"', from);
    if (to != std::string::npos) gather(line.substr(from, to - from), seen);
  }
}

TEST(ModuleContract, TheHeadersThatCrossTheBoundaryMatchTheInterfaceVersion) {
  std::set<std::string> headers;
  for (const char* header : kFactoryHeaders) gather(header, &headers);
  headers.erase("module/contract.h");  // the version itself lives there
  std::uint64_t sum = 14695981039346656037ull;  // FNV-1a over each name and text, in name order
  std::string list;
  for (const std::string& header : headers) {
    const std::string text = text_of(header);
    ASSERT_FALSE(text.empty()) << header;
    for (const char c : header + '\0' + text + '\0') {
      sum ^= static_cast<unsigned char>(c);
      sum *= 1099511628211ull;
    }
    list += " " + header;
  }
  char hex[32];
  std::snprintf(hex, sizeof hex, "0x%016llx", static_cast<unsigned long long>(sum));
  EXPECT_EQ(sum, velmora::kModuleInterfaceHeadersSum)
      << "a header that crosses the module boundary changed (" << list
      << "): raise kModuleInterfaceVersion in module/contract.h and record kModuleInterfaceHeadersSum = " << hex;
}

}  // namespace
