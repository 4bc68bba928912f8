#include "store/data_files.h"
#include "shell/history_dates.h"

#include <set>

#include "engine/dates.h"
#include "shell/command_line.h"

namespace shell {

std::vector<int> dates_beside(const std::string& history_path, const engine::DayArrays& days) {
  const std::string path = engine::dates_path_for(history_path);
  engine::HistoryDates dates = store::load_dates(path, path, days, history_path);
  // Named once a run: the interactive program loads the history again after
  // another program changed it, and the reason is the same each time.
  static std::set<std::string> named;
  if (dates.present && !dates.known() && named.insert(path).second) {
    base::Error why = dates.reason;
    why.what += "; the dates are not used";
    report(why);
  }
  return std::move(dates.days);
}

}  // namespace shell
