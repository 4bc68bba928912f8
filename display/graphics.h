// The display services: a 640x480 16-colour screen in memory with the drawing
// operations, a text console on it and a keyboard queue, behind one of two back
// ends (a headless one for tests and scripts, an SDL2 window for people).
//
// The operations keep the classic names (setcolor, lineto, outtextxy, gotoxy,
// kbhit, getch, ...) and take the device they act on as the first argument.
// Contents: constants, palette and colour names; Screen; window keys and the
// pointer; Backend; Graphics and the off-screen device; graphics operations;
// console; keyboard; PNG.
//
// The display never ends the program: where the run cannot go on it throws
// one of its two signals (display/signals.h), and the shell decides the exit
// status.
#pragma once

#include <array>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <memory>
#include <string>

#include "base/error.h"
#include "display/signals.h"

namespace display {

constexpr int kWidth = 640;
constexpr int kHeight = 480;

// RGB (0xRRGGBB) of the 16 palette indexes, in index order.
extern const std::array<uint32_t, 16> kPalette;

// The 16 palette indexes by name.
enum Color : int {
  kBlack = 0, kBlue, kGreen, kCyan, kRed, kMagenta, kBrown, kLightGray,
  kDarkGray, kLightBlue, kLightGreen, kLightCyan, kLightRed, kLightMagenta, kYellow, kWhite,
};

// The screen as a plain value: one palette index per pixel, row after row.
struct Screen {
  std::array<uint8_t, kWidth * kHeight> px{};
  uint8_t at(int x, int y) const { return px[static_cast<size_t>(y) * kWidth + x]; }
  uint8_t& at(int x, int y) { return px[static_cast<size_t>(y) * kWidth + x]; }
};

// Keys only the window gives (and the --keys escapes that stand for them):
// codes above any byte, so that they never meet a command of the PC's key
// codes, where these keys come as 0 and a scan code that matches none.
enum WindowKey : int {
  kKeyLeft = 0x100 + 75,
  kKeyRight = 0x100 + 77,
  kKeyPageUp = 0x100 + 73,
  kKeyPageDown = 0x100 + 81,
  kKeyHome = 0x100 + 71,
  kKeyEnd = 0x100 + 79,
};

// What the window asks the program about its pointer over the picture.
// Coordinates are screen pixels (0..639, 0..479).
class PointerHandler {
 public:
  virtual ~PointerHandler() = default;
  // The title while the pointer rests at (x, y); "" where nothing under it
  // has a title of its own.
  virtual std::string title_at(int x, int y) = 0;
  // The steps a drag with the left button from (x_from, y_from) to column
  // x_to stands for (positive: the picture moves right); 0 where a drag
  // starting there moves nothing.
  virtual int drag_steps(int x_from, int y_from, int x_to) = 0;
  // Queues the keys that move the picture `steps` steps (positive: right).
  virtual void push_steps(std::deque<int>& keys, int steps) = 0;
};

// Where frames go and keys come from.
class Backend {
 public:
  virtual ~Backend() = default;
  // Opens the output; false when there is no usable display.
  virtual bool open() = 0;
  virtual void close() = 0;
  // Moves input that has already arrived into `keys`, without waiting.
  virtual void poll(std::deque<int>& keys) = 0;
  // Shows `screen` and blocks until `keys` is not empty. A back end with no
  // input beyond the keys queued up front throws NoMoreInput.
  virtual void wait_key(std::deque<int>& keys, const Screen& screen) = 0;
  // A chance to show `screen` during long work; shown at most about 60 times a second.
  virtual void offer_frame(const Screen& screen) = 0;
  virtual void sleep_ms(int ms) = 0;
  // Names what is shown, where the output has a title (a window's title bar).
  virtual void set_title(const std::string& title) { (void)title; }
  // Why the last open() or window action failed ("cannot reach the display
  // (DISPLAY=:9)"), once: the reason is cleared. "" when nothing failed. A back
  // end never prints; the shell reports what it takes from here.
  virtual std::string take_problem() { return {}; }
  // Shows `title` for `duration_ms`, over any other title meanwhile.
  virtual void show_notice(const std::string& title, int duration_ms) {
    (void)title;
    (void)duration_ms;
  }
  // Who names the day under the pointer and turns drags and the wheel into
  // keys; null for none. The handler outlives its use by the back end.
  virtual void set_pointer_handler(PointerHandler* handler) { (void)handler; }
};

// The headless back end. When `stop` is given and becomes non-zero (a signal
// handler sets it to the signal's number), its next look for input or chance
// to show a frame throws NoMoreInput, ending the run as if the keys ran out.
std::unique_ptr<Backend> make_headless_backend(const volatile std::sig_atomic_t* stop = nullptr);
// The window back end: display/backends/window.h.

// The device: the screen, the drawing and console state, and the key queue.
struct Graphics {
  Backend* backend = nullptr;
  Screen screen;
  bool open = false;      // graphics screen open
  int result = 0;         // graphresult: 0, or a negative code
  int color = 15;         // current drawing colour
  int thickness = 1;      // line width, 1 or 3
  int text_size = 1;      // graphics text: 8*size pixels a cell
  int cp_x = 0, cp_y = 0; // current position
  int con_col = 1, con_row = 1;  // console cursor, cells 8x16 counted from 1
  std::deque<int> keys;   // typed keys, oldest first
  FILE* text_out = stdout;  // the text console while graphics is closed
};

// A device that draws off-screen, in one call: its own headless back end with
// no keys to give, and a Graphics on it already open as initgraph leaves it
// (screen black, colour 15, thin lines, position (0,0)). What pictures made
// outside the interactive run draw on: the back-test picture, the icons, the
// tests and the benchmarks. The result is read from device->g.screen.
struct OffscreenDevice {
  std::unique_ptr<Backend> backend;
  Graphics g;  // g.backend is backend.get()
};
// On the heap: the screen alone is 300 KB.
std::unique_ptr<OffscreenDevice> open_offscreen();

// Graphics. Any of these (but detectgraph, initgraph, graphresult,
// grapherrormsg) on a device that is not open writes
// "\r\nBGI Error: Graphics not initialized (use 'initgraph')\r\n\r\n" to the
// text console and throws NotInitialized.
void detectgraph(Graphics& g, int16_t* driver, int16_t* mode);
void initgraph(Graphics& g, int16_t* driver, int16_t* mode, const char* path);
int graphresult(Graphics& g);
const char* grapherrormsg(int code);
void closegraph(Graphics& g);
void cleardevice(Graphics& g);                  // all colour 0, position (0,0)
void setcolor(Graphics& g, int color);
void setlinestyle(Graphics& g, int style, unsigned pattern, int thickness);
void setpalette(Graphics& g, int index, int color);
void settextstyle(Graphics& g, int font, int direction, int size);
void outtextxy(Graphics& g, int x, int y, const char* text);  // top-left at (x,y)
void moveto(Graphics& g, int x, int y);
void lineto(Graphics& g, int x, int y);         // both ends drawn, clipped
void rectangle(Graphics& g, int left, int top, int right, int bottom);
int getpixel(const Graphics& g, int x, int y);  // 0 outside the screen

// The screen as 0xAARRGGBB pixels (opaque), rows `pitch_px` pixels apart.
void screen_to_argb(const Screen& screen, uint32_t* argb, int pitch_px = kWidth);

// Console: on the graphics screen while it is open, else on text_out.
void clrscr(Graphics& g);
void gotoxy(Graphics& g, int col, int row);
int cprintf(Graphics& g, const char* format, ...) __attribute__((format(printf, 2, 3)));

// Keyboard and time.
bool kbhit(Graphics& g);   // a key is waiting; it stays waiting
int getch(Graphics& g);    // takes the next key, waiting for one (NoMoreInput when none can come)
void wait_for_key(Graphics& g);  // waits until a key is waiting, without taking it
void delay(Graphics& g, int ms);

// The screen as the bytes of an indexed-colour PNG whose palette is
// kPalette; the caller writes them (the shell, through its one file writer).
// Fails only for want of memory (kind resource).
bool encode_png(const Screen& screen, std::string* bytes, base::Error* error);
// Reads such a PNG back (640x480, that palette), for tests and checks; on
// failure *error names the path and the reason.
bool read_png(const std::string& path, Screen* screen, base::Error* error);

}  // namespace display
