// The index history file: one close per value, oldest first, into p[0..nod].
#pragma once

#include <string>
#include <string_view>

#include "engine/dos_text.h"
#include "engine/state.h"

namespace engine {

inline constexpr char kHistoryFile[] = "djia.dat";

// Loads the closes of `content` into days.p from day 0 and sets days.nod to
// the last day (0 for an empty file); the rest of p becomes 0.0, and the
// arrays hold every close (kDays days at least). Fails on a value that is not
// a number, leaving `days` as it was. *closes (when given) gets the number of closes, 0 for an empty file.
bool parse_history(std::string_view content, const std::string& file_name, DayArrays& days,
                   base::Error* error, int* closes = nullptr);

// The warning for a history without a single close, which is charted and
// computed as one day whose close is 0.
base::Error empty_history_warning(const std::string& path);

}  // namespace engine
