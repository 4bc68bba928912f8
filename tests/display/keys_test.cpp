// The key queue: order kept, kbhit leaves the key, keys without a character
// come as 0 and a scan code (the six that move the chart in the window as one
// window key code), and the headless run ends when the keys run out.
#include "display/backends/key_map.h"
#include "tests/screen_compare.h"

namespace display {
namespace {

using testing::Device;

TEST(Keys, TakenInOrderAndKbhitLeavesThem) {
  Device d;
  d.g.keys = {'L', 0, 72, 'x'};
  EXPECT_TRUE(kbhit(d.g));
  EXPECT_TRUE(kbhit(d.g));
  EXPECT_EQ(d.g.keys.size(), 4u);
  wait_for_key(d.g);
  EXPECT_EQ(d.g.keys.size(), 4u);
  EXPECT_EQ(getch(d.g), 'L');
  EXPECT_EQ(getch(d.g), 0);
  EXPECT_EQ(getch(d.g), 72);
  EXPECT_EQ(getch(d.g), 'x');
  EXPECT_FALSE(kbhit(d.g));
}

TEST(Keys, HeadlessRunSaysNoMoreInputWhenTheKeysRunOut) {
  Device d;
  d.g.keys = {'t'};
  getch(d.g);
  EXPECT_THROW(getch(d.g), NoMoreInput) << "getch returned with no key left";
  EXPECT_THROW(wait_for_key(d.g), NoMoreInput);
}

TEST(Keys, WindowKeysAsAPcGivesThem) {
  struct Case {
    const char* name;
    int usb_usage;
    std::deque<int> codes;
  };
  const Case cases[] = {
      {"Enter", 40, {13}},       {"keypad Enter", 88, {13}}, {"Escape", 41, {27}},
      {"Backspace", 42, {8}},    {"Tab", 43, {9}},           {"Up", 82, {0, 72}},
      {"Down", 81, {0, 80}},     {"Left", 80, {kKeyLeft}},   {"Right", 79, {kKeyRight}},
      {"Home", 74, {kKeyHome}},  {"End", 77, {kKeyEnd}},     {"Page Up", 75, {kKeyPageUp}},
      {"Page Down", 78, {kKeyPageDown}}, {"Insert", 73, {0, 82}}, {"Delete", 76, {0, 83}},
      {"F1", 58, {0, 59}},       {"F10", 67, {0, 68}},       {"letter a (comes as text)", 4, {}},
      {"space (comes as text)", 44, {}}, {"left shift", 225, {}},
  };
  for (const Case& c : cases) {
    std::deque<int> keys = {'q'};
    EXPECT_EQ(push_usb_key(keys, c.usb_usage), !c.codes.empty()) << c.name;
    std::deque<int> want = {'q'};  // what was queued before stays first
    want.insert(want.end(), c.codes.begin(), c.codes.end());
    EXPECT_EQ(keys, want) << c.name;
  }
}

}  // namespace
}  // namespace display
