// The one line an Error prints as.
#include "engine/error.h"

namespace engine {

std::string Error::message() const {
  std::string out = file;
  const auto part = [&out](const std::string& piece) {
    if (piece.empty()) return;
    if (!out.empty()) out += ": ";
    out += piece;
  };
  if (line > 0) part("line " + std::to_string(line));
  if (!text.empty()) {
    part(quote_text(text));
    if (!what.empty()) out += " " + what;
  } else {
    part(what);
  }
  return out;
}

}  // namespace engine
