// The price-file importer, in the order a file is read:
//
//   1. what the bytes are     a file that is not CSV text is named for what it is
//   2. lines and fields       one field splitter, views into the text
//   3. the header             separator, date column, close column
//   4. closes                 the close of each row as the history reader reads it
//   5. the rows               every row's date text and close
//   6. day order and dates    the order of day and month, settled over the whole file
//   7. sorting and merging    oldest first, a repeated day kept once
//   8. history texts          the history file's text and its closes read back
//   9. both readings          a file read both ways where its dates leave day and month open
//
// Nothing is returned but an error once anything is wrong, so the caller
// writes nothing. Dates and closes stay views into the text (or into a few
// owned strings where a field had to be unquoted or a number rewritten) until
// the result is built.
#include "engine/import.h"

#include <algorithm>
#include <bit>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <deque>

#include "engine/dates.h"
#include "engine/dos_text.h"

namespace engine {
namespace {

// (Inlined: every line of a file is trimmed.)
[[gnu::always_inline]] inline std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

bool equals_nocase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  }
  return true;
}

bool contains_nocase(std::string_view text, std::string_view part) {
  for (size_t i = 0; i + part.size() <= text.size(); ++i) {
    if (equals_nocase(text.substr(i, part.size()), part)) return true;
  }
  return false;
}

base::Error fault(int line, std::string_view text, std::string what) {
  return base::Error{"", line, std::string(text), std::move(what)};
}

// ---- 1. What the bytes are -------------------------------------------------

}  // namespace

std::string kind_of_bytes(std::string_view text) {
  const auto starts = [&text](std::string_view magic) { return text.substr(0, magic.size()) == magic; };
  if (starts("%PDF-")) return "a PDF document";
  if (starts("PK\x03\x04")) return "a zip archive, as an .xlsx or .ods spreadsheet is";
  if (starts("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1")) return "an Excel spreadsheet (.xls)";
  if (starts("\x89PNG\r\n\x1A\n")) return "a PNG picture";
  if (starts("\x7F" "ELF")) return "a program (an ELF executable or library)";
  std::string_view start = text.substr(0, 1024);
  if (start.substr(0, 3) == "\xEF\xBB\xBF") start.remove_prefix(3);
  while (!start.empty() && std::isspace(static_cast<unsigned char>(start.front()))) start.remove_prefix(1);
  if (!start.empty() && start.front() == '<') {
    if (contains_nocase(start, "<html") || contains_nocase(start, "<!doctype html")) return "a web page (HTML)";
    return "HTML or XML (a web page or a spreadsheet saved as XML)";
  }
  if (!start.empty() && (start.front() == '{' || start.front() == '[')) return "JSON (a web service's answer)";
  return {};
}

namespace {

// Why the bytes are not CSV text, or "" when they may be: what a download
// or a "Save as" most often gives instead.
std::string not_csv_reason(std::string_view text) {
  if (text.substr(0, 2) == "\xFF\xFE" || text.substr(0, 2) == "\xFE\xFF" ||
      (text.size() >= 2 && (text[0] == '\0') != (text[1] == '\0'))) {
    return "is UTF-16 text; save it as UTF-8 (in a spreadsheet: CSV UTF-8) and import that file";
  }
  const std::string kind = kind_of_bytes(text);
  if (kind.empty()) return {};
  return "is " + kind + ", not CSV; export the prices as CSV (comma-separated values) and import that file";
}

// ---- 2. Lines and fields -----------------------------------------------------

// Bytes are looked at eight at a time, since a row is mostly fields to pass
// over: a word of eight bytes, and the mask with the top bit of each byte
// that is `c` (the lowest bit stands for the first byte).
constexpr bool kByWords = std::endian::native == std::endian::little;

uint64_t word_at(const char* at) {
  uint64_t word = 0;
  std::memcpy(&word, at, sizeof word);
  return word;
}

uint64_t bytes_equal(uint64_t word, char c) {
  constexpr uint64_t kLow7 = 0x7F7F7F7F7F7F7F7Full;
  const uint64_t x = word ^ (0x0101010101010101ull * static_cast<unsigned char>(c));  // zero where `c` is
  return ~(((x & kLow7) + kLow7) | x | kLow7);
}

// How many bytes a mask of bytes_equal marks: each mark moved to the low bit
// of its byte, and the bytes added up in the top one.
int marked(uint64_t mask) { return static_cast<int>(((mask >> 7) * 0x0101010101010101ull) >> 56); }

// The first byte `c` in [at, end), or end.
const char* find_byte(const char* at, const char* end, char c) {
  if constexpr (kByWords) {
    for (; end - at >= 8; at += 8) {
      if (const uint64_t hits = bytes_equal(word_at(at), c)) return at + (std::countr_zero(hits) >> 3);
    }
  }
  while (at < end && *at != c) ++at;
  return at;
}

// The lines of the text with their numbers, trimmed. Lines end in LF (CR LF is
// trimmed), or in CR alone in a file without LF.
class Lines {
 public:
  explicit Lines(std::string_view text)
      : text_(text), eol_(text.find('\n') != std::string_view::npos ? '\n' : '\r') {}

  bool next(std::string_view* line, int* line_no) {
    if (pos_ >= text_.size()) return false;
    const void* hit = std::memchr(text_.data() + pos_, eol_, text_.size() - pos_);
    const size_t end = hit ? static_cast<size_t>(static_cast<const char*>(hit) - text_.data()) : text_.size();
    *line = trim(text_.substr(pos_, end - pos_));
    pos_ = end + 1;
    *line_no = ++line_no_;
    return true;
  }

  std::string_view rest() const { return pos_ < text_.size() ? text_.substr(pos_) : std::string_view(); }

 private:
  std::string_view text_;
  char eol_;
  size_t pos_ = 0;
  int line_no_ = 0;
};

// Walks the fields of one line in order, each trimmed. A field may be wrapped
// in double quotes, with "" standing for one quote inside; only such a field
// is copied (into `owned`), every other one is a view into the line.
class Fields {
 public:
  enum class Got { field, end, open_quote };

  Fields(std::string_view line, char sep) : line_(line), sep_(sep) {}

  Got next(std::string_view* field, std::deque<std::string>& owned) {
    if (done_) return Got::end;
    const char* const begin = line_.data();
    const char* const end = begin + line_.size();
    const char* at = begin + pos_;
    while (at < end && (*at == ' ' || *at == '\t') && *at != sep_) ++at;
    if (at < end && *at == '"') {
      if (!quoted(static_cast<size_t>(at - begin) + 1, field, owned)) return Got::open_quote;
    } else {
      const char* const start = at;
      at = find_byte(at, end, sep_);
      const char* last = at;
      while (last > start && (last[-1] == ' ' || last[-1] == '\t' || last[-1] == '\r')) --last;
      *field = std::string_view(start, static_cast<size_t>(last - start));
      pos_ = static_cast<size_t>(at - begin);
    }
    if (pos_ >= line_.size()) {
      done_ = true;
    } else {
      ++pos_;  // the separator
    }
    return Got::field;
  }

  // Passes over the next `n` fields unread: by words while no quote is in the
  // way (a quoted field may hold the separator), then, from the start of the
  // field reached, field by field.
  Got skip(int n, std::deque<std::string>& owned) {
    const char* const begin = line_.data();
    const char* const end = begin + line_.size();
    const char* at = begin + pos_;
    if constexpr (kByWords) {
      for (; n > 0 && end - at >= 8 && bytes_equal(word_at(at), '"') == 0; at += 8) {
        uint64_t seps = bytes_equal(word_at(at), sep_);
        const int count = marked(seps);
        if (count < n) {
          n -= count;
          continue;
        }
        for (; n > 1; --n) seps &= seps - 1;  // the n-th separator of the word
        pos_ = static_cast<size_t>(at - begin) + static_cast<size_t>(std::countr_zero(seps) / 8) + 1;
        return Got::field;
      }
    }
    const char* field = at;  // back to the start of the field `at` is in
    while (field > begin + pos_ && field[-1] != sep_) --field;
    pos_ = static_cast<size_t>(field - begin);
    std::string_view unread;
    for (Got got; n > 0; --n) {
      if ((got = next(&unread, owned)) != Got::field) return got;
    }
    return done_ ? Got::end : Got::field;
  }

 private:
  // The quoted field whose text starts at `i`; blanks after the closing quote
  // are passed over. False when the quote is never closed.
  [[gnu::noinline]] bool quoted(size_t i, std::string_view* field, std::deque<std::string>& owned) {
    const size_t start = i;
    std::string* copy = nullptr;  // made at the first doubled quote
    while (i < line_.size()) {
      if (line_[i] != '"') {
        if (copy) copy->push_back(line_[i]);
        ++i;
        continue;
      }
      if (i + 1 < line_.size() && line_[i + 1] == '"') {
        if (!copy) copy = &owned.emplace_back(line_.substr(start, i - start));
        copy->push_back('"');
        i += 2;
        continue;
      }
      *field = trim(copy ? std::string_view(*copy) : line_.substr(start, i - start));
      while (i < line_.size() && line_[i] != sep_) ++i;
      pos_ = i;
      return true;
    }
    return false;
  }

  std::string_view line_;
  char sep_;
  size_t pos_ = 0;
  bool done_ = false;
};

// ---- 3. The header -----------------------------------------------------------

struct Header {
  char sep = 0;  // 0 until named or found
  int date_col = -1;
  int close_col = -1;
  bool decimal_comma() const { return sep == ';'; }
};

// The separator a spreadsheet names on a line of its own before the header
// (Excel writes "sep=;"), or 0 when `line` is no such line.
char named_separator(std::string_view line) {
  if (line.size() < 4 || line.size() > 5 || !equals_nocase(line.substr(0, 4), "sep=")) return 0;
  const char sep = line.size() == 4 ? '\t' : line[4];  // the line was trimmed of its tab
  return sep == ',' || sep == ';' || sep == '\t' || sep == '|' ? sep : 0;
}

// The separator of the file, from its header: `;` (with decimal commas) when
// it has more semicolons than commas, a tab when it has only tabs, else `,`.
char separator_of(std::string_view header) {
  int commas = 0, semicolons = 0, tabs = 0;
  bool quoted = false;
  for (char c : header) {
    if (c == '"') quoted = !quoted;
    if (quoted) continue;
    commas += c == ',';
    semicolons += c == ';';
    tabs += c == '\t';
  }
  if (semicolons > 0 && semicolons >= commas) return ';';
  if (commas == 0 && tabs > 0) return '\t';
  return ',';
}

// Finds the date and close columns in the header line.
// A separator already named (sep=) stays.
bool read_header(std::string_view line, int line_no, const ImportOptions& options, Header* header, base::Error* error) {
  if (header->sep == 0) header->sep = separator_of(line);
  std::deque<std::string> owned;
  std::vector<std::string_view> names;
  Fields fields(line, header->sep);
  std::string_view name;
  for (Fields::Got got; (got = fields.next(&name, owned)) != Fields::Got::end;) {
    if (got == Fields::Got::open_quote) return (*error = fault(line_no, line, "has a quote that is not closed"), false);
    names.push_back(name);
  }
  const auto find = [&names](std::string_view wanted, int other) {
    for (size_t i = 0; i < names.size(); ++i) {
      if (static_cast<int>(i) != other && equals_nocase(names[i], wanted)) return static_cast<int>(i);
    }
    return -1;
  };
  const int two = names.size() == 2 ? 0 : -1;  // a file of two columns: date, value

  int& date_col = header->date_col;
  if (!options.date_column.empty()) {
    const std::string_view wanted = trim(options.date_column);
    date_col = find(wanted, -1);
    if (date_col < 0) return (*error = fault(line_no, line, "has no " + base::quote_text(wanted) + " column"), false);
  } else {
    for (const char* known : {"date", "datum", "fecha", "data", "observation_date", "timestamp"}) {
      if (date_col < 0) date_col = find(known, -1);
    }
    for (size_t i = 0; i < names.size() && date_col < 0; ++i) {
      if (contains_nocase(names[i], "date")) date_col = static_cast<int>(i);
    }
    if (date_col < 0) date_col = two;
    if (date_col < 0) {
      return (*error = fault(line_no, line,
                             "names no date column (Date, Datum, Fecha, Data, observation_date); name it with "
                             "--date-column"),
              false);
    }
  }

  int& close_col = header->close_col;
  if (!options.column.empty()) {
    const std::string_view wanted = trim(options.column);
    close_col = find(wanted, date_col);
    if (close_col < 0 && equals_nocase(wanted, "adj close")) close_col = find("Adjusted Close", date_col);
    if (close_col < 0 && equals_nocase(wanted, "adjusted close")) close_col = find("Adj Close", date_col);
    if (close_col < 0) return (*error = fault(line_no, line, "has no " + base::quote_text(wanted) + " column"), false);
  } else {
    for (const char* known : {"Close", "Close/Last", "Price", "Schluss", "Schlusskurs", "Cierre", "Chiusura"}) {
      if (close_col < 0) close_col = find(known, date_col);
    }
    if (close_col < 0 && two == 0) close_col = 1 - date_col;
    if (close_col < 0) {
      return (*error = fault(line_no, line,
                             "names no close column (Close, Close/Last, Price); name it with --column"),
              false);
    }
  }
  return true;
}

// ---- 4. Closes ---------------------------------------------------------------

bool is_digit(char c) { return c >= '0' && c <= '9'; }

bool is_missing(std::string_view s) {
  if (!s.empty() && is_digit(s.front())) return false;  // the common case, a number
  for (const char* marker : {"", "null", ".", "n/a", "-", "--", "nan"}) {
    if (equals_nocase(s, marker)) return true;
  }
  return false;
}

// True when the text holds only digits, points and minus signs, so that it
// needs no rewriting.
bool only_plain_chars(std::string_view s) {
  for (char c : s) {
    if (!(is_digit(c) || c == '.' || c == '-')) return false;
  }
  return true;
}

// The close as a plain number text in *out: `$` and `%` dropped, thousands
// separators (`,`, or `.` with decimal commas) dropped where they separate
// groups of three digits, a decimal comma made a point. False when the text
// is not a number written that way.
bool plain_number(std::string_view s, bool decimal_comma, std::string* out) {
  const char thousands = decimal_comma ? '.' : ',';
  const char decimal = decimal_comma ? ',' : '.';
  out->clear();
  size_t i = 0;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) *out += s[i++];
  if (i < s.size() && s[i] == '$') ++i;
  int group = -1;  // digits since the last thousands separator; -1 before any
  bool in_integer = true;
  for (; i < s.size(); ++i) {
    const char c = s[i];
    if (in_integer && c == thousands) {
      if (out->empty() || !is_digit(out->back()) || (group != -1 && group != 3)) return false;
      if (group == -1) {
        size_t lead = 0;
        while (lead < out->size() && is_digit((*out)[out->size() - 1 - lead])) ++lead;
        if (lead > 3) return false;
      }
      group = 0;
      continue;
    }
    if (in_integer && is_digit(c)) {
      if (group != -1) ++group;
      *out += c;
      continue;
    }
    if (in_integer && group != -1 && group != 3) return false;
    in_integer = false;
    if (c == decimal) {
      *out += '.';
    } else if (c == '%' && i + 1 == s.size()) {
      break;
    } else {
      *out += c;
    }
  }
  return !(in_integer && group != -1 && group != 3);
}

// The run of digits from `at` appended to *value; returns where the run ends.
// Two digits a step, since the chain of multiplications is what reading a
// long close costs.
const char* add_digits(const char* at, const char* end, uint64_t* value) {
  const auto digit = [](char c) { return static_cast<unsigned>(static_cast<unsigned char>(c)) - unsigned{'0'}; };
  uint64_t v = *value;
  for (; end - at >= 2 && digit(at[0]) < 10 && digit(at[1]) < 10; at += 2) v = v * 100 + digit(at[0]) * 10 + digit(at[1]);
  if (at < end && digit(at[0]) < 10) v = v * 10 + digit(*at++);
  *value = v;
  return at;
}

// Digits with at most one point and at most 15 significant digits, as the
// nearest float, the value the history reader gives. The digits and the power
// of ten are exact doubles, so their quotient d is the double nearest the
// text; rounding d to a float gives the float nearest the text unless d lies
// exactly halfway between two floats (a double nearer the text would lie
// between them otherwise), which is left to the general reading. False when
// the text needs the general reading.
bool decimal_value(std::string_view s, float* value) {
  static constexpr double kPowers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                       1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
  if (s.empty() || s.size() > 19) return false;  // 19 digits fit in 64 bits
  const char* at = s.data();
  const char* const end = at + s.size();
  uint64_t digits = 0;
  at = add_digits(at, end, &digits);
  const char* const point = at;
  if (at < end && *at == '.') at = add_digits(at + 1, end, &digits);
  const long scale = point == end ? 0 : end - point - 1;
  if (at != end || s.size() == (point == end ? 0u : 1u) || digits > (1ull << 53)) return false;
  const double d = static_cast<double>(digits) / kPowers[scale];
  uint64_t bits = 0;
  std::memcpy(&bits, &d, sizeof bits);
  constexpr uint64_t kBelowFloat = (1ull << 29) - 1;  // the double's 29 fraction bits past a float's 23
  if ((bits & kBelowFloat) == (1ull << 28)) return false;  // halfway between two floats
  const float f = static_cast<float>(d);
  if (!std::isfinite(f)) return false;
  *value = f;
  return true;
}

// The history reader's value of a close text: quickly for the digits-and-point
// texts that nearly every row holds, through the reader itself for anything
// else. False with the reader's reason ("is not a number", "is out of range").
bool close_value_of(std::string_view s, float* value, std::string* why) {
  if (decimal_value(s, value)) return true;
  // Only what a number is made of: a text such as "12 3" or one starting with
  // a byte order mark would read as something else in a history file.
  *why = "is not a number";
  if (s.empty()) return false;
  for (char c : s) {
    if (!(is_digit(c) || c == '.' || c == '+' || c == '-' || c == 'e' || c == 'E')) return false;
  }
  DosNumberReader reader(s, "");
  base::Error error;
  if (reader.read_float(value, &error) != DosNumberReader::Status::value) {
    if (!error.what.empty()) *why = error.what;
    return false;
  }
  return true;
}

// ---- 5. Dates and their order of day and month --------------------------------------------------

bool number(std::string_view s, size_t min_digits, size_t max_digits, int& value) {
  if (s.size() < min_digits || s.size() > max_digits) return false;
  value = 0;
  for (char c : s) {
    if (!is_digit(c)) return false;
    value = value * 10 + (c - '0');
  }
  return true;
}

int month_of_name(std::string_view name) {
  static const char* const kMonths[] = {"jan", "feb", "mar", "apr", "may", "jun",
                                        "jul", "aug", "sep", "oct", "nov", "dec"};
  if (name.size() < 3) return 0;
  for (int m = 0; m < 12; ++m) {
    if (equals_nocase(name.substr(0, 3), kMonths[m])) {
      for (char c : name) {
        if (!std::isalpha(static_cast<unsigned char>(c))) return 0;
      }
      return m + 1;
    }
  }
  return 0;
}

// The date part of a date text: a time of day after a blank or a `T` is left
// off, except in "Mar 15, 2024" where the blanks belong to the date.
std::string_view date_part(std::string_view text) {
  text = trim(text);
  if (!text.empty() && std::isalpha(static_cast<unsigned char>(text.front()))) return text;
  const size_t cut = text.find_first_of(" T");
  return cut == std::string_view::npos ? text : text.substr(0, cut);
}

// The two fields before the year of A/B/YYYY or A.B.YYYY; false otherwise.
bool numeric_day_month(std::string_view d, int& a, int& b, char& sep) {
  const size_t first = d.find_first_of("/.");
  if (first == std::string_view::npos) return false;
  sep = d[first];
  const size_t second = d.find(sep, first + 1);
  if (second == std::string_view::npos) return false;
  int y = 0;
  return number(d.substr(0, first), 1, 2, a) && number(d.substr(first + 1, second - first - 1), 1, 2, b) &&
         number(d.substr(second + 1), 4, 4, y);
}

bool is_year_first(std::string_view date_text) {
  return date_text.size() > 4 && (date_text[4] == '-' || date_text[4] == '/');
}

// YYYY-MM-DD as a day number; false for any other text, even another date.
bool iso_day(std::string_view text, int* day_number) {
  if (text.size() != 10 || text[4] != '-' || text[7] != '-') return false;
  const auto digit = [&text](size_t i) { return static_cast<unsigned>(static_cast<unsigned char>(text[i])) - '0'; };
  const unsigned y0 = digit(0), y1 = digit(1), y2 = digit(2), y3 = digit(3);
  const unsigned m0 = digit(5), m1 = digit(6), d0 = digit(8), d1 = digit(9);
  if (std::max({y0, y1, y2, y3, m0, m1, d0, d1}) > 9) return false;  // (below '0' wraps to above 9)
  const int y = static_cast<int>(y0 * 1000 + y1 * 100 + y2 * 10 + y3);
  const int m = static_cast<int>(m0 * 10 + m1), day = static_cast<int>(d0 * 10 + d1);
  if (!is_calendar_date(y, m, day)) return false;
  *day_number = days_from_civil(y, m, day);
  return true;
}

// iso_day for the rows of a file, which come a month at a time: the calendar
// work is done once a month, and a later day 1 to 28 of the same "YYYY-MM-"
// is that month's first day moved on.
class IsoDays {
 public:
  bool read(std::string_view text, int* day_number) {
    if (known_ && text.size() == 10 && std::memcmp(text.data(), month_, sizeof month_) == 0) {
      const unsigned d0 = static_cast<unsigned char>(text[8]) - unsigned{'0'};
      const unsigned d1 = static_cast<unsigned char>(text[9]) - unsigned{'0'};
      const unsigned day = d0 * 10 + d1;
      if (d0 <= 9 && d1 <= 9 && day >= 1 && day <= 28) {
        *day_number = first_ + static_cast<int>(day) - 1;
        return true;
      }
    }
    if (!iso_day(text, day_number)) return false;
    std::memcpy(month_, text.data(), sizeof month_);
    known_ = true;
    first_ = *day_number - ((text[8] - '0') * 10 + (text[9] - '0')) + 1;
    return true;
  }

 private:
  bool known_ = false;
  char month_[8] = {};  // "YYYY-MM-" of the last date read
  int first_ = 0;       // the day number of its first day
};

struct DayOrderChoice {
  DayOrder order = DayOrder::month_first;
  bool open = false;  // the file held A/B/YYYY dates, and none settled their order
};

// The order of day and month, settled over the whole file: a first field above
// 12 proves day-first, a second one above 12 month-first, dotted dates are
// day-first; a file with none of these is read month first, left open.
DayOrderChoice settle_day_order(const std::vector<std::string_view>& date_texts, DayOrder asked) {
  if (asked != DayOrder::automatic) return {asked, false};
  bool day_first = false, month_first = false, dotted = false, ambiguous = false;
  for (const std::string_view text : date_texts) {
    if (is_year_first(text)) continue;
    int a = 0, b = 0;
    char s = 0;
    if (!numeric_day_month(date_part(text), a, b, s)) continue;
    day_first |= a > 12;
    month_first |= b > 12;
    dotted |= s == '.';
    ambiguous = true;
  }
  if (day_first || dotted) return {DayOrder::day_first, false};
  return {DayOrder::month_first, ambiguous && !month_first};
}

// ---- 6. The rows -------------------------------------------------------------

// Every row with a close, in the file's order, as the columns of the result;
// the dates still as text. Views point into the text or into `owned`, so a
// CsvRows is never copied.
struct CsvRows {
  ImportedCloses columns;  // closes, values and lines; dates come later
  std::vector<std::string_view> date_texts;
  int skipped = 0;  // rows whose close is missing
  std::deque<std::string> owned;
  CsvRows() = default;
  CsvRows(const CsvRows&) = delete;
  CsvRows& operator=(const CsvRows&) = delete;
};

// The date and close fields of one line, the others passed over unread;
// *blank when every field is empty. False for a quote that is not closed.
bool row_fields(std::string_view line, const Header& header, std::deque<std::string>& owned,
                std::string_view* date_text, std::string_view* close, bool* blank) {
  const bool date_first = header.date_col < header.close_col;
  const struct {
    int column;
    std::string_view* field;
  } wanted[] = {{date_first ? header.date_col : header.close_col, date_first ? date_text : close},
                {date_first ? header.close_col : header.date_col, date_first ? close : date_text}};
  Fields fields(line, header.sep);
  int index = 0;
  for (const auto& [column, field] : wanted) {
    Fields::Got got = fields.skip(column - index, owned);
    if (got == Fields::Got::field) got = fields.next(field, owned);
    if (got == Fields::Got::open_quote) return false;
    if (got == Fields::Got::end) break;
    index = column + 1;
  }
  *blank = date_text->empty() && close->empty();
  // Rarely both are empty: then the other fields say whether the row is blank.
  Fields all(line, header.sep);
  std::string_view field;
  for (Fields::Got got; *blank && (got = all.next(&field, owned)) != Fields::Got::end;) {
    if (got == Fields::Got::open_quote) return false;
    *blank = field.empty();
  }
  return true;
}

// About how many rows follow (a few more rather than fewer), from the
// shortest of three samples of lines, so that the columns are sized once.
size_t rows_expected(std::string_view rest) {
  constexpr size_t kSample = 1024;
  if (rest.size() <= 3 * kSample) return static_cast<size_t>(std::count(rest.begin(), rest.end(), '\n')) + 1;
  size_t shortest = kSample;  // average line length
  for (const size_t at : {size_t{0}, rest.size() / 2, rest.size() - kSample}) {
    const std::string_view sample = rest.substr(at, kSample);
    const size_t lines = static_cast<size_t>(std::count(sample.begin(), sample.end(), '\n'));
    if (lines > 1) shortest = std::min(shortest, kSample / lines);
  }
  return rest.size() / std::max<size_t>(shortest, 1) * 21 / 20 + 16;
}

// Reads the header and every row, with each close's value; dates stay text.
bool read_rows(std::string_view text, const ImportOptions& options, CsvRows* out, base::Error* error) {
  if (std::string reason = not_csv_reason(text); !reason.empty()) return (*error = fault(0, "", std::move(reason)), false);
  if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);  // UTF-8 byte order mark
  Lines lines(text);
  std::string_view line;
  int line_no = 0;
  Header header;
  bool have_header = false;
  while (!have_header && lines.next(&line, &line_no)) {
    if (line.empty()) continue;  // blank lines are not rows
    if (header.sep == 0 && line_no == 1 && (header.sep = named_separator(line)) != 0) continue;
    if (!read_header(line, line_no, options, &header, error)) return false;
    have_header = true;
  }
  if (!have_header) return (*error = fault(0, "", "is empty"), false);

  ImportedCloses& columns = out->columns;
  const size_t expected = rows_expected(lines.rest());
  columns.closes.reserve(expected);
  columns.values.reserve(expected);
  columns.lines.reserve(expected);
  out->date_texts.reserve(expected);
  std::string rewritten;
  std::string why;
  while (lines.next(&line, &line_no)) {
    if (line.empty()) continue;
    std::string_view date_text, close;
    bool blank = true;
    if (!row_fields(line, header, out->owned, &date_text, &close, &blank)) {
      return (*error = fault(line_no, line, "has a quote that is not closed"), false);
    }
    if (blank) continue;
    float value = 0.0f;
    if (header.decimal_comma() || !decimal_value(close, &value)) {  // all but digits and a point
      if (is_missing(close)) {
        ++out->skipped;
        continue;
      }
      const std::string_view raw = close;
      if (header.decimal_comma() || !only_plain_chars(raw)) {
        if (!plain_number(raw, header.decimal_comma(), &rewritten)) {
          return (*error = fault(line_no, raw, "is not a number"), false);
        }
        close = rewritten;
      }
      if (!close_value_of(close, &value, &why)) return (*error = fault(line_no, raw, why), false);
      if (!(value > 0.0f)) return (*error = fault(line_no, raw, "is not above zero (an index closes above zero)"), false);
    } else if (!(value > 0.0f)) {
      return (*error = fault(line_no, close, "is not above zero (an index closes above zero)"), false);
    }
    columns.closes.emplace_back(close);
    columns.values.push_back(value);
    columns.lines.push_back(line_no);
    out->date_texts.push_back(date_text);
  }
  columns.rows_skipped = out->skipped;
  return true;
}

// ---- 7. Dating, sorting and merging ------------------------------------------

// Reads the date of every row in the order chosen into columns->dates; a
// date after `latest` is refused.
bool date_rows(const std::vector<std::string_view>& date_texts, const DayOrderChoice& choice, int latest,
               ImportedCloses* columns, base::Error* error) {
  std::vector<int>& dates = columns->dates;
  dates.resize(date_texts.size());
  IsoDays iso;
  for (size_t i = 0; i < date_texts.size(); ++i) {
    const std::string_view text = date_texts[i];
    const int line = columns->lines[i];
    if (iso.read(text, &dates[i]) && dates[i] <= latest) continue;  // the common case
    if (text.empty()) return (*error = fault(line, "", "has a close but no date"), false);
    int a = 0, b = 0;
    char s = 0;
    const bool numeric = !is_year_first(text) && numeric_day_month(date_part(text), a, b, s);
    if (!parse_calendar_date(text, dates[i], choice.order)) {
      const char* hint = !numeric ? ""
                         : choice.order == DayOrder::day_first
                             ? " (read day first, as the file's other dates show; see --date-format)"
                             : " (read month first; see --date-format)";
      return (*error = fault(line, text, std::string("is not a date") + hint), false);
    }
    if (dates[i] > latest) {
      const std::string date = iso_date(dates[i]);
      const std::string as = date == date_part(text) ? "is" : "is " + date + ",";
      const char* hint = numeric && choice.open ? " (read month first; see --date-format)" : "";
      return (*error = fault(line, text, as + " after today (" + iso_date(latest - 1) + ")" + hint), false);
    }
  }
  return true;
}

// The columns in the order of `order` (indexes into them).
template <class T>
void reorder(std::vector<T>& column, const std::vector<size_t>& order) {
  std::vector<T> out;
  out.reserve(order.size());
  for (size_t i : order) out.push_back(std::move(column[i]));
  column = std::move(out);
}

// What rows that are mostly further apart than kLongestDailyGap look like:
// "weekly closes", "monthly closes", or "closes N days apart".
std::string spacing_words(int typical_gap) {
  if (typical_gap >= 6 && typical_gap <= 8) return "weekly closes";
  if (typical_gap >= 13 && typical_gap <= 16) return "closes two weeks apart";
  if (typical_gap >= 27 && typical_gap <= 32) return "monthly closes";
  if (typical_gap >= 88 && typical_gap <= 93) return "quarterly closes";
  if (typical_gap >= 364 && typical_gap <= 367) return "yearly closes";
  return "closes " + std::to_string(typical_gap) + " days apart";
}

// The dated rows (oldest first, each day once) are daily closes unless most
// of the steps between them are longer than kLongestDailyGap calendar days;
// fewer than two steps say nothing.
bool daily_rows(const ImportedCloses& c, base::Error* error) {
  const size_t n = c.dates.size();
  if (n < 3) return true;
  size_t long_gaps = 0;
  for (size_t i = 1; i < n; ++i) long_gaps += c.dates[i] - c.dates[i - 1] > kLongestDailyGap;
  if (long_gaps * 2 <= n - 1) return true;
  std::vector<int> gaps(n - 1);
  for (size_t i = 1; i < n; ++i) gaps[i - 1] = c.dates[i] - c.dates[i - 1];
  std::nth_element(gaps.begin(), gaps.begin() + static_cast<long>(gaps.size() / 2), gaps.end());
  const int typical = gaps[gaps.size() / 2];
  *error = fault(0, "",
                 "holds " + spacing_words(typical) + ", not daily ones: " + std::to_string(long_gaps) + " of its " +
                     std::to_string(n) + " rows from " + iso_date(c.dates.front()) + " to " +
                     iso_date(c.dates.back()) + " come more than " + std::to_string(kLongestDailyGap) +
                     " days after the row before, most often " + std::to_string(typical) +
                     " days; the forecaster needs daily closes, one a trading day: export or fetch the "
                     "daily series");
  return false;
}

// The dated rows oldest first, a repeated day with the same close kept once,
// all of them; refused when they are not daily closes. `date_texts` are the
// dates as written, in the file's order.
bool merge_rows(ImportedCloses* columns, const std::vector<std::string_view>& date_texts, base::Error* error) {
  ImportedCloses& c = *columns;
  const size_t n = c.dates.size();
  // Sources write oldest first or newest first: sort only what is neither.
  std::vector<size_t> order;  // of a sorted file: row i was row order[i] of the file
  bool reversed = false;
  if (n > 1 && std::adjacent_find(c.dates.begin(), c.dates.end(), std::less_equal<int>()) == c.dates.end()) {
    reversed = true;  // newest first, each date once
    std::reverse(c.closes.begin(), c.closes.end());
    std::reverse(c.dates.begin(), c.dates.end());
    std::reverse(c.lines.begin(), c.lines.end());
    std::reverse(c.values.begin(), c.values.end());
  } else if (!std::is_sorted(c.dates.begin(), c.dates.end())) {
    order.resize(n);
    for (size_t i = 0; i < n; ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(), [&c](size_t a, size_t b) { return c.dates[a] < c.dates[b]; });
    reorder(c.closes, order);
    reorder(c.dates, order);
    reorder(c.lines, order);
    reorder(c.values, order);
  }
  const auto written = [&](size_t i) { return date_texts[reversed ? n - 1 - i : order.empty() ? i : order[i]]; };
  size_t kept = 0;
  for (size_t i = 0; i < n; ++i) {
    if (kept > 0 && c.dates[kept - 1] == c.dates[i]) {
      if (c.values[kept - 1] == c.values[i]) {
        ++c.duplicates;
        continue;
      }
      return (*error = fault(c.lines[i], written(i),
                             "closes at " + shown_close(c.closes[i], c.values[i]) + " here but at " +
                                 shown_close(c.closes[kept - 1], c.values[kept - 1]) + " on line " +
                                 std::to_string(c.lines[kept - 1])),
              false);
    }
    if (kept != i) {
      c.closes[kept] = std::move(c.closes[i]);
      c.dates[kept] = c.dates[i];
      c.lines[kept] = c.lines[i];
      c.values[kept] = c.values[i];
    }
    ++kept;
  }
  if (kept == 0) {
    const int skipped = c.rows_skipped;
    return (*error = fault(0, "", "holds no close (" + std::to_string(skipped) + (skipped == 1 ? " row" : " rows") +
                                      " without a value)"),
            false);
  }
  c.closes.resize(kept);
  c.dates.resize(kept);
  c.lines.resize(kept);
  c.values.resize(kept);
  return daily_rows(c, error);
}

// Dates the rows (`columns`, with `date_texts` beside them) in the order
// chosen and merges them.
bool finish(ImportedCloses columns, const std::vector<std::string_view>& date_texts, const DayOrderChoice& choice,
            int latest, ImportedCloses* closes, base::Error* error) {
  columns.day_order = choice.order;
  columns.day_order_open = choice.open;
  if (!date_rows(date_texts, choice, latest, &columns, error) || !merge_rows(&columns, date_texts, error)) return false;
  *closes = std::move(columns);
  return true;
}

// The last day a file may name: today and one day of grace for time zones.
int latest_day(const ImportOptions& options) { return options.today.value_or(local_today()) + 1; }

}  // namespace

float close_value(std::string_view text) {
  float value = 0.0f;
  std::string ignored;
  close_value_of(text, &value, &ignored);
  return value;
}

int local_today() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return days_from_civil(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
}

bool parse_calendar_date(std::string_view text, int& day_number, DayOrder order) {
  if (iso_day(text, &day_number)) return true;  // the common YYYY-MM-DD
  const std::string_view d = date_part(text);
  int y = 0, m = 0, day = 0;
  if (d.empty()) return false;
  if (std::isalpha(static_cast<unsigned char>(d.front()))) {
    // "Mar 15, 2024" or "March 15 2024"
    const size_t blank = d.find(' ');
    if (blank == std::string_view::npos) return false;
    m = month_of_name(d.substr(0, blank));
    std::string_view rest = trim(d.substr(blank + 1));
    const size_t end_day = rest.find_first_of(", ");
    if (m == 0 || end_day == std::string_view::npos || !number(rest.substr(0, end_day), 1, 2, day)) return false;
    rest.remove_prefix(end_day);
    if (!rest.empty() && rest.front() == ',') rest.remove_prefix(1);
    if (!number(trim(rest), 4, 4, y)) return false;
  } else if (d.size() >= 8 && d.find_first_of("-/.") == 4 && (d[4] == '-' || d[4] == '/')) {
    // YYYY-M-D or YYYY/M/D
    const size_t b = d.find(d[4], 5);
    if (b == std::string_view::npos || !number(d.substr(0, 4), 4, 4, y) || !number(d.substr(5, b - 5), 1, 2, m) ||
        !number(d.substr(b + 1), 1, 2, day))
      return false;
  } else {
    int a = 0, b = 0;
    char sep = 0;
    if (!numeric_day_month(d, a, b, sep)) return false;
    number(d.substr(d.rfind(sep) + 1), 4, 4, y);
    const bool day_first = order == DayOrder::day_first || (order == DayOrder::automatic && sep == '.');
    m = day_first ? b : a;
    day = day_first ? a : b;
  }
  if (!is_calendar_date(y, m, day)) return false;
  day_number = days_from_civil(y, m, day);
  return true;
}

bool is_close_number(std::string_view s) {
  // One token of printable bytes that the history reader itself takes as a value.
  if (s.empty()) return false;
  for (char c : s) {
    if (static_cast<unsigned char>(c) <= ' ') return false;
  }
  DosNumberReader reader(s, "");
  float value = 0.0f;
  base::Error error;
  return reader.read_float(&value, &error) == DosNumberReader::Status::value;
}

bool parse_price_csv(std::string_view text, const ImportOptions& options, ImportedCloses* closes, base::Error* error) {
  CsvRows csv;
  if (!read_rows(text, options, &csv, error)) return false;
  const DayOrderChoice choice = settle_day_order(csv.date_texts, options.day_order);
  return finish(std::move(csv.columns), csv.date_texts, choice, latest_day(options), closes, error);
}

// ---- 8. History texts --------------------------------------------------------

void fill_days(const std::vector<float>& values, DayArrays& days) {
  days.p.assign(std::max<size_t>(values.size(), kDays), 0.0f);
  std::copy(values.begin(), values.end(), days.p.begin());
  days.pred.resize(days.p.size(), 0.0f);
  days.nod = values.empty() ? 0 : static_cast<int>(values.size()) - 1;
}

std::string format_history(const std::vector<std::string>& closes) {
  size_t size = 0;
  for (const std::string& close : closes) size += close.size() + 2;
  std::string out(size, '\n');
  char* at = out.data();
  for (const std::string& close : closes) {
    std::memcpy(at, close.data(), close.size());
    at += close.size();
    *at = '\r';
    at += 2;
  }
  return out;
}

std::vector<std::string> close_texts(std::string_view history_content) {
  std::vector<std::string> texts;
  DosNumberReader reader(history_content, "");
  float value = 0.0f;
  base::Error ignored;
  while (reader.read_float(&value, &ignored) == DosNumberReader::Status::value) {
    texts.emplace_back(reader.last_text());
  }
  return texts;
}

// ---- 9. Both readings ---------------------------------------------------------

std::string PriceReadings::written_date(int line) const {
  const auto at = std::find(lines.begin(), lines.end(), line);
  return at == lines.end() ? std::string() : date_texts[static_cast<size_t>(at - lines.begin())];
}

bool read_price_readings(std::string_view text, const ImportOptions& options, PriceReadings* out,
                         base::Error* error) {
  CsvRows csv;
  if (!read_rows(text, options, &csv, error)) return false;
  const DayOrderChoice settled = settle_day_order(csv.date_texts, options.day_order);
  const int latest = latest_day(options);
  out->readings.clear();
  if (!settled.open) {
    PriceReading& only = out->readings.emplace_back();
    only.order = settled.order;
    if (!finish(std::move(csv.columns), csv.date_texts, settled, latest, &only.closes, error)) return false;
    only.ok = true;
    return true;
  }
  out->lines = csv.columns.lines;
  out->date_texts.assign(csv.date_texts.begin(), csv.date_texts.end());
  for (DayOrder order : {DayOrder::month_first, DayOrder::day_first}) {
    PriceReading& r = out->readings.emplace_back();
    r.order = order;
    r.ok = finish(csv.columns, csv.date_texts, {order, true}, latest, &r.closes, &r.error);
  }
  return true;
}

std::string shown_close(std::string_view text, float value) {
  if (text.size() <= 24) return std::string(text);
  char buf[64];
  const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value);
  return ec == std::errc() ? std::string(buf, end) : std::string("?");
}

}  // namespace engine
