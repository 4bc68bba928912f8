// The two bitmap fonts of the display: 8x8 for graphics text, 8x16 for the
// console. One byte a row, leftmost pixel in the top bit, indexed by the
// character's byte (Latin-1). Generated at build time (see display/fonts/README).
#pragma once

#include <cstdint>

namespace display {

extern const uint8_t kFont8x8[256][8];
extern const uint8_t kFont8x16[256][16];

}  // namespace display
