/*
 * Reads a printer destination and a page style name, both in any case. page_destination_kind sorts
 * a destination by its prefix into PDF file, CUPS queue or byte stream, page_destination_target
 * keeps what follows its first colon, and parse_page_style maps a name to a PageStyle.
 */
#include "print/page_printer.h"

#include <cctype>

namespace print {

namespace {

// True when `dest` starts with `prefix` (lower case), in any case.
bool starts_with_any_case(const std::string& dest, std::string_view prefix) {
  if (dest.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(dest[i])) != prefix[i]) return false;
  }
  return true;
}

}  // namespace

PageDestination page_destination_kind(const std::string& dest) {
  if (starts_with_any_case(dest, "pdf:")) return PageDestination::kPdfFile;
  // Plain "cups" must be the whole string, so "cupsX" falls through to a stream path rather than a
  // queue.
  if ((dest.size() == 4 && starts_with_any_case(dest, "cups")) || starts_with_any_case(dest, "cups:"))
    return PageDestination::kCups;
  return PageDestination::kStream;
}

std::string page_destination_target(const std::string& dest) {
  // Only the first colon splits, so "pdf:a:b" gives "a:b".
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
