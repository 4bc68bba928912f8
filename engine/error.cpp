// The error value's one line, and the quoting every message shares.
#include "engine/error.h"

#include <cstdio>
#include <cstring>

namespace engine {

// Bytes below 0x20, from 0x7F up, the quote and the backslash become \xNN, so a newline shows as
// \x0A; only the first 40 bytes are walked, and "..." marks text that was cut.
std::string quote_text(std::string_view text) {
  constexpr size_t kMaxShown = 40;
  std::string out = "\"";
  for (size_t i = 0; i < text.size() && i < kMaxShown; ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c < 0x20 || c >= 0x7f || c == '"' || c == '\\') {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\x%02X", c);
      out += buf;
    } else {
      out.push_back(static_cast<char>(c));
    }
  }
  if (text.size() > kMaxShown) out += "...";
  out += "\"";
  return out;
}

std::string Error::message() const {
  std::string out = file;
  const auto part = [&out](const std::string& next) {
    if (next.empty()) return;
    if (!out.empty()) out += ": ";
    out += next;
  };
  if (line > 0) part("line " + std::to_string(line));
  if (offset >= 0) part("offset " + std::to_string(offset));
  std::string fault = text.empty() ? std::string() : quote_text(text);
  std::string said = what;
  // A read or write kind puts its own words before `what`, or stands alone when `what` is empty.
  if (kind == ErrorKind::read) said = what.empty() ? "cannot read" : "cannot read: " + what;
  if (kind == ErrorKind::write) said = what.empty() ? "cannot write" : "cannot write: " + what;
  // The quoted text and the words form one piece, joined by a space.
  if (!said.empty()) fault += (fault.empty() ? "" : " ") + said;
  part(fault);
  return out;
}

// The system's reason for error_number becomes the error's words.
Error system_error(std::string file, int error_number, ErrorKind kind) {
  return error_of(kind, std::move(file), std::strerror(error_number));
}

}  // namespace engine
