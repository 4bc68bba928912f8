// The dates of an index history: `djia.dates` beside `djia.dat`, one ISO date
// (YYYY-MM-DD) a line, line N the date of close N, ended by a record line of
// the closes it was written for:
//
//     # 2528 closes, last close 2753.20, check 5f0c1e2a9b3d4c71
//
// (their number, the last close as written, and a check over every close's
// single-precision value). The history and its dates cannot be replaced
// together in one step, and the history may be edited by hand, so a dates file
// is used only when its record matches the closes loaded beside it; otherwise
// the reader says why and the program goes on without dates.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "engine/state.h"

namespace engine {

inline constexpr char kDatesFile[] = "djia.dates";

// The dates file of a history file: `.dat` at the end becomes `.dates`, any
// other name gets `.dates` appended.
std::string dates_path_for(std::string_view history_path);

// Days since 1970-01-01 of a proleptic Gregorian date; the date is not checked.
// (Howard Hinnant's days_from_civil.)
inline int days_from_civil(int y, int m, int d) {
  y -= m <= 2;
  const int era = (y >= 0 ? y : y - 399) / 400;
  const int yoe = y - era * 400;
  const int doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

// True when year-month-day is a real calendar date (years 1 to 9999).
inline bool is_calendar_date(int y, int m, int d) {
  constexpr int kMonthDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (y < 1 || y > 9999 || m < 1 || m > 12 || d < 1) return false;
  const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
  return d <= kMonthDays[m - 1] + (m == 2 && leap ? 1 : 0);
}
// "YYYY-MM-DD" of a day number.
std::string iso_date(int day_number);
// "1989-12-29" for day `day` of a history whose closes carry the day numbers
// `dates`; "" when unknown (no dates, or a day outside them).
std::string date_of_day(const std::vector<int>& dates, int day);
// Reads exactly "YYYY-MM-DD" (a real calendar date) into a day number.
bool parse_iso_date(std::string_view text, int& day_number);

// A check over the closes of days 0..nod as single-precision values.
std::string closes_check(const DayArrays& days);

// The dates file text for the closes of `days` (dates.size() must be nod + 1),
// whose last close is written as `last_close_text`. CR LF line ends.
std::string format_dates(const std::vector<int>& dates, const DayArrays& days,
                         std::string_view last_close_text);

// The dates of a loaded history, or none with the reason.
struct HistoryDates {
  std::vector<int> days;   // day number of close d; empty when not used
  bool present = false;    // a dates file was there (read or not)
  base::Error reason;      // why a present file is not used; what is "" when it is
  bool known() const { return !days.empty(); }
};

// Which closes a dates file must have been written for.
enum class DatesMatch {
  whole,    // all the closes beside it
  leading,  // the first N of them at least (N >= 1): the dates of closes added
            // after it are missing, and `days` holds the dates of those N only
};

// Checks the dates file text against the closes of `days` (loaded from
// `history_name`, as errors name it). The text is read as the data files are
// (a byte order mark, a Ctrl-Z end, CR line ends and blanks are fine).
HistoryDates parse_dates(std::string_view content, const std::string& file_name,
                         const DayArrays& days, const std::string& history_name,
                         DatesMatch match = DatesMatch::whole);

}  // namespace engine
