// Loading the index history: every value of the file is one day's close.
#include "engine/history.h"

#include "engine/fileio.h"

namespace engine {

bool parse_history(std::string_view content, const std::string& file_name, DayArrays& days,
                   DataError* error) {
  std::array<float, kDays> p{};
  int count = 0;
  if (!read_values(content, file_name, p.data(), kDays, &count, error)) return false;
  days.p = p;
  days.nod = static_cast<int16_t>(count == 0 ? 0 : count - 1);
  return true;
}

bool load_history(const std::string& path, const std::string& file_name, DayArrays& days,
                  DataError* error) {
  std::string content;
  std::string reason;
  if (!read_file(path, &content, &reason)) {
    *error = DataError{file_name + ": cannot read: " + reason};
    return false;
  }
  return parse_history(content, file_name, days, error);
}

}  // namespace engine
