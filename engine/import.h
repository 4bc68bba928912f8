// Turning a daily price file, as data providers export it, into the closes of
// an index history: a header row naming a `Date` column and a close column,
// comma-separated rows in either date order, optional double quotes.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "engine/error.h"

namespace engine {

// Which column holds the closes; matched without regard to case, and
// "Adj Close" / "Adjusted Close" find each other.
struct ImportOptions {
  std::string column = "Close";
};

// What a good file gives: the closes oldest first, each as the number text
// the file held (so it reads back as the same single-precision value).
struct ImportedCloses {
  std::vector<std::string> closes;
  std::vector<int> dates;  // day number of each close (days since 1970-01-01), same order
  int rows_skipped = 0;    // rows whose value was missing or not a number
};

// Parses CSV text into *closes, sorted oldest first. False on a bad file, with
// *error naming the line (0 when no line is to blame) but no file: the
// caller knows the file's name.
bool parse_price_csv(std::string_view text, const ImportOptions& options, ImportedCloses* closes,
                     Error* error);

// Reads "2024-03-15" or "03/15/2024" (one-digit month and day allowed) into a
// day number since 1970-01-01; false unless it is a real calendar date.
bool parse_calendar_date(std::string_view text, int& day_number);

// True when the text is one number as the index history reader takes it
// (optional sign, digits with an optional point and fraction, optional
// exponent, inside the float range).
bool is_close_number(std::string_view text);

// The history file text: one close per line, CR LF line ends.
std::string format_history(const std::vector<std::string>& closes);

}  // namespace engine
