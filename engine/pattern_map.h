// The pattern map: reserving and clearing its block, reading maphc30.map.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "engine/dos_text.h"
#include "engine/state.h"

namespace engine {

inline constexpr char kMapFile[] = "maphc30.map";

// Called with the whole percent of the table each time the map reader would
// show "%d percent complete reading files." (a zero run starting at a cell
// whose percent is a multiple of 5).
using ReadProgress = std::function<void(int ipct)>;

// Reserves the block of kCells cells in pmap.map; false when memory is short.
bool reserve_map(PatternMap& pmap);

// Sets every cell of the reserved block to 0.0. Returns 1.
int init_map(PatternMap& pmap);

// Fills the reserved, cleared map from the text of a pattern map file (cell
// values, zero runs with counts, the end marker stored in its cell, then
// `focus` and `flook`, kept when absent). Fails on text that is not a number,
// a file ending before its marker, cells beyond the block, `focus` outside
// 0..201 or a negative `flook`; `focus` and `flook` then stay unchanged.
bool rd_cond_text(std::string_view content, const std::string& file_name, PatternMap& pmap,
                  const ReadProgress& progress, base::Error* error);

}  // namespace engine
