// Loading the index history: every value of the file is one day's close.
#include "engine/history.h"

#include <algorithm>
#include <utility>

namespace engine {

bool parse_history(std::string_view content, const std::string& file_name, DayArrays& days,
                   base::Error* error, int* closes) {
  std::vector<float> p;
  if (!read_values(content, file_name, &p, error)) return false;
  const int count = static_cast<int>(p.size());
  p.resize(std::max<size_t>(p.size(), kDays), 0.0f);
  days.p = std::move(p);
  days.pred.resize(days.p.size(), 0.0f);
  days.nod = count == 0 ? 0 : count - 1;
  if (closes) *closes = count;
  return true;
}

base::Error empty_history_warning(const std::string& path) {
  return base::Error{path, 0, {}, "no close in the file; it is taken as one day whose close is 0"};
}

}  // namespace engine
