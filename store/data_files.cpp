// Reading the data files: the disk through read_file, the text through the engine.
#include "store/data_files.h"

#include "engine/history.h"
#include "engine/prd.h"
#include "store/fileio.h"

namespace store {

// A read failure returns false before any parsing, with *error set by read_file. The closes count
// is passed straight through to parse_history.
bool load_history(const std::string& path, engine::DayArrays& days, base::Error* error, int* closes) {
  std::string content;
  if (!read_file(path, &content, error)) return false;
  return engine::parse_history(content, path, days, error, closes);
}

// A missing stream file gives empty content, so parse_prd sees "". Only a file that exists but
// cannot be read fails here.
bool input_prd(const std::string& path, engine::DayArrays& days, base::Error* error) {
  std::string content;
  if (!read_file_or_empty(path, &content, error)) return false;
  return engine::parse_prd(content, path, days, error);
}

bool wrtpred(const engine::DayArrays& days, const std::string& path, base::Error* error) {
  return replace_file(path, engine::format_prd(days), error);
}

bool dates_path_to_write(const std::string& history_path, std::string* dates_path, base::Error* error) {
  *dates_path = engine::dates_path_for(history_path);
  // dates_path_for gives X.dates for X.dat, 2 bytes longer ("djia.dat", 8 bytes, becomes
  // "djia.dates", 10 bytes, and 10 < 14). For any other name it appends ".dates", exactly 6 bytes
  // longer ("closes.txt", 10 bytes, becomes "closes.txt.dates", 16 bytes), and then the sibling
  // closes.txt.dat must be checked.
  const bool named_dat = dates_path->size() < history_path.size() + 6;  // ".dat" was taken off
  if (named_dat) return true;
  Target beside;
  const std::string other = history_path + ".dat";
  if (!resolve_target(other, &beside, error)) return false;
  // With no N.dat beside the history, N.dates belongs to no other history and can be used.
  if (beside.kind == Target::absent) return true;
  *error = base::error_of(base::ErrorKind::option, history_path,
                    "its dates would go to " + *dates_path + ", which belongs to " + other +
                        "; name the history " + other + " or give it another name");
  return false;
}

bool rd_cond(const std::string& path, engine::PatternMap& pmap, const engine::ReadProgress& progress,
             base::Error* error) {
  std::string content;
  if (!read_file(path, &content, error)) return false;
  return engine::rd_cond_text(content, path, pmap, progress, error);
}

engine::HistoryDates load_dates(const std::string& path, const std::string& file_name, const engine::DayArrays& days,
                                const std::string& history_name, engine::DatesMatch match) {
  std::string content;
  base::Error error;
  bool existed = false;
  // An unreadable file still yields present true, with the reason naming file_name rather than the
  // path. The caller can therefore tell "cannot read" apart from "no dates".
  if (!read_file_or_empty(path, &content, &error, &existed)) {
    engine::HistoryDates result;
    result.present = true;
    result.reason = error;
    result.reason.file = file_name;
    return result;
  }
  if (!existed) return {};
  return engine::parse_dates(content, file_name, days, history_name, match);
}

}  // namespace store
