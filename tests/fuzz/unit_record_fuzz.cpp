// Fuzz target: the reader of a unit's record, which the next command follows
// to put files back. Whatever it takes as whole must name files the writer's
// way (a target, and second names and temporaries beside it), and written
// again by the writer must read back to the same files.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "store/fileio.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string folder = "/data/velmora";
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const store::UnitRecordText record = store::read_unit_record_text(folder, text);
  if (record.state != store::UnitRecordText::whole) return 0;
  for (const auto& file : record.files) {
    if (file[0].empty() || (file[1].empty() && file[2].empty())) abort();
    for (const std::string& path : file) {
      if (!path.empty() && path.front() != '/') abort();  // every name made absolute or in the folder
    }
  }
  const std::string again = store::unit_record_text(folder, record);
  const store::UnitRecordText back = store::read_unit_record_text(folder, again);
  if (back.state != store::UnitRecordText::whole || back.files != record.files || back.pid != record.pid ||
      back.generation != record.generation) {
    abort();
  }
  return 0;
}
