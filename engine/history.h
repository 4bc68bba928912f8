// The index history file: one close per value, oldest first, into p[0..nod].
#pragma once

#include <string>
#include <string_view>

#include "engine/dos_text.h"
#include "engine/state.h"

namespace engine {

inline constexpr char kHistoryFile[] = "djia.dat";

// Loads the closes of `content` into days.p from day 0 and sets days.nod to
// the last day (0 for an empty file); the rest of p becomes 0.0. Fails on a
// value that is not a number or on more than kDays values, leaving `days` as
// it was.
bool parse_history(std::string_view content, const std::string& file_name, DayArrays& days,
                   Error* error);

// Reads the file at `path` (so named in errors) and parses it.
bool load_history(const std::string& path, DayArrays& days, Error* error);

}  // namespace engine
