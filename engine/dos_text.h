// Reading numbers from DOS text files, as the original "%f\n" / "%d\n" reads
// did: carriage returns before a line feed are dropped, a Ctrl-Z byte ends the
// content, white space between values is free. Text-editor habits are mended:
// a UTF-8 byte-order mark at the start is skipped, and a carriage return
// alone (old Mac line ends) ends a line. Unlike those reads, anything that is not a
// whole number token stops the reading with an error naming file, line, text.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"

namespace engine {

// The content of DOS text: a leading UTF-8 byte-order mark skipped, cut at the
// first Ctrl-Z (0x1A), each CR LF made LF and each CR alone made LF.
std::string dos_content(std::string_view raw);

// Walks the values of one DOS text file in order.
//
// A value is a token (a run of non-white-space bytes) of the form
// [+-]digits[.digits][(e|E)[+-]digits] (digits may be empty on one side of
// the point, not both); a float value is stored as the nearest
// single-precision number. Tokens such as "12,5", "1e", "inf" or "0x10" are
// errors, as are values too large for a float (too small ones read as 0)
// and whole numbers outside the 32-bit range.
class DosNumberReader {
 public:
  enum class Status { value, end, error };

  // `raw` is the file's bytes as read, which must outlive the reader;
  // `file_name` is how errors name it.
  DosNumberReader(std::string_view raw, std::string file_name);

  // Reads the next value ("%f\n"); `end` when the content ends before a value.
  Status read_float(float* value, base::Error* error);
  // Reads the next value as a whole number ("%d\n"): sign and digits only.
  Status read_int(int32_t* value, base::Error* error);

  // Line (counted from 1) of the last value read, or of the end of content.
  int line() const { return line_; }
  // The last value's text as it stands in the file.
  std::string_view last_text() const { return token_; }
  // `<file>: line <n>: "<text>" <what>` for the last value read.
  base::Error error_at_value(std::string what) const;
  // `<file>: line <n>: <what>` at the last value's line.
  base::Error error_here(std::string what) const;
  // `<file>: <what>` when no line applies.
  base::Error error_in_file(std::string what) const;
  const std::string& file_name() const { return file_name_; }

 private:
  bool next_token();  // false at end of content

  std::string_view content_;
  std::string file_name_;
  size_t pos_ = 0;
  int line_ = 1;
  std::string_view token_;
};

// Reads every value of `content` into values[0], values[1], ... (entries past
// the last value keep what they held) and sets *count. Fails on text that is
// not a number, or with "more than <capacity> values" on the value that does
// not fit.
bool read_values(std::string_view content, const std::string& file_name, float* values,
                 int capacity, int* count, base::Error* error);

// Reads every value of `content`, however many, into *values (replacing what
// it held). Fails on text that is not a number.
bool read_values(std::string_view content, const std::string& file_name, std::vector<float>* values,
                 base::Error* error);

}  // namespace engine
