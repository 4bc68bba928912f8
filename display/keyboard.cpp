// The keyboard and time: one queue of typed keys (g.keys), filled by the back
// end, taken from the front. Waiting is left to the back end so that a window
// keeps being served and an idle program sleeps.
#include <chrono>
#include <thread>

#include "display/graphics.h"

namespace display {

bool kbhit(Graphics& g) {
  if (g.backend) {
    g.backend->poll(g.keys);
    if (g.open) g.backend->offer_frame(g.screen);
  }
  return !g.keys.empty();
}

void wait_for_key(Graphics& g) {
  if (g.backend) g.backend->poll(g.keys);
  while (g.keys.empty()) {
    if (!g.backend) throw NoMoreInput{};  // nothing can ever come
    g.backend->wait_key(g.keys, g.screen);
  }
}

int getch(Graphics& g) {
  wait_for_key(g);
  int key = g.keys.front();
  g.keys.pop_front();
  return key;
}

void delay(Graphics& g, int ms) {
  if (!g.backend) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    return;
  }
  if (g.open) g.backend->offer_frame(g.screen);
  g.backend->sleep_ms(ms);
}

}  // namespace display
