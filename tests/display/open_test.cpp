// Opening and closing graphics: the failure without a display, the error for
// drawing while nothing is open, and the PNG round trip of the screen.
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>

#include "display/backends/window.h"
#include "tests/screen_compare.h"

namespace display {
namespace {

using testing::Device;

// The exact console text expected from one drawing call made while graphics is closed, including
// its CR LF pairs and the blank line after it.
const char kNotOpen[] = "\r\nBGI Error: Graphics not initialized (use 'initgraph')\r\n\r\n";

// Every call in the list, closegraph included, must throw NotInitialized, print kNotOpen exactly
// once, and leave the screen blank.
TEST(Open, GraphicsOperationsWhileClosedSayNotInitialized) {
  const std::pair<const char*, std::function<void(Graphics&)>> ops[] = {
      {"cleardevice", [](Graphics& g) { cleardevice(g); }},
      {"setcolor", [](Graphics& g) { setcolor(g, 1); }},
      {"setlinestyle", [](Graphics& g) { setlinestyle(g, 0, 0, 3); }},
      {"setpalette", [](Graphics& g) { setpalette(g, 0, 0); }},
      {"settextstyle", [](Graphics& g) { settextstyle(g, 0, 0, 2); }},
      {"outtextxy", [](Graphics& g) { outtextxy(g, 0, 0, "A"); }},
      {"moveto", [](Graphics& g) { moveto(g, 0, 0); }},
      {"lineto", [](Graphics& g) { lineto(g, 9, 9); }},
      {"rectangle", [](Graphics& g) { rectangle(g, 0, 0, 9, 9); }},
      {"getpixel", [](Graphics& g) { getpixel(g, 0, 0); }},
      {"closegraph", [](Graphics& g) { closegraph(g); }},
  };
  // A fresh Device for each call, closed first, so that only the call under test writes to its
  // console.
  for (const auto& [name, op] : ops) {
    Device d;
    closegraph(d.g);
    EXPECT_THROW(op(d.g), NotInitialized) << name << " went on while graphics was closed";
    // Comparing the whole console text proves that the message is written once, before the throw.
    EXPECT_EQ(d.console_text(), kNotOpen) << name;
    EXPECT_TRUE(testing::screens_equal(Screen{}, d.g.screen)) << name;
  }
}

// detectgraph fills in the -1 driver and mode, and initgraph takes an empty driver path.
// graphresult 0 is success, and its message is "No error".
TEST(Open, InitgraphOpensACleanScreen) {
  Device d;
  int16_t driver = -1, mode = -1;
  detectgraph(d.g, &driver, &mode);
  initgraph(d.g, &driver, &mode, "");
  EXPECT_EQ(graphresult(d.g), 0);
  EXPECT_TRUE(d.g.open);
  EXPECT_STREQ(grapherrormsg(0), "No error");
}

// Runs with no display at all: SDL finds only its invisible fallback, which is
// no usable display, so the window cannot open.
TEST(Open, WithoutADisplayInitgraphFailsAndDrawingEndsTheProgram) {
  // Removes every variable that could point the window backend at a display or at a chosen video
  // driver.
  unsetenv("DISPLAY");
  unsetenv("WAYLAND_DISPLAY");
  unsetenv("SDL_VIDEODRIVER");
  // This test uses the real window backend, not the test Device, with console text captured in
  // memory.
  std::unique_ptr<Backend> window = make_window_backend();
  Graphics g;
  g.backend = window.get();
  char* text = nullptr;
  size_t size = 0;
  // open_memstream updates text and size only on flush or close, so they are read only after the
  // fclose below.
  g.text_out = open_memstream(&text, &size);
  int16_t driver, mode;
  detectgraph(g, &driver, &mode);
  initgraph(g, &driver, &mode, "");
  int result = graphresult(g);
  // A failed initgraph shows up as a negative graphresult, and the graphics stays closed.
  EXPECT_LT(result, 0);
  EXPECT_STREQ(grapherrormsg(result), "Graphics hardware not detected");
  EXPECT_FALSE(g.open);
  // While graphics is closed, cprintf goes to the text stream. The captured text is therefore this
  // line followed by kNotOpen from cleardevice.
  cprintf(g, "initgraph error: %s.\n", grapherrormsg(result));
  EXPECT_THROW(cleardevice(g), NotInitialized) << "cleardevice went on without a screen";
  std::fclose(g.text_out);
  EXPECT_EQ(std::string(text, size),
            std::string("initgraph error: Graphics hardware not detected.\n") + kNotOpen);
  std::free(text);
}

// Prefixing the file name with the process id keeps concurrent test runs from sharing a temp file.
std::string temp_path(const char* name) {
  return (std::filesystem::temp_directory_path() / (std::to_string(getpid()) + name)).string();
}

// Palette indices 0–15 repeat twice over the first 32 pixels of row 1. Each one must come out as
// an opaque ARGB word holding that palette entry.
TEST(Frames, WindowPixelsAreThePaletteColours) {
  Screen screen;
  for (int i = 0; i < 32; ++i) screen.at(i, 1) = static_cast<uint8_t>(i % 16);
  const int pitch_px = kWidth + 4;  // rows with room to spare, as a texture may have
  // The buffer is pre-filled with 1, so any word the conversion leaves alone can be detected.
  std::vector<uint32_t> argb(static_cast<size_t>(pitch_px) * kHeight, 1);
  screen_to_argb(screen, argb.data(), pitch_px);
  // Pixel i,1 lands at pitch_px + i, because rows advance by the pitch, not by kWidth.
  for (int i = 0; i < 32; ++i) EXPECT_EQ(argb[pitch_px + i], 0xFF000000u | kPalette[i % 16]) << i;
  EXPECT_EQ(argb[0], 0xFF000000u);
  // argb[kWidth] is the first of the four padding words after row 0.
  EXPECT_EQ(argb[kWidth], 1u);  // the spare room is left alone
}

TEST(Png, RoundTripKeepsEveryIndex) {
  Screen screen;
  // The fixed seed gives the same screen of indices 0–15 on every run.
  std::mt19937 random(7);
  for (uint8_t& px : screen.px) px = static_cast<uint8_t>(random() % 16);
  const std::string path = temp_path("_round_trip.png");
  base::Error error;
  ASSERT_TRUE(testing::save_png(screen, path));
  Screen back;
  ASSERT_TRUE(read_png(path, &back, &error)) << error.message();
  EXPECT_TRUE(testing::screens_equal(screen, back));
  std::remove(path.c_str());
}

// Builds damaged versions of a valid screen PNG, and finally uses a missing file, to check that
// read_png fails and names the file and the reason.
TEST(Png, RefusesWhatIsNotAScreenPictureAndSaysWhy) {
  const std::string path = temp_path("_not_a_screen.png");
  Screen screen, back;
  base::Error error;
  ASSERT_TRUE(testing::save_png(screen, path));
  std::ifstream in(path, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), {});
  in.close();
  // The inner scope closes the ofstream so the file is fully written before read_png opens it.
  // error is reset so that each check sees only this read's report.
  const auto refused = [&](const std::string& contents, const std::string& reason) {
    {
      std::ofstream out(path, std::ios::binary | std::ios::trunc);
      out << contents;
    }
    error = {};
    EXPECT_FALSE(read_png(path, &back, &error));
    EXPECT_EQ(error.file, path) << error.message();
    EXPECT_NE(error.message().find(reason), std::string::npos) << error.message();
  };
  // Half the bytes of a valid file should be reported as a read error.
  refused(bytes.substr(0, bytes.size() / 2), "Read Error");  // cut short
  refused("not a picture\n", "Not a PNG file");
  std::remove(path.c_str());
  // With the file removed, the message takes the form "<path>: cannot read: <system reason>".
  error = {};
  EXPECT_FALSE(read_png(path, &back, &error));
  EXPECT_EQ(error.message(), path + ": cannot read: No such file or directory");
}

}  // namespace
}  // namespace display
