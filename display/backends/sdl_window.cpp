// The window back end: the screen in an SDL2 window, scaled by a whole factor,
// kept in proportion when the window is resized or fills the screen (F11 and
// Alt+Enter switch, and are not keys of the program), pixels left sharp. Keys
// and the window's own events are handled whenever the program looks for keys,
// waits, pauses or offers a frame; waiting blocks on the event queue (with a
// time limit while a notice in the title is to be taken down).
// The pointer: the program's PointerHandler names what is under it in the
// title and turns the wheel and drags with the left button into keys.
#include <SDL.h>

#include <chrono>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "display/backends/key_map.h"
#include "display/backends/window.h"
#include "display/graphics.h"
#include "display/icon.h"

namespace display {

namespace {

constexpr uint64_t kFrameInterval_ms = 16;  // at most about 60 frames a second
constexpr int kIconSize_px = 64;

class WindowBackend : public Backend {
 public:
  explicit WindowBackend(int scale) : scale_(scale < 1 ? 1 : scale) {}
  ~WindowBackend() override { close(); }

  std::string take_problem() override { return std::exchange(problem_, {}); }

  bool open() override {
    if (window_) return true;
    if (!display_named()) return false;
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
      problem_ = std::string("cannot open the window: ") + SDL_GetError();
      return false;
    }
    video_up_ = true;
    if (!usable_driver()) {
      // A display is named but none of SDL's real drivers could reach it.
      problem_ = std::string("cannot reach the display (DISPLAY=") +
                 (std::getenv("DISPLAY") ? std::getenv("DISPLAY") : "") + ")";
      close();
      return false;
    }
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
    int scale = scale_;
    SDL_Rect usable;
    if (SDL_GetDisplayUsableBounds(0, &usable) == 0)
      while (scale > 1 && (kWidth * scale > usable.w || kHeight * scale > usable.h)) --scale;
    window_ = SDL_CreateWindow("Velmora Trendwarden", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                               kWidth * scale, kHeight * scale, SDL_WINDOW_RESIZABLE);
    if (window_) renderer_ = SDL_CreateRenderer(window_, -1, 0);
    // Without a working OpenGL (or under a loaded X server) the accelerated
    // renderer may fail; the software one always serves a 640x480 screen.
    if (window_ && !renderer_) renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE);
    if (renderer_) {
      SDL_RenderSetLogicalSize(renderer_, kWidth, kHeight);  // letterbox, aspect kept
      texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING,
                                   kWidth, kHeight);
    }
    if (!texture_) {
      // A display is there but the window cannot be had: say why.
      problem_ = std::string("cannot open the window: ") + SDL_GetError();
      close();
      return false;
    }
    set_icon();
    SDL_StartTextInput();
    void* pixels;
    int pitch;
    if (SDL_LockTexture(texture_, nullptr, &pixels, &pitch) == 0) {
      std::memset(pixels, 0, static_cast<size_t>(pitch) * kHeight);
      SDL_UnlockTexture(texture_);
    }
    show_current();
    shown_title_.clear();
    refresh_title();
    return true;
  }

  void close() override {
    if (texture_) SDL_DestroyTexture(texture_);
    if (renderer_) SDL_DestroyRenderer(renderer_);
    if (window_) SDL_DestroyWindow(window_);
    if (video_up_) SDL_QuitSubSystem(SDL_INIT_VIDEO);
    texture_ = nullptr;
    renderer_ = nullptr;
    window_ = nullptr;
    video_up_ = false;
  }

  void poll(std::deque<int>& keys) override {
    if (window_) drain_events();
    move_pending(keys);
  }

  void wait_key(std::deque<int>& keys, const Screen& screen) override {
    if (!window_) {
      move_pending(keys);
      if (keys.empty()) throw NoMoreInput{};  // no window, no keys to come
      return;
    }
    present(screen);
    for (;;) {
      drain_events();
      move_pending(keys);
      if (!keys.empty()) return;
      SDL_Event event;
      const int notice_ms = notice_left_ms();
      if (notice_ms < 0 ? SDL_WaitEvent(&event) : SDL_WaitEventTimeout(&event, notice_ms)) handle(event);
      refresh_title();
    }
  }

  void set_title(const std::string& title) override {
    base_title_ = title;
    // What lies under a pointer that stayed put may have moved with the picture.
    if (pointer_inside_ && pointer_) pointer_title_ = pointer_->title_at(pointer_x_, pointer_y_);
    refresh_title();
  }

  void show_notice(const std::string& title, int duration_ms) override {
    notice_ = title;
    notice_until_ms_ = SDL_GetTicks64() + static_cast<uint64_t>(duration_ms < 0 ? 0 : duration_ms);
    refresh_title();
  }

  void set_pointer_handler(PointerHandler* handler) override {
    pointer_ = handler;
    pointer_title_.clear();
    refresh_title();
  }

  void offer_frame(const Screen& screen) override {
    if (!window_ || SDL_GetTicks64() - last_present_ms_ < kFrameInterval_ms) return;
    drain_events();
    refresh_title();
    present(screen);
  }

  void sleep_ms(int ms) override {
    if (!window_) {
      std::this_thread::sleep_for(std::chrono::milliseconds(ms));
      return;
    }
    const uint64_t end_ms = SDL_GetTicks64() + static_cast<uint64_t>(ms < 0 ? 0 : ms);
    for (uint64_t now = SDL_GetTicks64(); now < end_ms; now = SDL_GetTicks64()) {
      SDL_Event event;
      if (SDL_WaitEventTimeout(&event, static_cast<int>(end_ms - now))) handle(event);
      refresh_title();
    }
  }

 private:
  // SDL falls back to a window nobody sees when there is no display; that
  // counts only when the user asked for it by SDL_VIDEODRIVER.
  // Without an X or Wayland display, and no driver chosen by the user, there is
  // nothing to open; asking SDL anyway only makes its drivers print noise.
  static bool display_named() {
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER"}) {
      const char* value = std::getenv(name);
      if (value && *value) return true;
    }
    return false;
  }

  static bool usable_driver() {
    const char* driver = SDL_GetCurrentVideoDriver();
    if (!driver) return false;
    if (std::strcmp(driver, "offscreen") != 0 && std::strcmp(driver, "dummy") != 0) return true;
    const char* chosen = std::getenv("SDL_VIDEODRIVER");
    return chosen && std::strstr(chosen, driver) != nullptr;
  }

  static bool fullscreen_key(const SDL_Keysym& key) {
    if (key.scancode == SDL_SCANCODE_F11) return true;
    return (key.scancode == SDL_SCANCODE_RETURN || key.scancode == SDL_SCANCODE_KP_ENTER) &&
           (key.mod & KMOD_ALT) != 0;
  }

  // The full screen of the desktop's resolution; the picture stays 4:3 with
  // black bars and sharp pixels, as in a resized window.
  void toggle_fullscreen() {
    const bool full = (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN) != 0;
    if (SDL_SetWindowFullscreen(window_, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP) != 0)
      problem_ = std::string("cannot switch to ") + (full ? "the window" : "full screen") + ": " + SDL_GetError();
    show_current();
  }

  // The icon the window manager shows (_NET_WM_ICON on X11), drawn by the program.
  void set_icon() {
    std::vector<uint32_t> argb = icon_argb(kIconSize_px);
    SDL_Surface* icon = SDL_CreateRGBSurfaceWithFormatFrom(argb.data(), kIconSize_px, kIconSize_px, 32,
                                                           kIconSize_px * 4, SDL_PIXELFORMAT_ARGB8888);
    if (icon) {
      SDL_SetWindowIcon(window_, icon);
      SDL_FreeSurface(icon);
    }
  }

  // Milliseconds until the notice in the title is to go; -1 when there is none.
  int notice_left_ms() const {
    if (notice_.empty()) return -1;
    const uint64_t now = SDL_GetTicks64();
    return now >= notice_until_ms_ ? 0 : static_cast<int>(notice_until_ms_ - now);
  }

  // The title in force: a notice while it lasts, else what is under the
  // pointer, else what the program named.
  void refresh_title() {
    if (!notice_.empty() && SDL_GetTicks64() >= notice_until_ms_) notice_.clear();
    const std::string& title = !notice_.empty() ? notice_ : !pointer_title_.empty() ? pointer_title_ : base_title_;
    if (!window_ || title == shown_title_) return;
    // X11 passes titles through the C library's character set, "C" (ASCII)
    // unless set: make it UTF-8 so that the title's dash arrives whole.
    static const bool utf8 = std::setlocale(LC_CTYPE, "C.UTF-8") != nullptr;
    (void)utf8;
    SDL_SetWindowTitle(window_, title.c_str());
    shown_title_ = title;
  }

  void pointer_moved(int x, int y, bool left_button) {
    pointer_inside_ = true;
    pointer_x_ = x;
    pointer_y_ = y;
    if (!pointer_) return;
    if (dragging_ && left_button) {
      const int steps = pointer_->drag_steps(drag_x_, drag_y_, x);
      if (steps != drag_sent_) pointer_->push_steps(pending_, steps - drag_sent_);
      drag_sent_ = steps;
    }
    pointer_title_ = pointer_->title_at(x, y);
  }

  void drain_events() {
    SDL_Event event;
    while (SDL_PollEvent(&event)) handle(event);
    refresh_title();
  }

  void handle(const SDL_Event& event) {
    switch (event.type) {
      case SDL_QUIT:
        pending_.push_back('x');  // closing the window acts as the x key
        break;
      case SDL_TEXTINPUT:
        for (const char* p = event.text.text; *p; ++p)
          if (*p > 0 && *p < 127) pending_.push_back(*p);  // plain ASCII only
        break;
      case SDL_KEYDOWN:
        // F11 and Alt+Enter belong to the window, not to the program.
        if (fullscreen_key(event.key.keysym)) {
          if (!event.key.repeat) toggle_fullscreen();
          break;
        }
        push_usb_key(pending_, event.key.keysym.scancode);
        break;
      case SDL_MOUSEMOTION:
        pointer_moved(event.motion.x, event.motion.y, (event.motion.state & SDL_BUTTON_LMASK) != 0);
        break;
      case SDL_MOUSEBUTTONDOWN:
        if (event.button.button == SDL_BUTTON_LEFT) {
          dragging_ = true;
          drag_x_ = event.button.x;
          drag_y_ = event.button.y;
          drag_sent_ = 0;
        }
        break;
      case SDL_MOUSEBUTTONUP:
        if (event.button.button == SDL_BUTTON_LEFT) dragging_ = false;
        break;
      case SDL_MOUSEWHEEL: {
        // A notch away from the user or to the left moves one step into the past.
        const int sign = event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -1 : 1;
        const int steps = sign * (event.wheel.y - event.wheel.x);
        if (pointer_ && steps != 0) pointer_->push_steps(pending_, steps);
        break;
      }
      case SDL_WINDOWEVENT:
        if (event.window.event == SDL_WINDOWEVENT_EXPOSED ||
            event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED)
          show_current();
        if (event.window.event == SDL_WINDOWEVENT_LEAVE) {
          pointer_inside_ = false;
          dragging_ = false;
          pointer_title_.clear();
        }
        break;
      default:
        break;
    }
  }

  void move_pending(std::deque<int>& keys) {
    keys.insert(keys.end(), pending_.begin(), pending_.end());
    pending_.clear();
  }

  void present(const Screen& screen) {
    void* pixels;
    int pitch;
    if (SDL_LockTexture(texture_, nullptr, &pixels, &pitch) == 0) {
      screen_to_argb(screen, static_cast<uint32_t*>(pixels), pitch / 4);
      SDL_UnlockTexture(texture_);
    }
    show_current();
  }

  // Shows the last frame converted, at the window's present size.
  void show_current() {
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    SDL_RenderClear(renderer_);
    SDL_RenderCopy(renderer_, texture_, nullptr, nullptr);
    SDL_RenderPresent(renderer_);
    last_present_ms_ = SDL_GetTicks64();
  }

  int scale_;
  bool video_up_ = false;
  std::string problem_;  // what failed last, until the shell takes it
  SDL_Window* window_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;
  SDL_Texture* texture_ = nullptr;
  std::deque<int> pending_;  // keys that arrived while nobody asked
  uint64_t last_present_ms_ = 0;

  // The title: the program's, the one for what is under the pointer, a notice.
  std::string base_title_ = "Velmora Trendwarden";
  std::string pointer_title_;
  std::string notice_;
  uint64_t notice_until_ms_ = 0;
  std::string shown_title_;

  // The pointer, in screen pixels, and a drag with the left button.
  PointerHandler* pointer_ = nullptr;
  bool pointer_inside_ = false;
  int pointer_x_ = 0, pointer_y_ = 0;
  bool dragging_ = false;
  int drag_x_ = 0, drag_y_ = 0;
  int drag_sent_ = 0;  // steps of this drag already queued
};

}  // namespace

std::unique_ptr<Backend> make_window_backend(int scale) { return std::make_unique<WindowBackend>(scale); }

}  // namespace display
