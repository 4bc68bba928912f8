// The price-file importer: splits lines and fields, finds the date and close
// columns in the header, reads each row's close, then settles the order of
// day and month over the whole file, reads the dates, sorts and merges
// repeated days. Nothing is returned but an error once anything is wrong, so
// the caller writes nothing.
#include "engine/import.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <deque>

#include "engine/dates.h"
#include "engine/dos_text.h"

namespace engine {
namespace {

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

bool equals_nocase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  }
  return true;
}

// Splits one line into fields at `sep`; a field may be wrapped in double
// quotes, with "" standing for one quote inside. False on a quote that is
// never closed.
bool split_fields(std::string_view line, char sep, std::vector<std::string>& fields) {
  fields.clear();
  size_t i = 0;
  while (true) {
    std::string field;
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t') && line[i] != sep) ++i;
    if (i < line.size() && line[i] == '"') {
      ++i;
      bool closed = false;
      while (i < line.size()) {
        if (line[i] == '"') {
          if (i + 1 < line.size() && line[i + 1] == '"') {
            field += '"';
            i += 2;
            continue;
          }
          ++i;
          closed = true;
          break;
        }
        field += line[i++];
      }
      if (!closed) return false;
      while (i < line.size() && line[i] != sep) ++i;  // blanks after the closing quote
      field = std::string(trim(field));
    } else {
      const size_t start = i;
      while (i < line.size() && line[i] != sep) ++i;
      field = std::string(trim(line.substr(start, i - start)));
    }
    fields.push_back(std::move(field));
    if (i >= line.size()) return true;
    ++i;  // the separator
  }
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

bool is_missing(std::string_view s) {
  if (!s.empty() && s.front() >= '0' && s.front() <= '9') return false;  // the common case, a number
  for (const char* marker : {"", "null", ".", "n/a", "-", "--", "nan"}) {
    if (equals_nocase(s, marker)) return true;
  }
  return false;
}

// The close as a plain number text: `$` and `%` dropped, thousands separators
// (`,`, or `.` with decimal commas) dropped where they separate groups of three
// digits, a decimal comma made a point. Empty when the text is not a number
// written that way.
std::string plain_number(std::string_view s, bool decimal_comma) {
  const char thousands = decimal_comma ? '.' : ',';
  const char decimal = decimal_comma ? ',' : '.';
  std::string out;
  out.reserve(s.size());
  size_t i = 0;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) out += s[i++];
  if (i < s.size() && s[i] == '$') ++i;
  int group = -1;  // digits since the last thousands separator; -1 before any
  bool in_integer = true;
  for (; i < s.size(); ++i) {
    const char c = s[i];
    if (in_integer && c == thousands) {
      if (out.empty() || !std::isdigit(static_cast<unsigned char>(out.back())) || (group != -1 && group != 3)) return {};
      if (group == -1) {
        size_t lead = 0;
        while (lead < out.size() && std::isdigit(static_cast<unsigned char>(out[out.size() - 1 - lead]))) ++lead;
        if (lead > 3) return {};
      }
      group = 0;
      continue;
    }
    if (in_integer && std::isdigit(static_cast<unsigned char>(c))) {
      if (group != -1) ++group;
      out += c;
      continue;
    }
    if (in_integer && group != -1 && group != 3) return {};
    in_integer = false;
    if (c == decimal) {
      out += '.';
    } else if (c == '%' && i + 1 == s.size()) {
      break;
    } else {
      out += c;
    }
  }
  if (in_integer && group != -1 && group != 3) return {};
  return out;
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

bool number(std::string_view s, size_t min_digits, size_t max_digits, int& value) {
  if (s.size() < min_digits || s.size() > max_digits) return false;
  value = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
  }
  return true;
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

// Sets *error and returns false.
struct Failer {
  Error* error;
  bool operator()(int line, std::string_view text, std::string what) const {
    *error = Error{"", line, std::string(text), std::move(what)};
    return false;
  }
};

// The shortest text that reads back as the same float (bounded, unlike the
// file's own text).
std::string value_text(float value) {
  char buf[64];
  const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value);
  return ec == std::errc() ? std::string(buf, end) : std::string("?");
}

// A close for a message: as written when that is short, else its value.
std::string shown(const std::string& text, float value) {
  return text.size() <= 24 ? text : value_text(value);
}

long long cents(float value) { return std::llround(static_cast<double>(value) * 100.0); }

float close_value(std::string_view text) {
  DosNumberReader reader(text, "");
  float value = 0.0f;
  Error ignored;
  reader.read_float(&value, &ignored);
  return value;
}

// The history reader's value of a close, quickly for the plain "123.45" that
// nearly every row holds, through the reader itself for anything else.
// False when the reader would not take it.
bool close_number(std::string_view s, float* value) {
  size_t i = s.size() > 0 && s[0] == '-' ? 1 : 0;
  int digits = 0, points = 0;
  for (size_t k = i; k < s.size(); ++k) {
    if (s[k] >= '0' && s[k] <= '9') {
      ++digits;
    } else if (s[k] == '.') {
      ++points;
    } else {
      digits = -1;
      break;
    }
  }
  if (digits > 0 && points <= 1 && s.size() < 24) {
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), *value);
    if (ec == std::errc() && end == s.data() + s.size() && std::isfinite(*value)) return true;
  }
  if (!is_close_number(s)) return false;
  *value = close_value(s);
  return true;
}

// True when the text holds only digits, points and minus signs, so that it
// needs no rewriting.
bool only_plain_chars(std::string_view s) {
  for (char c : s) {
    if (!((c >= '0' && c <= '9') || c == '.' || c == '-')) return false;
  }
  return true;
}

// Fields `a` and `b` of a line without quotes (trimmed; empty when the line
// has fewer fields); true when every field of the line is empty.
bool two_fields(std::string_view line, char sep, int a, int b, std::string_view& field_a, std::string_view& field_b) {
  field_a = field_b = {};
  bool all_empty = true;
  int index = 0;
  size_t start = 0;
  while (true) {
    const void* hit = std::memchr(line.data() + start, sep, line.size() - start);
    const size_t end = hit ? static_cast<size_t>(static_cast<const char*>(hit) - line.data()) : line.size();
    const std::string_view field = trim(line.substr(start, end - start));
    if (!field.empty()) all_empty = false;
    if (index == a) field_a = field;
    if (index == b) field_b = field;
    if (!hit) return all_empty;
    start = end + 1;
    ++index;
  }
}

}  // namespace

bool parse_calendar_date(std::string_view text, int& day_number, DayOrder order) {
  if (text.size() == 10 && text[4] == '-' && text[7] == '-') {  // the common YYYY-MM-DD
    int y = 0, m = 0, day = 0;
    if (number(text.substr(0, 4), 4, 4, y) && number(text.substr(5, 2), 2, 2, m) &&
        number(text.substr(8, 2), 2, 2, day)) {
      if (!is_calendar_date(y, m, day)) return false;
      day_number = days_from_civil(y, m, day);
      return true;
    }
  }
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
  } else if (d.size() >= 8 && d.find_first_of("-/.") == 4 && d[4] == '-') {
    const size_t b = d.find('-', 5);
    if (b == std::string_view::npos || !number(d.substr(0, 4), 4, 4, y) || !number(d.substr(5, b - 5), 1, 2, m) ||
        !number(d.substr(b + 1), 1, 2, day))
      return false;
  } else if (d.size() >= 8 && d.find_first_of("-/.") == 4 && d[4] == '/') {
    const size_t b = d.find('/', 5);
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
  Error error;
  return reader.read_float(&value, &error) == DosNumberReader::Status::value;
}

bool parse_price_csv(std::string_view text, const ImportOptions& options, ImportedCloses* closes, Error* error) {
  const Failer fail{error};
  if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);  // UTF-8 byte order mark

  // Texts point into `text`, or into `owned` where a field had to be
  // unquoted or a number rewritten.
  struct Row {
    int line;
    std::string_view date_text;
    std::string_view close;
    float value = 0.0f;
    int date = 0;
  };
  std::deque<std::string> owned;
  const auto keep = [&owned](std::string s) { return std::string_view(owned.emplace_back(std::move(s))); };
  std::vector<Row> rows;
  std::vector<std::string> fields;
  int date_col = -1, close_col = -1;
  bool have_header = false;
  char sep = ',';
  int skipped = 0;

  // Lines end in LF (CR LF is trimmed), or in CR alone in a file without LF.
  const char eol = text.find('\n') != std::string_view::npos ? '\n' : '\r';
  int line_no = 0;
  size_t pos = 0;
  int need = 0;  // the last field a row needs
  while (pos < text.size()) {
    if (have_header) {
      // The common row: both fields there, no quote before them. Walk only
      // up to the last field needed, then jump to the line's end.
      const char* const e = text.data() + text.size();
      const char* q = text.data() + pos;
      const char* field_start = q;
      std::string_view date_text, raw_close;
      int index = 0;
      bool plain = false;
      for (; q < e; ++q) {
        const char c = *q;
        if (c == '"') break;
        if (c != sep && c != eol) continue;
        const std::string_view field = trim(std::string_view(field_start, static_cast<size_t>(q - field_start)));
        if (index == date_col) date_text = field;
        if (index == close_col) raw_close = field;
        if (index == need) {
          plain = true;
          break;
        }
        if (c == eol) break;
        ++index;
        field_start = q + 1;
      }
      if (!plain && q == e && index == need) {  // the last line, without a line end
        const std::string_view field = trim(std::string_view(field_start, static_cast<size_t>(q - field_start)));
        if (index == date_col) date_text = field;
        if (index == close_col) raw_close = field;
        plain = true;
      }
      if (plain && !date_text.empty() && !raw_close.empty() && !is_missing(raw_close)) {
        const void* hit = q < e ? std::memchr(q, eol, static_cast<size_t>(e - q)) : nullptr;
        pos = hit ? static_cast<size_t>(static_cast<const char*>(hit) - text.data()) + 1 : text.size();
        ++line_no;
        std::string_view close = raw_close;
        if (sep == ';' || !only_plain_chars(close)) {
          close = keep(plain_number(raw_close, sep == ';'));
        }
        float value = 0.0f;
        if (!close_number(close, &value)) return fail(line_no, raw_close, "is not a number");
        rows.push_back({line_no, date_text, close, value, 0});
        continue;
      }
    }
    const void* hit = std::memchr(text.data() + pos, eol, text.size() - pos);
    const size_t end = hit ? static_cast<size_t>(static_cast<const char*>(hit) - text.data()) : text.size();
    const std::string_view line = trim(text.substr(pos, end - pos));
    pos = end + 1;
    ++line_no;
    if (line.empty()) continue;  // blank lines are not rows

    if (!have_header) {
      have_header = true;
      sep = separator_of(line);
      if (!split_fields(line, sep, fields)) return fail(line_no, line, "has a quote that is not closed");
      for (const char* name : {"date", "observation_date", "timestamp"}) {
        for (size_t i = 0; i < fields.size() && date_col < 0; ++i) {
          if (equals_nocase(fields[i], name)) date_col = static_cast<int>(i);
        }
      }
      for (size_t i = 0; i < fields.size() && date_col < 0; ++i) {
        if (lower(fields[i]).find("date") != std::string::npos) date_col = static_cast<int>(i);
      }
      if (date_col < 0 && fields.size() == 2) date_col = 0;
      if (date_col < 0) return fail(line_no, line, "names no date column (Date, observation_date)");

      const auto find = [&](std::string_view name) {
        for (size_t i = 0; i < fields.size(); ++i) {
          if (static_cast<int>(i) != date_col && equals_nocase(fields[i], name)) return static_cast<int>(i);
        }
        return -1;
      };
      if (!options.column.empty()) {
        const std::string wanted(trim(options.column));
        close_col = find(wanted);
        if (close_col < 0 && equals_nocase(wanted, "adj close")) close_col = find("Adjusted Close");
        if (close_col < 0 && equals_nocase(wanted, "adjusted close")) close_col = find("Adj Close");
        if (close_col < 0) return fail(line_no, line, "has no " + quote_text(wanted) + " column");
      } else {
        for (const char* name : {"Close", "Close/Last", "Price"}) {
          if (close_col < 0) close_col = find(name);
        }
        if (close_col < 0 && fields.size() == 2) close_col = 1 - date_col;
        if (close_col < 0) return fail(line_no, line, "names no close column (Close, Close/Last, Price); name it with --column");
      }
      need = std::max(date_col, close_col);
      continue;
    }

    std::string_view date_text, raw_close;
    if (std::memchr(line.data(), '"', line.size()) == nullptr) {
      if (two_fields(line, sep, date_col, close_col, date_text, raw_close)) continue;
    } else {
      if (!split_fields(line, sep, fields)) return fail(line_no, line, "has a quote that is not closed");
      if (std::all_of(fields.begin(), fields.end(), [](const std::string& f) { return f.empty(); })) continue;
      if (date_col < static_cast<int>(fields.size())) date_text = keep(fields[date_col]);
      if (close_col < static_cast<int>(fields.size())) raw_close = keep(fields[close_col]);
    }
    if (is_missing(raw_close)) {
      ++skipped;
      continue;
    }
    std::string_view close = raw_close;
    if (!only_plain_chars(close) || sep == ';') {
      close = keep(plain_number(raw_close, sep == ';'));
    }
    float value = 0.0f;
    if (!close_number(close, &value)) return fail(line_no, raw_close, "is not a number");
    rows.push_back({line_no, date_text, close, value, 0});
  }
  if (!have_header) return fail(0, "", "is empty");

  // The order of day and month, settled over the whole file.
  DayOrder order = options.day_order;
  if (order == DayOrder::automatic) {
    order = DayOrder::month_first;
    bool dotted = false;
    for (const Row& row : rows) {
      int a = 0, b = 0;
      char s = 0;
      if (row.date_text.size() > 4 && (row.date_text[4] == '-' || row.date_text[4] == '/')) continue;  // year first
      if (!numeric_day_month(date_part(row.date_text), a, b, s)) continue;
      if (a > 12) order = DayOrder::day_first;
      if (s == '.') dotted = true;
    }
    if (dotted) order = DayOrder::day_first;
  }
  for (Row& row : rows) {
    if (row.date_text.empty()) return fail(row.line, "", "has a close but no date");
    if (!parse_calendar_date(row.date_text, row.date, order)) {
      const char* hint = "";
      int a = 0, b = 0;
      char s = 0;
      if (numeric_day_month(date_part(row.date_text), a, b, s)) {
        hint = order == DayOrder::day_first ? " (read day first, as the file's other dates show; see --date-format)"
                                            : " (read month first; see --date-format)";
      }
      return fail(row.line, row.date_text, std::string("is not a date") + hint);
    }
  }

  // Sources write oldest first or newest first: sort only what is neither.
  const auto older = [](const Row& a, const Row& b) { return a.date < b.date; };
  if (std::adjacent_find(rows.begin(), rows.end(), [](const Row& a, const Row& b) { return a.date <= b.date; }) ==
      rows.end()) {
    std::reverse(rows.begin(), rows.end());  // newest first, each date once
  } else if (!std::is_sorted(rows.begin(), rows.end(), older)) {
    std::stable_sort(rows.begin(), rows.end(), older);
  }
  ImportedCloses out;
  out.rows_skipped = skipped;
  out.closes.reserve(rows.size());
  out.dates.reserve(rows.size());
  out.lines.reserve(rows.size());
  for (size_t i = 0; i < rows.size(); ++i) {
    Row& row = rows[i];
    if (!out.dates.empty() && out.dates.back() == row.date) {
      if (rows[i - 1].value == row.value || close_value(out.closes.back()) == row.value) {
        ++out.duplicates;
        continue;
      }
      return fail(row.line, row.date_text,
                  "closes at " + shown(std::string(row.close), row.value) + " here but at " +
                      shown(out.closes.back(), close_value(out.closes.back())) + " on line " +
                      std::to_string(out.lines.back()));
    }
    out.closes.emplace_back(row.close);
    out.dates.push_back(row.date);
    out.lines.push_back(row.line);
    out.values.push_back(row.value);
  }
  if (out.closes.empty()) {
    return fail(0, "", "holds no close (" + std::to_string(skipped) + (skipped == 1 ? " row" : " rows") +
                           " without a value)");
  }
  if (out.closes.size() > static_cast<size_t>(kDays)) {
    const size_t drop = out.closes.size() - kDays;
    out.dropped_oldest = static_cast<int>(drop);
    out.closes.erase(out.closes.begin(), out.closes.begin() + static_cast<long>(drop));
    out.dates.erase(out.dates.begin(), out.dates.begin() + static_cast<long>(drop));
    out.lines.erase(out.lines.begin(), out.lines.begin() + static_cast<long>(drop));
    out.values.erase(out.values.begin(), out.values.begin() + static_cast<long>(drop));
  }
  *closes = std::move(out);
  return true;
}

void fill_days(const std::vector<float>& values, DayArrays& days) {
  days.p.fill(0.0f);
  std::copy(values.begin(), values.end(), days.p.begin());
  days.nod = static_cast<int16_t>(values.empty() ? 0 : values.size() - 1);
}

std::string format_history(const std::vector<std::string>& closes) {
  std::string out;
  size_t size = 0;
  for (const std::string& close : closes) size += close.size() + 2;
  out.reserve(size);
  for (const std::string& close : closes) {
    out += close;
    out += "\r\n";
  }
  return out;
}

std::vector<std::string> close_texts(std::string_view history_content) {
  std::vector<std::string> texts;
  DosNumberReader reader(history_content, "");
  float value = 0.0f;
  Error ignored;
  while (reader.read_float(&value, &ignored) == DosNumberReader::Status::value) {
    texts.emplace_back(reader.last_text());
  }
  return texts;
}

bool append_closes(const std::vector<std::string>& texts, const DayArrays& days, const std::vector<int>& dates,
                   const ImportedCloses& imported, const std::string& history_name, AppendedHistory* out,
                   Error* error) {
  AppendedHistory result;
  result.closes = texts;
  result.dates = dates;
  result.values.assign(days.p.begin(), days.p.begin() + static_cast<long>(texts.size()));
  const auto refuse = [&](size_t i, std::string what) {
    *error = Error{"", imported.lines[i], iso_date(imported.dates[i]), std::move(what)};
    return false;
  };
  const int first = dates.empty() ? 0 : dates.front();
  const int last = dates.empty() ? 0 : dates.back();
  for (size_t i = 0; i < imported.closes.size(); ++i) {
    const int date = imported.dates[i];
    if (!dates.empty() && date < first) continue;  // before the history began
    if (!dates.empty() && date <= last) {
      const auto at = std::lower_bound(dates.begin(), dates.end(), date);
      if (at == dates.end() || *at != date) {
        return refuse(i, "is not a day of " + history_name + ", which runs from " + iso_date(first) + " to " +
                             iso_date(last) + " without it");
      }
      const size_t day = static_cast<size_t>(at - dates.begin());
      const float held = days.p[day];
      const float given = close_value(imported.closes[i]);
      if (cents(held) != cents(given)) {
        return refuse(i, "closes at " + shown(imported.closes[i], given) + " here but at " +
                             shown(day < texts.size() ? texts[day] : std::string(), held) + " in " +
                             history_name);
      }
      ++result.agreed;
      continue;
    }
    result.closes.push_back(imported.closes[i]);
    result.dates.push_back(date);
    result.values.push_back(i < imported.values.size() ? imported.values[i] : close_value(imported.closes[i]));
    ++result.added;
  }
  if (result.closes.size() > static_cast<size_t>(kDays)) {
    const size_t drop = result.closes.size() - kDays;
    result.dropped_oldest = static_cast<int>(drop);
    result.closes.erase(result.closes.begin(), result.closes.begin() + static_cast<long>(drop));
    result.dates.erase(result.dates.begin(), result.dates.begin() + static_cast<long>(drop));
    result.values.erase(result.values.begin(), result.values.begin() + static_cast<long>(drop));
  }
  *out = std::move(result);
  return true;
}

}  // namespace engine
