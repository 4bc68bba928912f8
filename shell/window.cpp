/*
 * Gets the window back end from the loadable module's factory, passing the scale through. When the
 * module will not load, a back end is returned whose open always fails. Its take_problem hands out
 * the load failure once, so the caller can report why there is no display.
 */
#include "shell/window.h"

#include <chrono>
#include <string>
#include <thread>
#include <utility>

#include "display/backends/window.h"
#include "shell/module_loader.h"

namespace shell {
namespace {

// Stands in for a window whose module is missing: there is no usable display.
class NoWindowBackend : public display::Backend {
 public:
  explicit NoWindowBackend(std::string why) : why_(std::move(why)) {}
  bool open() override { return false; }
  // std::exchange empties why_, so the reason is given only on the first call and later calls
  // return "".
  std::string take_problem() override { return std::exchange(why_, {}); }
  void close() override {}
  void poll(std::deque<int>&) override {}
  void wait_key(std::deque<int>& keys, const display::Screen&) override {
    // Keys already queued are left for the caller. Only an empty queue ends the input, because no
    // window exists to add more.
    if (keys.empty()) throw display::NoMoreInput{};  // no window, no keys to come
  }
  void offer_frame(const display::Screen&) override {}
  void sleep_ms(int ms) override { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

 private:
  std::string why_;
};

}  // namespace

std::unique_ptr<display::Backend> load_window_backend(int scale) {
  std::string why;
  auto factory = load_module<display::WindowFactory>("window", &why);
  if (factory == nullptr) {
    return std::make_unique<NoWindowBackend>("cannot open the window: " + why);
  }
  return std::unique_ptr<display::Backend>(factory(scale));
}

}  // namespace shell
