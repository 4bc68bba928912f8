// The pattern map block and its file. The file lists cells in index order;
// a 0 opens a run of zero cells whose length follows it, and 22222 ends the
// cells (it is stored in its own cell) before `focus` and `flook`.
#include "engine/pattern_map.h"

#include <algorithm>
#include <cmath>
#include <new>


namespace engine {

// Uses assign rather than resize, so a map that is already reserved is also reset to kCells zeros.
// A failed allocation is caught and reported as false instead of being thrown.
bool reserve_map(PatternMap& pmap) {
  try {
    pmap.map.assign(kCells, 0.0f);
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

// Fills whatever size the map has, so on a map that was never reserved it does nothing and still
// returns 1.
int init_map(PatternMap& pmap) {
  std::fill(pmap.map.begin(), pmap.map.end(), 0.0f);
  return 1;
}

namespace {

using Status = DosNumberReader::Status;

base::Error ends_early(const DosNumberReader& reader) {
  return reader.error_in_file("the file ends before the end marker 22222");
}

base::Error beyond_block(const DosNumberReader& reader) {
  return reader.error_at_value("describes more cells than the " + std::to_string(kCells) +
                               " of the map");
}

// Reads `focus` and `flook` after the marker; a missing one keeps its value.
bool read_parameters(DosNumberReader& reader, PatternMap& pmap, base::Error* error) {
  // Starts from the current values, so a parameter missing from the file keeps what it held. When
  // focus is absent, flook is not read at all.
  int32_t focus = pmap.focus;
  int32_t flook = pmap.flook;
  Status status = reader.read_int(&focus, error);
  if (status == Status::error) return false;
  if (status == Status::value) {
    if (focus < 0 || focus > kMaxFocus) {
      *error = reader.error_here("focus " + base::quote_text(reader.last_text()) + " is outside 0 to " +
                                 std::to_string(kMaxFocus));
      return false;
    }
    status = reader.read_int(&flook, error);
    if (status == Status::error) return false;
    if (status == Status::value && flook < 0) {
      *error = reader.error_here("flook " + base::quote_text(reader.last_text()) + " is negative");
      return false;
    }
    if (status == Status::value && flook > INT16_MAX) {
      *error = reader.error_here("flook " + base::quote_text(reader.last_text()) + " is out of range");
      return false;
    }
  }
  // The checks above keep focus within 0..201 and flook within 0..INT16_MAX, so both casts keep
  // their values. pmap is changed only after every check has passed.
  pmap.focus = static_cast<int16_t>(focus);
  pmap.flook = static_cast<int16_t>(flook);
  return true;
}

}  // namespace

bool rd_cond_text(std::string_view content, const std::string& file_name, PatternMap& pmap,
                  const ReadProgress& progress, base::Error* error) {
  DosNumberReader reader(content, file_name);
  // The cells are written through the raw pointer below, so a map holding fewer than kCells cells
  // is refused here.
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
    // This check runs before the store, so even the end marker needs a free cell. For example,
    // 20200 values followed by 22222 fail here.
    if (jp >= static_cast<uint32_t>(kCells)) {
      *error = beyond_block(reader);
      return false;
    }
    map[jp] = value;
    if (value == kEndMarker) {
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
    // A count of 1 or less, including a negative one, moves past the zero already stored. "0 3" at
    // jp=10 zeroes cells 10..12 and leaves jp at 13.
    double run = std::trunc(static_cast<double>(count));
    if (run <= 1.0) {
      ++jp;
      continue;
    }
    // The sum is formed in double, so a huge count fails here rather than wrapping jp.
    if (static_cast<double>(jp) + run > static_cast<double>(kCells)) {
      *error = beyond_block(reader);
      return false;
    }
    uint32_t cells = static_cast<uint32_t>(run);
    for (uint32_t i = 1; i < cells; ++i) map[jp + i] = 0.0f;
    jp += cells;
  }
}

}  // namespace engine
