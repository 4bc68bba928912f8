// The dates file: writing it for a set of closes, and reading it back only
// when it still belongs to the closes beside it.
#include "engine/dates.h"

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "engine/dos_text.h"

namespace engine {
namespace {

bool digits(std::string_view s, int& value) {
  value = 0;
  if (s.empty()) return false;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
  }
  return true;
}

HistoryDates not_used(base::Error reason) {
  HistoryDates result;
  result.present = true;
  result.reason = std::move(reason);
  return result;
}

HistoryDates not_used(const std::string& file, int line, std::string_view text, std::string what) {
  return not_used(base::Error{file, line, std::string(text), std::move(what)});
}

// The check of the first `count` closes.
std::string check_of(const float* closes, int count) {
  // 64-bit FNV-1a over the little-endian bytes of each close's float bits.
  uint64_t h = 14695981039346656037ull;
  for (int d = 0; d < count; ++d) {
    uint32_t bits = 0;
    std::memcpy(&bits, &closes[d], sizeof bits);
    for (int b = 0; b < 4; ++b) {
      h ^= (bits >> (8 * b)) & 0xFF;
      h *= 1099511628211ull;
    }
  }
  char buf[24];
  std::snprintf(buf, sizeof buf, "%016" PRIx64, h);
  return buf;
}


}  // namespace

std::string dates_path_for(std::string_view history_path) {
  std::string path(history_path);
  if (path.size() > 4 && path.compare(path.size() - 4, 4, ".dat") == 0) path.resize(path.size() - 4);
  return path + ".dates";
}

namespace {

struct CivilDate {
  int year, month, day;
};

// Howard Hinnant's civil_from_days.
CivilDate civil_from_days(int z) {
  z += 719468;
  const int era = (z >= 0 ? z : z - 146096) / 146097;
  const int doe = z - era * 146097;
  const int yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int mp = (5 * doy + 2) / 153;
  const int d = doy - (153 * mp + 2) / 5 + 1;
  const int m = mp < 10 ? mp + 3 : mp - 9;
  return {yoe + era * 400 + (m <= 2), m, d};
}

// Writes "YYYY-MM-DD" at out[0..9]; false (nothing written) outside years 0 to 9999.
bool put_iso_date(const CivilDate& c, char* out) {
  if (c.year < 0 || c.year > 9999) return false;
  out[0] = static_cast<char>('0' + c.year / 1000);
  out[1] = static_cast<char>('0' + c.year / 100 % 10);
  out[2] = static_cast<char>('0' + c.year / 10 % 10);
  out[3] = static_cast<char>('0' + c.year % 10);
  out[4] = '-';
  out[5] = static_cast<char>('0' + c.month / 10);
  out[6] = static_cast<char>('0' + c.month % 10);
  out[7] = '-';
  out[8] = static_cast<char>('0' + c.day / 10);
  out[9] = static_cast<char>('0' + c.day % 10);
  return true;
}

}  // namespace

std::string iso_date(int day_number) {
  std::string out(10, '0');
  const CivilDate c = civil_from_days(day_number);
  if (put_iso_date(c, out.data())) return out;
  char buf[40];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", c.year, c.month, c.day);
  return buf;
}

std::string date_of_day(const std::vector<int>& dates, int day) {
  if (day < 0 || static_cast<size_t>(day) >= dates.size()) return "";
  return iso_date(dates[static_cast<size_t>(day)]);
}

bool parse_iso_date(std::string_view t, int& day_number) {
  int y = 0, m = 0, d = 0;
  if (t.size() != 10 || t[4] != '-' || t[7] != '-') return false;
  if (!digits(t.substr(0, 4), y) || !digits(t.substr(5, 2), m) || !digits(t.substr(8, 2), d)) return false;
  if (!is_calendar_date(y, m, d)) return false;
  day_number = days_from_civil(y, m, d);
  return true;
}

std::string closes_check(const DayArrays& days) { return check_of(days.p.data(), days.nod + 1); }

static std::string record_line(int count, std::string_view last_close, const std::string& check) {
  return "# " + std::to_string(count) + " closes, last close " + std::string(last_close) + ", check " + check;
}

std::string format_dates(const std::vector<int>& dates, const DayArrays& days, std::string_view last_close_text) {
  // Ten bytes of date and CR LF a line, written in place. The calendar is
  // worked out once a month: a later day of the same month is the month's
  // "YYYY-MM-" and the day's two digits.
  std::string out;
  out.reserve(dates.size() * 12 + 100);
  out.resize(dates.size() * 12, '\n');
  int month_first = 0, month_end = 0;  // the days of the month written last: [month_first, month_end)
  for (size_t i = 0; i < dates.size(); ++i) {
    char* at = out.data() + i * 12;
    const int day = dates[i];
    if (day >= month_first && day < month_end) {
      std::memcpy(at, out.data() + (i - 1) * 12, 8);
      const int d = day - month_first + 1;
      at[8] = static_cast<char>('0' + d / 10);
      at[9] = static_cast<char>('0' + d % 10);
    } else if (const CivilDate c = civil_from_days(day); put_iso_date(c, at)) {
      month_first = day - c.day + 1;
      month_end = c.month == 12 ? days_from_civil(c.year + 1, 1, 1) : days_from_civil(c.year, c.month + 1, 1);
    } else {  // not a date an import gives: spelt out
      out.resize(i * 12);
      for (; i < dates.size(); ++i) out += iso_date(dates[i]) + "\r\n";
      break;
    }
    at[10] = '\r';
  }
  out += record_line(static_cast<int>(dates.size()), last_close_text, closes_check(days));
  out += "\r\n";
  return out;
}

HistoryDates parse_dates(std::string_view raw, const std::string& file_name, const DayArrays& days,
                         const std::string& history_name, DatesMatch match) {
  // Read as the data files are: a byte order mark, a Ctrl-Z and what follows
  // it, CR line ends and blanks around a line are an editor's, not the dates'.
  const std::string text = dos_content(raw);
  const std::string_view content = text;
  std::vector<int> dates;
  std::string_view record;
  int record_line_no = 0;
  int line_no = 0;
  size_t pos = 0;
  while (pos < content.size()) {
    size_t end = content.find('\n', pos);
    if (end == std::string_view::npos) end = content.size();
    std::string_view line = content.substr(pos, end - pos);
    pos = end + 1;
    ++line_no;
    while (!line.empty() && (line.back() == ' ' || line.back() == '\t')) line.remove_suffix(1);
    while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
    if (line.empty()) continue;
    if (!record.empty()) return not_used(file_name, line_no, line, "follows the record line");
    if (!line.empty() && line.front() == '#') {
      record = line;
      record_line_no = line_no;
      continue;
    }
    int date = 0;
    if (!parse_iso_date(line, date)) return not_used(file_name, line_no, line, "is not a date (YYYY-MM-DD)");
    if (!dates.empty() && date <= dates.back()) {
      return not_used(file_name, line_no, line, "is not after the date before it");
    }
    dates.push_back(date);
  }
  if (record.empty()) {
    return not_used(file_name, 0, "", "has no record line of the closes it was written for");
  }

  // "# N closes, last close TEXT, check HEX"
  int count = -1;
  char last[64] = {0};
  char check[32] = {0};
  const std::string record_text(record);
  if (std::sscanf(record_text.c_str(), "# %d closes, last close %63[^,], check %31s", &count, last, check) != 3) {
    return not_used(file_name, record_line_no, record, "is not a record line (# N closes, last close X, check C)");
  }
  if (count != static_cast<int>(dates.size())) {
    return not_used(file_name, 0, "",
                    "holds " + std::to_string(dates.size()) + " dates but was written for " +
                        std::to_string(count) + " closes");
  }
  const int closes = days.nod + 1;
  const base::Error other_count{file_name, 0, "",
                          "was written for " + std::to_string(count) + " closes; " + history_name + " holds " +
                              std::to_string(closes)};
  DosNumberReader reader(last, "");
  float last_value = 0.0f;
  base::Error ignored;
  const bool last_read = reader.read_float(&last_value, &ignored) == DosNumberReader::Status::value;
  if (count < closes && count > 0 && match == DatesMatch::leading) {
    // The dates of the first `count` closes, when those are the closes they were written for.
    if (!last_read || last_value != days.p[static_cast<size_t>(count) - 1] || check_of(days.p.data(), count) != check) {
      return not_used(other_count);
    }
    HistoryDates result;
    result.present = true;
    result.days = std::move(dates);
    return result;
  }
  if (count != closes) return not_used(other_count);
  if (!last_read || last_value != days.p[days.nod]) {
    char now[32];
    std::snprintf(now, sizeof now, "%.2f", static_cast<double>(days.p[days.nod]));
    return not_used(file_name, 0, "",
                    std::string("was written for a last close of ") + last + "; " + history_name + " ends with " + now);
  }
  if (check_of(days.p.data(), closes) != check) {
    return not_used(file_name, 0, "", "was written for other closes than " + history_name + " holds");
  }
  HistoryDates result;
  result.present = true;
  result.days = std::move(dates);
  return result;
}

}  // namespace engine
