// The two bitmap fonts of the display: 8x8 for graphics text, 8x16 for the
// console. One byte a row, leftmost pixel in the top bit, indexed by the
// character's byte (Latin-1). The tables (display/fonts/font_tables.cpp) are
// committed; display/fonts/README says how they were converted and how to
// convert them again.
#pragma once

#include <cstdint>

namespace display {

extern const uint8_t kFont8x8[256][8];
extern const uint8_t kFont8x16[256][16];

}  // namespace display
