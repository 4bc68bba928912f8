// The SDL2 window back end. The program does not link it: it lives in the
// module velmora-window.so (module/contract.h), whose factory the shell takes
// when a window is wanted, so that batch runs never load SDL and its libraries.
#pragma once

#include <memory>

#include "display/graphics.h"

namespace display {

// The window, `scale` times the screen's size (smaller if the display is).
// F11 and Alt+Enter switch between the window and the full screen.
std::unique_ptr<Backend> make_window_backend(int scale = 2);

// The factory of module "window": a new window back end the caller owns,
// never null.
using WindowFactory = Backend* (*)(int scale);

}  // namespace display
