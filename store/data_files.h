// The data files of a folder read from disk: each reader takes the file's
// whole text through read_file and hands it to the engine's parser, naming
// the file in errors as its path.
#pragma once

#include <string>

#include "base/error.h"
#include "engine/dates.h"
#include "engine/pattern_map.h"
#include "engine/state.h"

namespace store {

// The history at `path` (engine::parse_history).
bool load_history(const std::string& path, engine::DayArrays& days, base::Error* error, int* closes = nullptr);

// The forecast stream at `path`; a missing file reads as empty. False on a
// file that cannot be read or does not parse.
bool input_prd(const std::string& path, engine::DayArrays& days, base::Error* error);

// Replaces the stream file at `path` with engine::format_prd (old file whole
// on failure; *error then reads "<path>: cannot write: <reason>").
bool wrtpred(const engine::DayArrays& days, const std::string& path, base::Error* error);

// The dates file to write with the history `history_path`, so that the dates
// of one history are never written for another: X.dat has X.dates; any other
// name N has N.dates only when no N.dat stands beside it (N.dates is then
// N.dat's). Else false with *error (kind option) naming the clash.
bool dates_path_to_write(const std::string& history_path, std::string* dates_path, base::Error* error);

// The pattern map at `path`.
bool rd_cond(const std::string& path, engine::PatternMap& pmap, const engine::ReadProgress& progress,
             base::Error* error);

// The dates file at `path` if there is one. A missing file is simply no
// dates (present false); an unreadable one is a reason.
engine::HistoryDates load_dates(const std::string& path, const std::string& file_name, const engine::DayArrays& days,
                                const std::string& history_name,
                                engine::DatesMatch match = engine::DatesMatch::whole);

}  // namespace store
