// The headless back end: no window. The only keys are those queued in
// g.keys before the run; waiting for a key once they are used up ends the run,
// and so does a stop signal noted by the shell.
#include <chrono>
#include <thread>

#include "display/graphics.h"

namespace display {

namespace {

class HeadlessBackend : public Backend {
 public:
  explicit HeadlessBackend(const volatile std::sig_atomic_t* stop) : stop_(stop) {}
  bool open() override { return true; }
  void close() override {}
  void poll(std::deque<int>&) override { check_stop(); }
  void wait_key(std::deque<int>& keys, const Screen&) override {
    check_stop();
    if (keys.empty()) throw NoMoreInput{};
  }
  void offer_frame(const Screen&) override { check_stop(); }
  void sleep_ms(int ms) override {
    check_stop();
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
  }

 private:
  // A stop asked for by a signal ends the input, where the run can end
  // cleanly; the shell, which noted the signal, then ends by it.
  void check_stop() const {
    if (stop_ && *stop_ != 0) throw NoMoreInput{};
  }

  const volatile std::sig_atomic_t* stop_;
};

}  // namespace

std::unique_ptr<Backend> make_headless_backend(const volatile std::sig_atomic_t* stop) {
  return std::make_unique<HeadlessBackend>(stop);
}

std::unique_ptr<OffscreenDevice> open_offscreen() {
  auto device = std::make_unique<OffscreenDevice>();
  device->backend = make_headless_backend();
  device->g.backend = device->backend.get();
  int16_t driver = 0, mode = 0;
  detectgraph(device->g, &driver, &mode);
  initgraph(device->g, &driver, &mode, "");  // the headless back end always opens
  return device;
}

}  // namespace display
