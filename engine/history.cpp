// Loading the index history: every value of the file is one day's close.
#include "engine/history.h"

#include "engine/fileio.h"

namespace engine {

bool parse_history(std::string_view content, const std::string& file_name, DayArrays& days,
                   DataError* error) {
  std::array<float, kDays> p{};
  int count = 0;
  DosNumberReader reader(content, file_name);
  for (;;) {
    float value = 0.0f;
    DosNumberReader::Status status = reader.read_float(&value, error);
    if (status == DosNumberReader::Status::error) return false;
    if (status == DosNumberReader::Status::end) break;
    if (count == kDays) {
      *error = reader.error_here("more than " + std::to_string(kDays) + " values");
      return false;
    }
    p[count++] = value;
  }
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
