// What may join a history: the rows of a price file dated after a history's
// last date are added to it and to its dates, once the rows it shares with
// the history have been held against it. One set of rules, two policies:
// `velmora import --append` is run by a person, who is told in a note of what
// looks doubtful (a long gap, a jump); `velmora fetch` runs alone from a timer,
// so it refuses the same rows and names the option that takes them all the
// same, and it must see the history's last days in the source before it
// trusts the source's new ones.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "engine/import.h"
#include "engine/state.h"

namespace engine {

// The last dated days of a history that an unattended source must hold, and
// agree with to the cent.
inline constexpr int kOverlapDays = 10;
// A gap of more calendar days than this before a new row is a hole (holidays
// and a week away are not).
inline constexpr int kLongGapDays = 10;
// A new close further than this part from the close before it is a jump.
inline constexpr double kJumpPart = 0.30;

struct MergePolicy {
  // No person watches (fetch): a hole, a jump or a revised close is refused
  // unless allowed below, and at least one of the history's last
  // kOverlapDays dated days must be among the file's rows. A person (import):
  // every row inside the history must agree, holes and jumps are notes.
  bool unattended = false;
  bool allow_gap = false;         // --allow-gap
  bool allow_jump = false;        // --allow-jump
  bool accept_revisions = false;  // --accept-revisions: the file's closes replace the history's
};

inline MergePolicy import_policy() { return {}; }
inline MergePolicy fetch_policy(bool allow_gap, bool allow_jump, bool accept_revisions) {
  return {true, allow_gap, allow_jump, accept_revisions};
}

// A history with its dates after new closes were added.
struct AppendedHistory {
  std::vector<std::string> closes;  // the whole new history, oldest first
  std::vector<int> dates;
  std::vector<float> values;  // each close as the history reader reads it
  int added = 0;           // closes dated after the history's last date
  int agreed = 0;          // rows inside the history that matched it
  int revised = 0;         // closes of the history replaced by the file's (accept_revisions)
  int dated_again = 0;     // closes of the history without a date, dated from the file
  // Unattended: days inside the days compared that the history lacks and the
  // file holds (a source that had no close for them yet), put in their place.
  std::vector<int> filled;  // their dates
  // Unattended: closes before the days compared that the file revised; the
  // history keeps its own. Each as "DATE: FILE'S here, HISTORY'S in the history".
  std::vector<std::string> kept_revisions;
  std::string revisions_taken;  // the revisions taken (accept_revisions), as in the note
  // What the user should know although nothing is wrong: the order of day and
  // month the history chose, a long gap, a jump, closes dated again or
  // revised. A note without a file is about the CSV.
  std::vector<base::Error> notes;
};

// Adds the imported closes dated after the last of `dates` to the history
// (`texts` as written, `days` as loaded, `dates` its dates) into *out, by the
// rules of `policy`. Rows dated inside the history must be its days with the
// same close to the cent (unattended: only those of its last kOverlapDays
// dated days are held to it, the older ones being left out); else false with
// *error naming the CSV row (no file), or the history when it is to blame,
// and what to do. The words name the history as `history_path`, made
// printable.
//
// Unattended, a day the history lacks among its last kOverlapDays dated days
// that the file holds is filled in its place (with a note; a jump from the
// close before it is refused as a new close's is), and a close the file
// revised before those days is named in a note, the history keeping its own.
//
// `dates` may date only the first closes of a longer history (closes added by
// hand, or an interrupted write): the imported rows after the last dated day
// then date the rest, agreeing with them to the cent in order, before any
// close is added.
bool append_closes(const std::vector<std::string>& texts, const DayArrays& days, const std::vector<int>& dates,
                   const ImportedCloses& imported, const std::string& history_path, AppendedHistory* out,
                   base::Error* error, const MergePolicy& policy = import_policy());

// Reads CSV text and appends its new days to a history: read_price_readings,
// then append_closes. When no date of the file settles the order of day and
// month, the reading whose first new date follows the history's last date
// most closely is taken, with a note saying so. Errors without a file name
// the CSV.
bool append_from_csv(std::string_view csv_text, const ImportOptions& options, const std::vector<std::string>& texts,
                     const DayArrays& days, const std::vector<int>& dates, const std::string& history_path,
                     AppendedHistory* out, base::Error* error, const MergePolicy& policy = import_policy());

// Dates the closes of a history that has no usable dates from the rows of a
// price file: the history's last kOverlapDays closes (all of them when it has
// fewer) must be consecutive rows of the file, to the cent, and so must every
// close before them, each with the file's row as many rows earlier whose
// date it takes. True with *dates, one for each of `closes` closes; else
// false with *error naming the first close, from the newest back, that
// disagrees with its row (a close the file lacks or has revised), and what
// to do.
bool date_history_from(const DayArrays& days, int closes, const ImportedCloses& imported,
                       const std::string& history_path, std::vector<int>* dates, base::Error* error);

}  // namespace engine
