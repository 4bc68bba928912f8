#include "print/page_printer.h"

namespace print {

PageDestination page_destination_kind(const std::string& dest) {
  if (dest.rfind("pdf:", 0) == 0) return PageDestination::kPdfFile;
  if (dest == "cups" || dest.rfind("cups:", 0) == 0) return PageDestination::kCups;
  return PageDestination::kStream;
}

std::string page_destination_target(const std::string& dest) {
  const size_t colon = dest.find(':');
  return colon == std::string::npos ? "" : dest.substr(colon + 1);
}

}  // namespace print
