// The pattern map block and its file. The file lists cells in index order;
// a 0 opens a run of zero cells whose length follows it, and 22222 ends the
// cells (it is stored in its own cell) before `focus` and `flook`.
#include "engine/pattern_map.h"

#include <cmath>
#include <new>

#include "engine/fileio.h"

namespace engine {

bool reserve_map(PatternMap& pmap) {
  try {
    pmap.map.assign(kCells, 0.0f);
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

int init_map(PatternMap& pmap) {
  uint32_t cells = static_cast<uint32_t>(pmap.map.size());
  for (pmap.jp = 0; pmap.jp < cells; ++pmap.jp) pmap.map[pmap.jp] = 0.0f;
  return 1;
}

namespace {

using Status = DosNumberReader::Status;

DataError ends_early(const DosNumberReader& reader) {
  return reader.error_in_file("the file ends before the end marker 22222");
}

DataError beyond_block(const DosNumberReader& reader) {
  return reader.error_here(quote_text(reader.last_text()) + " describes more cells than the " +
                           std::to_string(kCells) + " of the map");
}

// Reads `focus` and `flook` after the marker; a missing one keeps its value.
bool read_parameters(DosNumberReader& reader, PatternMap& pmap, DataError* error) {
  int32_t focus = pmap.focus;
  int32_t flook = pmap.flook;
  Status status = reader.read_int(&focus, error);
  if (status == Status::error) return false;
  if (status == Status::value) {
    if (focus < 0 || focus > kFocusMax) {
      *error = reader.error_here("focus " + quote_text(reader.last_text()) + " is outside 0 to " +
                                 std::to_string(kFocusMax));
      return false;
    }
    status = reader.read_int(&flook, error);
    if (status == Status::error) return false;
    if (status == Status::value && flook < 0) {
      *error = reader.error_here("flook " + quote_text(reader.last_text()) + " is negative");
      return false;
    }
    if (status == Status::value && flook > INT16_MAX) {
      *error = reader.error_here("flook " + quote_text(reader.last_text()) + " is out of range");
      return false;
    }
  }
  pmap.focus = static_cast<int16_t>(focus);
  pmap.flook = static_cast<int16_t>(flook);
  return true;
}

}  // namespace

bool rd_cond_text(std::string_view content, const std::string& file_name, PatternMap& pmap,
                  const ReadProgress& progress, DataError* error) {
  DosNumberReader reader(content, file_name);
  if (pmap.map.size() != static_cast<size_t>(kCells)) {
    *error = reader.error_in_file("the pattern map block is not reserved");
    return false;
  }
  float* map = pmap.map.data();
  uint32_t jp = 0;
  for (;;) {
    float value = 0.0f;
    Status status = reader.read_float(&value, error);
    if (status == Status::error) return false;
    if (status == Status::end) {
      *error = ends_early(reader);
      return false;
    }
    if (jp >= static_cast<uint32_t>(kCells)) {
      *error = beyond_block(reader);
      return false;
    }
    map[jp] = value;
    if (value == kEndMarker) {
      pmap.jp = jp;
      return read_parameters(reader, pmap, error);
    }
    if (value != 0.0f) {
      ++jp;
      continue;
    }
    // A zero run starts at cell jp.
    int ipct = static_cast<int>(jp * 100 / kTableCells);
    if (ipct % 5 == 0 && progress) progress(ipct);
    float count = 0.0f;
    status = reader.read_float(&count, error);
    if (status == Status::error) return false;
    if (status == Status::end) {
      *error = ends_early(reader);
      return false;
    }
    double run = std::trunc(static_cast<double>(count));
    if (run <= 1.0) {
      ++jp;
      continue;
    }
    if (static_cast<double>(jp) + run > static_cast<double>(kCells)) {
      *error = beyond_block(reader);
      return false;
    }
    uint32_t cells = static_cast<uint32_t>(run);
    for (uint32_t i = 1; i < cells; ++i) map[jp + i] = 0.0f;
    jp += cells;
  }
}

bool rd_cond(const std::string& path, const std::string& file_name, PatternMap& pmap,
             const ReadProgress& progress, DataError* error) {
  std::string content;
  std::string reason;
  if (!read_file(path, &content, &reason)) {
    *error = DataError{file_name + ": cannot read: " + reason};
    return false;
  }
  return rd_cond_text(content, file_name, pmap, progress, error);
}

}  // namespace engine
