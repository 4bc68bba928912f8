#include "print/page_printer.h"

#include <cctype>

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

bool parse_page_style(std::string_view name, PageStyle* style) {
  std::string lower;
  for (char ch : name) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  if (lower == "colour" || lower == "color") {
    *style = PageStyle::kColour;
  } else if (lower == "dots") {
    *style = PageStyle::kDots;
  } else {
    return false;
  }
  return true;
}

}  // namespace print
