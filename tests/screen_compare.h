// Comparing screens in tests, for every layer: expected pictures as ASCII
// art or golden PNGs, and failures that name the first differing pixel and
// both colours.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "display/graphics.h"

namespace display::testing {

// A picture whose top-left is (left, top): '.' is colour 0, '#' is `ink`, a
// hex digit is that colour. Everything outside it must be `outside`.
struct Art {
  int left = 0;
  int top = 0;
  std::vector<std::string> rows;
};

inline int art_colour(char c, int ink) {
  if (c == '#') return ink;
  if (c == '.') return 0;
  return std::stoi(std::string(1, c), nullptr, 16);
}

// The screen equals `art` inside it and `outside` everywhere else.
inline ::testing::AssertionResult screen_is(const Screen& screen, const Art& art, int ink,
                                            int outside = 0) {
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      int want = outside;
      int ay = y - art.top, ax = x - art.left;
      if (ay >= 0 && ay < static_cast<int>(art.rows.size()) && ax >= 0 &&
          ax < static_cast<int>(art.rows[ay].size()))
        want = art_colour(art.rows[ay][ax], ink);
      if (screen.at(x, y) != want)
        return ::testing::AssertionFailure() << "first difference at (" << x << "," << y << "): expected colour "
                                             << want << ", found " << int(screen.at(x, y));
    }
  }
  return ::testing::AssertionSuccess();
}

// Two screens are equal, inside the box (x0,y0)-(x1,y1) when one is given.
inline ::testing::AssertionResult screens_equal(const Screen& want, const Screen& got, int x0 = 0,
                                                int y0 = 0, int x1 = kWidth - 1, int y1 = kHeight - 1) {
  for (int y = y0; y <= y1; ++y)
    for (int x = x0; x <= x1; ++x)
      if (want.at(x, y) != got.at(x, y))
        return ::testing::AssertionFailure() << "first difference at (" << x << "," << y << "): expected colour "
                                             << int(want.at(x, y)) << ", found " << int(got.at(x, y));
  return ::testing::AssertionSuccess();
}

// Saves `screen` as a PNG at `path` (a failed golden's picture as drawn, for
// a person to look at); false when it could not be written.
inline bool save_png(const Screen& screen, const std::string& path) {
  std::string bytes;
  base::Error error;
  if (!encode_png(screen, &bytes, &error)) return false;
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
  return static_cast<bool>(out.flush());
}

// The screen equals the golden picture `folder`/`name`.png, which a person has
// looked at. On a mismatch (or no golden) the screen as drawn is written next
// to the test program as `name`.actual.png for a look, and the failure says so.
inline ::testing::AssertionResult matches_golden(const Screen& drawn, const std::string& folder,
                                                 const std::string& name) {
  auto want = std::make_unique<Screen>();
  base::Error error;
  ::testing::AssertionResult same = read_png(folder + "/" + name + ".png", want.get(), &error)
                                        ? screens_equal(*want, drawn)
                                        : ::testing::AssertionFailure() << "no golden: " << error.message();
  if (!same) {
    save_png(drawn, name + ".actual.png");
    same << "; the picture as drawn is in " << name << ".actual.png";
  }
  return same;
}

// An open device on the headless back end, with its text console captured.
struct Device {
  std::unique_ptr<OffscreenDevice> device = open_offscreen();
  Graphics& g = device->g;
  char* text = nullptr;
  size_t text_size = 0;

  Device() { g.text_out = open_memstream(&text, &text_size); }
  Device(const Device&) = delete;
  Device& operator=(const Device&) = delete;
  ~Device() {
    std::fclose(g.text_out);
    std::free(text);
  }
  std::string console_text() {
    std::fflush(g.text_out);
    return std::string(text, text_size);
  }
};


}  // namespace display::testing
