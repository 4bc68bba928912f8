// One table from USB HID usages to the codes a PC's getch gives, but for the
// six keys that move the chart in the window, which have window key codes.
#include "display/backends/key_map.h"

#include "display/graphics.h"

namespace display {

bool push_usb_key(std::deque<int>& keys, int usage) {
  int code = -1;        // a key with a character code
  int scan_code = -1;   // a key that comes as 0, then this
  switch (usage) {
    case 40: case 88: code = 13; break;  // Enter, keypad Enter
    case 41: code = 27; break;           // Escape
    case 42: code = 8; break;            // Backspace
    case 43: code = 9; break;            // Tab
    case 68: scan_code = 133; break;     // F11
    case 69: scan_code = 134; break;     // F12
    case 73: scan_code = 82; break;      // Insert
    case 74: code = kKeyHome; break;     // the keys that move the chart in the window
    case 75: code = kKeyPageUp; break;
    case 76: scan_code = 83; break;      // Delete
    case 77: code = kKeyEnd; break;
    case 78: code = kKeyPageDown; break;
    case 79: code = kKeyRight; break;
    case 80: code = kKeyLeft; break;
    case 81: scan_code = 80; break;      // Down
    case 82: scan_code = 72; break;      // Up
    default:
      if (usage >= 58 && usage <= 67) scan_code = 59 + (usage - 58);  // F1-F10
  }
  if (code >= 0) {
    keys.push_back(code);
    return true;
  }
  if (scan_code >= 0) {
    keys.push_back(0);
    keys.push_back(scan_code);
    return true;
  }
  return false;
}

}  // namespace display
