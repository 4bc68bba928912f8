// The DOS number reader. Values are checked token by token, so a stray
// character stops the reading at a line the user can find, rather than
// being skipped or read again forever.
#include "engine/dos_text.h"

#include <charconv>
#include <cmath>
#include <limits>

namespace engine {
namespace {

constexpr char kCtrlZ = 0x1a;

bool is_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f';
}
bool is_digit(char c) { return c >= '0' && c <= '9'; }

// True when `text` has the form [+-]digits[.digits][(e|E)[+-]digits].
bool is_decimal(std::string_view text) {
  size_t i = 0;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
  size_t digits = 0;
  while (i < text.size() && is_digit(text[i])) ++i, ++digits;
  if (i < text.size() && text[i] == '.') {
    ++i;
    while (i < text.size() && is_digit(text[i])) ++i, ++digits;
  }
  if (digits == 0) return false;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    size_t exponent_digits = 0;
    while (i < text.size() && is_digit(text[i])) ++i, ++exponent_digits;
    if (exponent_digits == 0) return false;
  }
  return i == text.size();
}

bool is_whole(std::string_view text) {
  size_t i = 0;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
  if (i == text.size()) return false;
  for (; i < text.size(); ++i) {
    if (!is_digit(text[i])) return false;
  }
  return true;
}

}  // namespace

std::string dos_content(std::string_view raw) {
  // The byte-order mark that some editors put before UTF-8 text.
  constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";
  if (raw.substr(0, kUtf8Bom.size()) == kUtf8Bom) raw.remove_prefix(kUtf8Bom.size());
  size_t stop = raw.find(kCtrlZ);
  if (stop != std::string_view::npos) raw = raw.substr(0, stop);
  std::string out;
  out.reserve(raw.size());
  for (size_t i = 0; i < raw.size(); ++i) {
    if (raw[i] != '\r') {
      out.push_back(raw[i]);
    } else if (i + 1 == raw.size() || raw[i + 1] != '\n') {
      out.push_back('\n');  // a CR alone ends a line, as old Mac editors wrote them
    }
  }
  return out;
}

namespace {

// The bytes a reader walks: the byte-order mark skipped, cut at the first Ctrl-Z.
std::string_view dos_extent(std::string_view raw) {
  constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";
  if (raw.substr(0, kUtf8Bom.size()) == kUtf8Bom) raw.remove_prefix(kUtf8Bom.size());
  const size_t stop = raw.find(kCtrlZ);
  return stop == std::string_view::npos ? raw : raw.substr(0, stop);
}

}  // namespace

// The reader walks the bytes as read, with no copy: a CR is white space and
// ends a line unless a LF follows it, which is what dos_content makes of it.
DosNumberReader::DosNumberReader(std::string_view raw, std::string file_name)
    : content_(dos_extent(raw)), file_name_(std::move(file_name)) {}

bool DosNumberReader::next_token() {
  const size_t size = content_.size();
  while (pos_ < size && (is_space(content_[pos_]) || content_[pos_] == '\r')) {
    const char c = content_[pos_++];
    if (c == '\n' || (c == '\r' && (pos_ == size || content_[pos_] != '\n'))) ++line_;
  }
  if (pos_ == size) {
    token_ = {};
    return false;
  }
  size_t start = pos_;
  while (pos_ < size && !is_space(content_[pos_]) && content_[pos_] != '\r') ++pos_;
  token_ = content_.substr(start, pos_ - start);
  return true;
}

DosNumberReader::Status DosNumberReader::read_float(float* value, base::Error* error) {
  if (!next_token()) return Status::end;
  if (!is_decimal(token_)) {
    *error = error_at_value("is not a number");
    return Status::error;
  }
  std::string_view text = token_;
  if (text.front() == '+') text.remove_prefix(1);
  float parsed = 0.0f;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), parsed);
  if (ec == std::errc::result_out_of_range) {
    // Too small for a float reads as 0 (as "%f" does); too large is an error.
    double wide = 0.0;
    auto [wide_end, wide_ec] = std::from_chars(text.data(), text.data() + text.size(), wide);
    bool tiny = wide_ec == std::errc() ? std::fabs(wide) < 1.0
                                       : text.find("e-") != std::string_view::npos ||
                                             text.find("E-") != std::string_view::npos;
    if (!tiny) {
      *error = error_at_value("is out of range");
      return Status::error;
    }
    parsed = static_cast<float>(wide_ec == std::errc() ? wide : 0.0);
    if (text.front() == '-') parsed = -std::fabs(parsed);
  } else if (ec != std::errc() || end != text.data() + text.size() || !std::isfinite(parsed)) {
    *error = error_at_value("is out of range");
    return Status::error;
  }
  *value = parsed;
  return Status::value;
}

DosNumberReader::Status DosNumberReader::read_int(int32_t* value, base::Error* error) {
  if (!next_token()) return Status::end;
  if (!is_whole(token_)) {
    *error = error_at_value("is not a whole number");
    return Status::error;
  }
  std::string_view text = token_;
  if (text.front() == '+') text.remove_prefix(1);
  int32_t parsed = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), parsed);
  if (ec != std::errc() || end != text.data() + text.size()) {
    *error = error_at_value("is out of range");
    return Status::error;
  }
  *value = parsed;
  return Status::value;
}

base::Error DosNumberReader::error_at_value(std::string what) const {
  return base::Error{file_name_, line_, std::string(token_), std::move(what)};
}

base::Error DosNumberReader::error_here(std::string what) const {
  return base::Error{file_name_, line_, {}, std::move(what)};
}

base::Error DosNumberReader::error_in_file(std::string what) const {
  return base::Error{file_name_, 0, {}, std::move(what)};
}

bool read_values(std::string_view content, const std::string& file_name, float* values,
                 int capacity, int* count, base::Error* error) {
  DosNumberReader reader(content, file_name);
  int n = 0;
  for (;;) {
    float value = 0.0f;
    DosNumberReader::Status status = reader.read_float(&value, error);
    if (status == DosNumberReader::Status::error) return false;
    if (status == DosNumberReader::Status::end) break;
    if (n == capacity) {
      *error = reader.error_here("more than " + std::to_string(capacity) + " values");
      return false;
    }
    values[n++] = value;
  }
  *count = n;
  return true;
}

bool read_values(std::string_view content, const std::string& file_name, std::vector<float>* values,
                 base::Error* error) {
  DosNumberReader reader(content, file_name);
  values->clear();
  for (;;) {
    float value = 0.0f;
    DosNumberReader::Status status = reader.read_float(&value, error);
    if (status == DosNumberReader::Status::error) return false;
    if (status == DosNumberReader::Status::end) break;
    values->push_back(value);
  }
  return true;
}

}  // namespace engine
