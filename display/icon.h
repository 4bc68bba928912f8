// The program's icon, drawn with its own screen and palette: a little chart
// in the 16 colours. The installed icon files and the window's icon are both
// drawn by it.
#pragma once

#include <cstdint>
#include <vector>

#include "display/graphics.h"

namespace display {

// Draws the icon of `size` x `size` pixels (16..480) at the top left of the
// open device `g`, on a cleared screen. Each size is drawn for itself, so
// that lines stay one pixel sharp.
void draw_icon(Graphics& g, int size);

// The icon as `size` * `size` opaque 0xAARRGGBB pixels, row after row.
std::vector<uint32_t> icon_argb(int size);

}  // namespace display
