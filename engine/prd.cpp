// The forecast stream file: read once at start-up, rewritten by each stream
// update through replace_file, so a failed write never loses the old file.
#include "engine/prd.h"

#include <algorithm>
#include <cstdio>

#include "engine/fileio.h"

namespace engine {

bool parse_prd(std::string_view content, const std::string& file_name, DayArrays& days,
               base::Error* error) {
  std::vector<float> values;
  if (!read_values(content, file_name, &values, error)) return false;
  days.hold(static_cast<int>(values.size()));
  std::copy(values.begin(), values.end(), days.pred.begin());
  return true;
}

bool input_prd(const std::string& path, DayArrays& days, base::Error* error) {
  std::string content;
  if (!read_file_or_empty(path, &content, error)) return false;
  return parse_prd(content, path, days, error);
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

bool wrtpred(const DayArrays& days, const std::string& path, base::Error* error) {
  return replace_file(path, format_prd(days), error);
}

}  // namespace engine
