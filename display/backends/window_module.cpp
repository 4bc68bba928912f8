// velmora-window.so: the window back end behind one C entry point.
#include "display/backends/window.h"

extern "C" __attribute__((visibility("default"))) display::Backend* velmora_window_backend(int scale) {
  return display::make_window_backend(scale).release();
}
