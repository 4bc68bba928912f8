// The price-file importer: splits lines and fields, finds the date and close
// columns in the header, reads each row, then sorts by date. Nothing is
// returned but an error once anything is wrong, so the caller writes nothing.
#include "engine/import.h"

#include <algorithm>
#include <cctype>
#include <map>

#include "engine/dos_text.h"
#include "engine/state.h"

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

// Splits one line into fields; a field may be wrapped in double quotes, with
// "" standing for one quote inside. False on a quote that is never closed.
bool split_fields(std::string_view line, std::vector<std::string>& fields) {
  fields.clear();
  size_t i = 0;
  while (true) {
    std::string field;
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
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
      while (i < line.size() && line[i] != ',') ++i;  // blanks after the closing quote
    } else {
      size_t start = i;
      while (i < line.size() && line[i] != ',') ++i;
      field = std::string(trim(line.substr(start, i - start)));
    }
    fields.push_back(std::move(field));
    if (i >= line.size()) return true;
    ++i;  // the comma
  }
}

bool parse_uint(std::string_view s, int min_digits, int max_digits, int& value) {
  if (s.size() < static_cast<size_t>(min_digits) || s.size() > static_cast<size_t>(max_digits)) return false;
  value = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
  }
  return true;
}

// Days since 1970-01-01 of a proleptic Gregorian date (Howard Hinnant's method).
int days_from_civil(int y, int m, int d) {
  y -= m <= 2;
  const int era = (y >= 0 ? y : y - 399) / 400;
  const int yoe = y - era * 400;
  const int doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

bool is_leap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

int find_column(const std::vector<std::string>& header, std::string_view name) {
  const std::string wanted = lower(trim(name));
  for (size_t i = 0; i < header.size(); ++i) {
    if (lower(trim(header[i])) == wanted) return static_cast<int>(i);
  }
  return -1;
}

bool fail(Error* error, int line, std::string what) {
  *error = Error{{}, line, {}, std::move(what)};
  return false;
}

}  // namespace

bool parse_calendar_date(std::string_view text, int& day_number) {
  text = trim(text);
  int y = 0, m = 0, d = 0;
  if (text.find('-') != std::string_view::npos) {
    const size_t a = text.find('-');
    const size_t b = text.find('-', a + 1);
    if (b == std::string_view::npos) return false;
    if (!parse_uint(text.substr(0, a), 4, 4, y) || !parse_uint(text.substr(a + 1, b - a - 1), 1, 2, m) ||
        !parse_uint(text.substr(b + 1), 1, 2, d))
      return false;
  } else if (text.find('/') != std::string_view::npos) {
    const size_t a = text.find('/');
    const size_t b = text.find('/', a + 1);
    if (b == std::string_view::npos) return false;
    if (!parse_uint(text.substr(0, a), 1, 2, m) || !parse_uint(text.substr(a + 1, b - a - 1), 1, 2, d) ||
        !parse_uint(text.substr(b + 1), 4, 4, y))
      return false;
  } else {
    return false;
  }
  static const int kMonthDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (m < 1 || m > 12 || d < 1) return false;
  const int last = kMonthDays[m - 1] + (m == 2 && is_leap(y) ? 1 : 0);
  if (d > last) return false;
  day_number = days_from_civil(y, m, d);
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

bool parse_price_csv(std::string_view text, const ImportOptions& options, ImportedCloses* closes,
                     Error* error) {
  if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);  // UTF-8 byte order mark

  struct Row {
    int date;
    std::string close;
  };
  std::vector<Row> rows;
  std::map<int, int> line_of_date;
  std::vector<std::string> fields;
  int date_col = -1, close_col = -1;
  bool have_header = false;
  int skipped = 0;

  int line_no = 0;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view line = trim(text.substr(pos, end - pos));
    pos = end + 1;
    ++line_no;
    if (line.empty()) continue;  // blank lines are not rows
    if (!split_fields(line, fields)) return fail(error, line_no, "a quote is not closed");

    if (!have_header) {
      have_header = true;
      date_col = find_column(fields, "Date");
      if (date_col < 0) return fail(error, line_no, "the header has no \"Date\" column");
      close_col = find_column(fields, options.column);
      if (close_col < 0) {
        const std::string wanted = lower(trim(options.column));
        if (wanted == "adj close") close_col = find_column(fields, "Adjusted Close");
        if (wanted == "adjusted close") close_col = find_column(fields, "Adj Close");
      }
      if (close_col < 0) {
        return fail(error, line_no, "the header has no " + quote_text(options.column) + " column");
      }
      continue;
    }

    const std::string date_text = date_col < static_cast<int>(fields.size()) ? fields[date_col] : "";
    int date = 0;
    if (!parse_calendar_date(date_text, date)) {
      return fail(error, line_no, "cannot read the date " + quote_text(date_text));
    }
    auto [it, fresh] = line_of_date.emplace(date, line_no);
    if (!fresh) {
      return fail(error, line_no, "the date " + date_text + " is already on line " + std::to_string(it->second));
    }
    const std::string close = close_col < static_cast<int>(fields.size()) ? fields[close_col] : "";
    if (!is_close_number(close)) {
      ++skipped;
      continue;
    }
    if (static_cast<int>(rows.size()) == kDays) {
      return fail(error, line_no, "more than " + std::to_string(kDays) + " closes");
    }
    rows.push_back({date, close});
  }
  if (!have_header) return fail(error, 0, "the file is empty");

  std::sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) { return a.date < b.date; });
  ImportedCloses result;
  result.rows_skipped = skipped;
  for (Row& row : rows) {
    result.closes.push_back(std::move(row.close));
    result.dates.push_back(row.date);
  }
  *closes = std::move(result);
  return true;
}

std::string format_history(const std::vector<std::string>& closes) {
  std::string out;
  for (const std::string& close : closes) {
    out += close;
    out += "\r\n";
  }
  return out;
}

}  // namespace engine
