// The forecast stream file's text: one forecast a line, read at start-up and
// written anew by each stream update.
#include "engine/prd.h"

#include <algorithm>
#include <cstdio>

namespace engine {

bool parse_prd(std::string_view content, const std::string& file_name, DayArrays& days,
               base::Error* error) {
  std::vector<float> values;
  if (!read_values(content, file_name, &values, error)) return false;
  days.hold(static_cast<int>(values.size()));
  std::copy(values.begin(), values.end(), days.pred.begin());
  return true;
}

std::string format_prd(const DayArrays& days) {
  std::string out;
  int last = days.nod < 0 ? -1 : (days.nod >= days.size() ? days.size() - 1 : days.nod);
  out.reserve(static_cast<size_t>(last + 1) * 12);
  char line[64];  // the widest float, -3.4e38, takes 48 bytes with "%f" and CR LF
  for (int d = 0; d <= last; ++d) {
    int n = std::snprintf(line, sizeof line, "%f\r\n", static_cast<double>(days.pred[d]));
    out.append(line, static_cast<size_t>(n));
  }
  return out;
}

}  // namespace engine
