// The window back end, taken from the module velmora-window.so when the
// interactive program wants a window.
#pragma once

#include <memory>

#include "display/graphics.h"

namespace shell {

// The window back end from its module. When the module cannot be loaded the
// result is a back end that cannot open (no usable display), after a line on
// stderr saying why.
std::unique_ptr<display::Backend> load_window_backend(int scale = 2);

}  // namespace shell
