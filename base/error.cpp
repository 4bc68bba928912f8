// The error value's one line, and the quoting every message shares.
#include "base/error.h"

#include <cstdio>
#include <cstring>

namespace base {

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

std::string printable(std::string_view name) {
  std::string out;
  out.reserve(name.size());
  const auto escape = [&out](unsigned char c) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "\\x%02X", c);
    out += buf;
  };
  for (size_t i = 0; i < name.size(); ++i) {
    const auto c = static_cast<unsigned char>(name[i]);
    const unsigned char next = i + 1 < name.size() ? static_cast<unsigned char>(name[i + 1]) : 0;
    if (c < 0x20 || c == 0x7f || (c >= 0x80 && c <= 0x9f)) {
      escape(c);  // a control, or a lone byte an 8-bit terminal takes as one
    } else if (c == 0xC2 && next >= 0x80 && next <= 0x9f) {  // a C1 control in UTF-8
      escape(c);
      escape(next);
      ++i;
    } else {
      out.push_back(static_cast<char>(c));
      // The rest of a UTF-8 character stays whole.
      while (c >= 0xC0 && i + 1 < name.size() &&
             (static_cast<unsigned char>(name[i + 1]) & 0xC0) == 0x80) {
        out.push_back(name[++i]);
      }
    }
  }
  return out;
}

std::string Error::message() const {
  std::string out = printable(file);
  const auto part = [&out](const std::string& next) {
    if (next.empty()) return;
    if (!out.empty()) out += ": ";
    out += next;
  };
  if (line > 0) part("line " + std::to_string(line));
  if (offset >= 0) part("offset " + std::to_string(offset));
  std::string fault = text.empty() ? std::string() : quote_text(text);
  std::string said = what;
  // For read and write, the verb comes before `what`, and other kinds use `what` unchanged; for
  // example, a read Error on "a.dat" with what "No such file or directory" gives `a.dat: cannot
  // read: No such file or directory`.
  if (kind == ErrorKind::read) said = what.empty() ? "cannot read" : "cannot read: " + what;
  if (kind == ErrorKind::write) said = what.empty() ? "cannot write" : "cannot write: " + what;
  if (!said.empty()) fault += (fault.empty() ? "" : " ") + said;
  part(fault);
  return out;
}

Error system_error(std::string file, int error_number, ErrorKind kind) {
  return error_of(kind, std::move(file), std::strerror(error_number));
}

}  // namespace base
