// Turning a daily price file, as data providers and spreadsheets export it,
// into the closes of an index history with their dates: a header row naming a
// date column and a close column, then one row a day in any order.
//
// Layouts read as they come: Yahoo Finance, Stooq, Nasdaq.com, FRED,
// MarketWatch, Investing.com, Google Sheets and European spreadsheet exports
// (`;` separator, decimal commas, dotted dates, headers such as `Datum`,
// `Fecha`, `Data`); a UTF-8 byte order mark, CR LF or CR line ends and
// trailing empty rows are fine. A file that is not CSV text at all (UTF-16, a
// PDF, a spreadsheet, a web page) is named for what it is.
//
// Appending (append_from_csv) is the same reading followed by a merge with a
// history and its dates: where the file alone cannot settle the order of day
// and month, the history settles it.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/error.h"
#include "engine/state.h"

namespace engine {

// How to read dates with slashes or dots (A/B/YYYY, A.B.YYYY).
enum class DayOrder {
  automatic,    // settled over the whole file: a first field above 12 proves day-first,
                // dotted dates are day-first, otherwise month-first
  month_first,  // MM/DD/YYYY
  day_first,    // DD/MM/YYYY
};

struct ImportOptions {
  ImportOptions() = default;
  // The two that are most often given, in this order.
  ImportOptions(std::string close_column, DayOrder order = DayOrder::automatic)  // NOLINT: {"Adj Close"} reads well
      : column(std::move(close_column)), day_order(order) {}

  // The close column, matched without regard to case ("Adj Close" and
  // "Adjusted Close" find each other). Empty: Close, Close/Last or Price,
  // or the one value column of a file with two columns.
  std::string column;
  DayOrder day_order = DayOrder::automatic;
  // The date column, any case. Empty: Date, Datum, Fecha, Data,
  // observation_date or timestamp, else a column whose name holds "date", or
  // the first of a file with two columns.
  std::string date_column;
  // Today's day number on the local calendar; a date more than one day after
  // it (the grace of time zones) is an error. Empty: the clock's today.
  std::optional<int> today;
  // Appending: rows dated before this day number are left out, so that only
  // the recent days must agree with the history (a source may revise its old
  // closes). Empty: every row.
  std::optional<int> held_from;
};

// What a good file gives: the closes oldest first, each as the file wrote it
// less `$`, `%` and thousands separators, with a point for a decimal comma
// (so it reads back as the same single-precision value).
struct ImportedCloses {
  std::vector<std::string> closes;
  std::vector<int> dates;  // day number of each close (days since 1970-01-01)
  std::vector<int> lines;  // line of the file each close came from
  std::vector<float> values;  // each close as the history reader reads it
  int rows_skipped = 0;    // rows whose close was missing (null, ., N/A, -, --, empty)
  int duplicates = 0;      // rows repeating a date with the same close, kept once
  int dropped_oldest = 0;  // oldest closes left out to keep the newest 6000
  DayOrder day_order = DayOrder::month_first;  // how A/B/YYYY dates were read
  bool day_order_open = false;  // such dates were there but none settled their order
};

// What `text` is when its first bytes say it is not CSV text: "a PDF
// document", "a PNG picture", "JSON (a web service's answer)", a zip archive,
// an Excel .xls, a program, HTML or XML; "" when it may be CSV.
std::string kind_of_bytes(std::string_view text);

// Parses CSV text into *closes, sorted oldest first. A first line "sep=;"
// (as Excel writes it; also , tab or |) names the separator. False on a bad file (a
// file without any close too), with *error naming the line (0 when no line is
// to blame) and the offending text but no file: the caller knows its name.
bool parse_price_csv(std::string_view text, const ImportOptions& options, ImportedCloses* closes,
                     base::Error* error);

// Reads a date as the sources write it, "2024-03-15", "2024/03/15",
// "03/15/2024" (or day-first), "15.03.2024", "Mar 15, 2024", with any time
// of day after it, into a day number since 1970-01-01; false unless it is a
// real calendar date.
bool parse_calendar_date(std::string_view text, int& day_number, DayOrder order = DayOrder::month_first);

// Today's day number (days since 1970-01-01) on the local calendar.
int local_today();

// True when the text is one number as the index history reader takes it
// (optional sign, digits with an optional point and fraction, optional
// exponent, inside the float range).
bool is_close_number(std::string_view text);

// The closes `values` as loaded day arrays (values.size() at most kDays).
void fill_days(const std::vector<float>& values, DayArrays& days);

// The history file text: one close per line, CR LF line ends.
std::string format_history(const std::vector<std::string>& closes);

// The closes of a history file's content as written, in order (the content
// has been read by parse_history without error).
std::vector<std::string> close_texts(std::string_view history_content);

// A history with its dates after new closes were added.
struct AppendedHistory {
  std::vector<std::string> closes;  // the whole new history, oldest first
  std::vector<int> dates;
  std::vector<float> values;  // each close as the history reader reads it
  int added = 0;           // closes dated after the history's last date
  int agreed = 0;          // rows inside the history that matched it
  int dated_again = 0;     // closes of the history without a date, dated from the file
  int dropped_oldest = 0;  // oldest closes left out to keep the newest 6000
  // What the user should know although nothing is wrong: the order of day and
  // month the history chose, a long gap before the first new day, closes dated
  // again. A note without a file is about the CSV.
  std::vector<base::Error> notes;
};

// A gap of more calendar days than this between a history's last date and
// the first appended one is named in a note (holidays and a week away are not).
inline constexpr int kLongGapDays = 10;

// Adds the imported closes dated after the last of `dates` to the history
// (`texts` as written, `days` as loaded, `dates` its dates) into *out. Every
// imported row dated inside the history must be one of its days with the same
// close to the cent, else false with *error naming the CSV row (no file);
// the words name the history as `history_path`, made printable.
//
// `dates` may date only the first closes of a longer history (closes added by
// hand, or an interrupted write): the imported rows after the last dated day
// then date the rest, agreeing with them to the cent in order, before any
// close is added.
bool append_closes(const std::vector<std::string>& texts, const DayArrays& days, const std::vector<int>& dates,
                   const ImportedCloses& imported, const std::string& history_path, AppendedHistory* out,
                   base::Error* error);

// Reads CSV text and appends its new days to a history, as `velmora import
// --append` does: parse_price_csv, then append_closes. When no date of the
// file settles the order of day and month (and options.day_order leaves it
// open), both orders are tried and the one whose first new date follows the
// history's last date most closely is taken, with a note saying so. Errors
// without a file name the CSV.
bool append_from_csv(std::string_view csv_text, const ImportOptions& options, const std::vector<std::string>& texts,
                     const DayArrays& days, const std::vector<int>& dates, const std::string& history_path,
                     AppendedHistory* out, base::Error* error);

}  // namespace engine
