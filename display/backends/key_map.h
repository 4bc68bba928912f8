// The keys of a PC keyboard as getch gives them, from the USB HID usage of the
// key pressed (the numbering SDL uses for its scancodes). Printable keys come
// as text from the window and are not mapped here.
#pragma once

#include <deque>

namespace display {

// Appends the codes of the non-printable key with USB HID usage `usage`:
// Enter 13, Esc 27, Backspace 8, Tab 9; one window key code (display::WindowKey)
// for Left, Right, Page Up, Page Down, Home and End; else 0 and the PC scan code
// (Up, Down, Insert, Delete, F1-F12). False for other keys.
bool push_usb_key(std::deque<int>& keys, int usage);

}  // namespace display
