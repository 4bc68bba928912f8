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
// What may join a history (appending) is engine/merge.h.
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
  DayOrder day_order = DayOrder::month_first;  // how A/B/YYYY dates were read
  bool day_order_open = false;  // such dates were there but none settled their order
};

// What `text` is when its first bytes say it is not CSV text: "a PDF
// document", "a PNG picture", "JSON (a web service's answer)", a zip archive,
// an Excel .xls, a program, HTML or XML; "" when it may be CSV.
std::string kind_of_bytes(std::string_view text);

// Daily closes are at most this many calendar days apart (a weekend with a
// holiday on each side); a file whose rows are mostly further apart holds
// weekly or monthly closes, which the forecaster cannot use.
inline constexpr int kLongestDailyGap = 5;

// Parses CSV text into *closes, sorted oldest first. A first line "sep=;"
// (as Excel writes it; also , tab or |) names the separator. False on a bad file (a
// file without any close too, and one of other than daily closes: see
// kLongestDailyGap), with *error naming the line (0 when no line is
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

// The closes `values` as loaded day arrays.
void fill_days(const std::vector<float>& values, DayArrays& days);

// The history file text: one close per line, CR LF line ends.
std::string format_history(const std::vector<std::string>& closes);

// The closes of a history file's content as written, in order (the content
// has been read by parse_history without error).
std::vector<std::string> close_texts(std::string_view history_content);

// The history reader's value of a close text as parse_price_csv wrote it.
float close_value(std::string_view text);

// One way of reading a price file's dates.
struct PriceReading {
  DayOrder order = DayOrder::month_first;
  ImportedCloses closes;
  bool ok = false;
  base::Error error;  // when not ok (no file)
};

// A price file read as parse_price_csv reads it, or, when neither its dates
// nor options.day_order settle the order of day and month, read both ways so
// that a history can settle it.
struct PriceReadings {
  std::vector<PriceReading> readings;  // one; or month first, then day first
  std::vector<int> lines;              // with two: each row's line
  std::vector<std::string> date_texts;  // and its date as written
  // The date of `line` as the file writes it; "" when not kept.
  std::string written_date(int line) const;
};

// False when the rows cannot be read at all, or the one reading fails, with
// *error naming the line but no file.
bool read_price_readings(std::string_view text, const ImportOptions& options, PriceReadings* out,
                         base::Error* error);

// A close for a message: as the file writes it when that is short, else the
// shortest text that reads back as the same value.
std::string shown_close(std::string_view text, float value);

}  // namespace engine
