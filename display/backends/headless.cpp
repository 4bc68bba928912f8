// The headless back end: no window. The only keys are those queued in
// g.keys before the run; waiting for a key once they are used up ends the run.
#include <chrono>
#include <thread>

#include "display/graphics.h"

namespace display {

namespace {

class HeadlessBackend : public Backend {
 public:
  bool open() override { return true; }
  void close() override {}
  void poll(std::deque<int>&) override {}
  void wait_key(std::deque<int>& keys, const Screen&) override {
    if (keys.empty()) throw NoMoreInput{};
  }
  void offer_frame(const Screen&) override {}
  void sleep_ms(int ms) override { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }
};

}  // namespace

std::unique_ptr<Backend> make_headless_backend() { return std::make_unique<HeadlessBackend>(); }

}  // namespace display
