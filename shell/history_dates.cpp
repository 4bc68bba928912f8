#include "shell/history_dates.h"

#include <cstdio>

#include "engine/dates.h"

namespace shell {

std::vector<int> dates_beside(const std::string& history_path, const engine::DayArrays& days) {
  const std::string path = engine::dates_path_for(history_path);
  engine::HistoryDates dates = engine::load_dates(path, path, days, history_path);
  if (dates.present && !dates.known()) {
    std::fprintf(stderr, "%s; the dates are not used\n", dates.reason.message().c_str());
  }
  return std::move(dates.days);
}

std::string date_of_day(const std::vector<int>& dates, int day) {
  if (day < 0 || static_cast<size_t>(day) >= dates.size()) return "";
  return engine::iso_date(dates[static_cast<size_t>(day)]);
}

}  // namespace shell
