// The dates of the history a command loaded, for what it prints and shows:
// day numbers, one a close (engine::date_of_day names a day by its date).
#pragma once

#include <string>
#include <vector>

#include "engine/state.h"

namespace shell {

// The dates beside the history at `history_path` (djia.dates beside djia.dat)
// when they belong to the closes in `days`; otherwise none. A dates file that
// is there but not used is named on stderr with the reason, once a run.
std::vector<int> dates_beside(const std::string& history_path, const engine::DayArrays& days);

}  // namespace shell
