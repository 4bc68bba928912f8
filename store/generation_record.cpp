// Naming, ordering and pruning generations, and their record's text.
#include "store/generation_record.h"

#include <algorithm>
#include <cstdio>
#include <set>

namespace store {
namespace {

// Zero-pads to two digits: 7 gives "07" and 12 stays "12".
std::string two(int n) { return n < 10 ? "0" + std::to_string(n) : std::to_string(n); }

// Days since 1970-01-01 of a civil date (proleptic Gregorian).
long days_from_civil(int y, int m, int d) {
  // Years are counted from March, so the leap day ends a year; January and February belong to the
  // year before.
  y -= m <= 2;
  // An era is 400 years, or 146097 days. For negative years, subtracting 399 makes the division
  // round down.
  const long era = (y >= 0 ? y : y - 399) / 400;
  const long yoe = y - era * 400;
  // This is the day of the year from 1 March: months are shifted so March is 0, and (153*m+2)/5
  // counts the days before that month.
  const long doy = (153L * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // For the epoch day (1970, 1, 1): era 4, yoe 369, doy 306 and doe 135080, so 584388 + 135080 -
  // 719468 gives 0.
  return era * 146097 + doe - 719468;
}

// Reads exactly count digits starting at from. It returns false if the text is too short or a
// character is not a digit, and then *value is untouched.
bool digits(std::string_view text, size_t from, size_t count, int* value) {
  if (from + count > text.size()) return false;
  int v = 0;
  for (size_t i = from; i < from + count; ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
    v = v * 10 + (text[i] - '0');
  }
  *value = v;
  return true;
}

bool older(const std::string& a, const std::string& b) {
  GenerationName x, y;
  parse_generation_name(a, &x);
  parse_generation_name(b, &y);
  // Ties within one second go by sequence as numbers, so "-10" sorts after "-9", which plain text
  // order would not do.
  return x.when != y.when ? x.when < y.when : x.sequence < y.sequence;
}

}  // namespace

std::string generation_name(std::time_t when, const std::vector<std::string>& existing) {
  std::tm utc{};
  ::gmtime_r(&when, &utc);
  const std::string base = std::to_string(utc.tm_year + 1900) + two(utc.tm_mon + 1) + two(utc.tm_mday) + "-" +
                           two(utc.tm_hour) + two(utc.tm_min) + two(utc.tm_sec);
  const std::set<std::string> taken(existing.begin(), existing.end());
  std::string name = base;
  // The first name in a second gets no suffix, which the parser reads as sequence 1.
  for (int sequence = 2; taken.count(name) > 0; ++sequence) name = base + "-" + std::to_string(sequence);
  return name;
}

bool parse_generation_name(std::string_view name, GenerationName* parsed) {
  int y, mo, d, h, mi, s;
  // The form YYYYMMDD-HHMMSS is 15 characters with the dash at index 8.
  if (name.size() < 15 || name[8] != '-' || !digits(name, 0, 4, &y) || !digits(name, 4, 2, &mo) ||
      !digits(name, 6, 2, &d) || !digits(name, 9, 2, &h) || !digits(name, 11, 2, &mi) || !digits(name, 13, 2, &s)) {
    return false;
  }
  // s may be 60 to allow a leap second. The day is not checked against the month's length;
  // days_from_civil carries an extra day into the next month.
  if (mo < 1 || mo > 12 || d < 1 || d > 31 || h > 23 || mi > 59 || s > 60) return false;
  int sequence = 1;
  if (name.size() > 15) {
    // A size of at most 20 allows a dash and one to four digits, with a value of at least 2.
    if (name[15] != '-' || name.size() > 20 || !digits(name, 16, name.size() - 16, &sequence) || sequence < 2) {
      return false;
    }
  }
  parsed->when = static_cast<std::time_t>(days_from_civil(y, mo, d) * 86400L + h * 3600L + mi * 60L + s);
  parsed->sequence = sequence;
  return true;
}

std::vector<std::string> sorted_generations(const std::vector<std::string>& names) {
  std::vector<std::string> out;
  GenerationName ignored;
  for (const std::string& name : names) {
    if (parse_generation_name(name, &ignored)) out.push_back(name);
  }
  std::sort(out.begin(), out.end(), older);
  return out;
}

std::vector<std::string> generations_to_prune(const std::vector<std::string>& names, std::time_t now) {
  return ordered_generations_to_prune(sorted_generations(names), now);
}

std::vector<std::string> ordered_generations_to_prune(const std::vector<std::string>& sorted, std::time_t now) {
  std::vector<std::string> out;
  const size_t keep_newest = static_cast<size_t>(kKeptGenerations);
  if (sorted.size() <= keep_newest) return out;
  // The cutoff is now minus kKeptGenerationDays * 86400 seconds: 30 days is 2592000 s.
  const std::time_t young = now - static_cast<std::time_t>(kKeptGenerationDays) * 86400;
  // Only names before the newest kKeptGenerations are candidates. With 25 names, indices 0 to 4
  // are checked, and any of them named after the cutoff stays.
  for (size_t i = 0; i + keep_newest < sorted.size(); ++i) {
    GenerationName parsed;
    parse_generation_name(sorted[i], &parsed);
    if (parsed.when < young) out.push_back(sorted[i]);
  }
  return out;
}

std::string format_generation_record(const GenerationRecord& record) {
  std::string text = "command " + record.command + "\n";
  // With serial 0 no serial line is written, and parsing then leaves serial 0.
  if (record.serial > 0) text += "serial " + std::to_string(record.serial) + "\n";
  for (const std::string& name : record.present) text += "kept " + name + "\n";
  for (const std::string& name : record.absent) text += "absent " + name + "\n";
  return text;
}

bool parse_generation_record(std::string_view text, const std::string& file, GenerationRecord* record,
                             base::Error* error) {
  *record = GenerationRecord{};
  int line_number = 0;
  while (!text.empty()) {
    // The last line may lack a newline, so npos is clamped to the text's size.
    const size_t end = std::min(text.find('\n'), text.size());
    const std::string_view line = text.substr(0, end);
    text.remove_prefix(std::min(end + 1, text.size()));
    ++line_number;
    // Blank lines are skipped but still counted, so error line numbers match the file.
    if (line.empty()) continue;
    const size_t space = line.find(' ');
    const std::string_view word = line.substr(0, space);
    // A line without a space gives an empty value, which no word accepts.
    const std::string value(space == std::string_view::npos ? std::string_view() : line.substr(space + 1));
    // A name is a plain file name of the folder, nothing that leads elsewhere.
    const bool plain = !value.empty() && value.find('/') == std::string::npos && value != "." && value != "..";
    // A repeated command or serial line overwrites the earlier one, while kept and absent lines
    // accumulate.
    if (word == "command" && !value.empty()) {
      record->command = value;
    } else if (word == "serial" && !value.empty() && value.size() <= 12 &&
               value.find_first_not_of("0123456789") == std::string::npos) {
      record->serial = std::stol(value);
    } else if (word == "kept" && plain) {
      record->present.push_back(value);
    } else if (word == "absent" && plain) {
      record->absent.push_back(value);
    } else {
      *error = base::Error{file, line_number, std::string(line), "is not a line of a generation's record"};
      return false;
    }
  }
  if (record->command.empty()) {
    *error = base::Error{file, 0, {}, "names no command"};
    return false;
  }
  return true;
}

std::string generation_time_text(std::time_t when) {
  std::tm utc{};
  ::gmtime_r(&when, &utc);
  char text[40];
  // For example: "2026-12-13 12:37:40 UTC" is 23 characters.
  std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d UTC", utc.tm_year + 1900, utc.tm_mon + 1,
                utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec);
  return text;
}

}  // namespace store
