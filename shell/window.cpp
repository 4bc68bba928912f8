#include "shell/window.h"

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "display/backends/window.h"
#include "shell/module_loader.h"

namespace shell {
namespace {

// Stands in for a window whose module is missing: there is no usable display.
class NoWindowBackend : public display::Backend {
 public:
  bool open() override { return false; }
  void close() override {}
  void poll(std::deque<int>&) override {}
  void wait_key(std::deque<int>& keys, const display::Screen&) override {
    if (keys.empty()) throw display::NoMoreInput{};  // no window, no keys to come
  }
  void offer_frame(const display::Screen&) override {}
  void sleep_ms(int ms) override { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }
};

}  // namespace

std::unique_ptr<display::Backend> load_window_backend(int scale) {
  std::string why;
  auto factory = load_module<display::WindowFactory>("window", &why);
  if (factory == nullptr) {
    std::fprintf(stderr, "velmora: cannot open the window: %s\n", why.c_str());
    return std::make_unique<NoWindowBackend>();
  }
  return std::unique_ptr<display::Backend>(factory(scale));
}

}  // namespace shell
