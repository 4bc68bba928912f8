// Loading the index history: every value of the file is one day's close.
#include "engine/history.h"


namespace engine {

bool parse_history(std::string_view content, const std::string& file_name, DayArrays& days,
                   base::Error* error, int* closes) {
  std::array<float, kDays> p{};
  int count = 0;
  if (!read_values(content, file_name, p.data(), kDays, &count, error)) return false;
  days.p = p;
  days.nod = static_cast<int16_t>(count == 0 ? 0 : count - 1);
  if (closes) *closes = count;
  return true;
}

base::Error empty_history_warning(const std::string& path) {
  return base::Error{path, 0, {}, "no close in the file; it is taken as one day whose close is 0"};
}

}  // namespace engine
