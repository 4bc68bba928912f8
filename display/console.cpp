// The text console. While graphics is open its text lands on the screen in
// cells 8 wide and 16 high (80 columns, 30 rows, counted from 1), each cell
// drawn whole so that new text replaces what stood there; while graphics is
// closed it goes to the text stream.
#include <cstdarg>
#include <cstdio>
#include <string>
#include <unistd.h>

#include "display/font.h"
#include "display/graphics.h"

namespace display {

namespace {

constexpr int kColumns = kWidth / 8;
constexpr int kRows = kHeight / 16;
constexpr uint8_t kConsoleColor = 7;  // light grey on black, as on the DOS console

bool is_terminal(FILE* f) { return isatty(fileno(f)) != 0; }

void draw_cell(Screen& s, int col, int row, unsigned char ch) {
  if (col < 1 || col > kColumns || row < 1 || row > kRows) return;
  const uint8_t* glyph = kFont8x16[ch];
  for (int y = 0; y < 16; ++y) {
    uint8_t* line = &s.at((col - 1) * 8, (row - 1) * 16 + y);
    for (int x = 0; x < 8; ++x) line[x] = (glyph[y] & (0x80 >> x)) ? kConsoleColor : 0;
  }
}

void put_char(Graphics& g, char ch) {
  switch (ch) {
    case '\n':
      g.con_col = 1;
      ++g.con_row;
      return;
    case '\r':
      g.con_col = 1;
      return;
    case '\b':
      if (g.con_col > 1) --g.con_col;
      return;
    case '\a':
      return;
    default:
      draw_cell(g.screen, g.con_col, g.con_row, static_cast<unsigned char>(ch));
      if (++g.con_col > kColumns) {
        g.con_col = 1;
        ++g.con_row;
      }
  }
}

}  // namespace

void clrscr(Graphics& g) {
  g.con_col = g.con_row = 1;
  if (g.open) {
    g.screen.px.fill(0);
  } else if (is_terminal(g.text_out)) {
    std::fputs("\x1b[2J\x1b[H", g.text_out);
    std::fflush(g.text_out);
  }
}

void gotoxy(Graphics& g, int col, int row) {
  if (col < 1 || col > kColumns || row < 1 || row > kRows) return;  // off the console: ignored
  g.con_col = col;
  g.con_row = row;
  if (!g.open && is_terminal(g.text_out)) {
    std::fprintf(g.text_out, "\x1b[%d;%dH", row, col);
    std::fflush(g.text_out);
  }
}

int cprintf(Graphics& g, const char* format, ...) {
  char small[256];
  std::string large;
  va_list args;
  va_start(args, format);
  int n = std::vsnprintf(small, sizeof small, format, args);
  va_end(args);
  if (n < 0) return n;
  const char* text = small;
  if (static_cast<size_t>(n) >= sizeof small) {
    large.resize(static_cast<size_t>(n) + 1);
    va_start(args, format);
    std::vsnprintf(large.data(), large.size(), format, args);
    va_end(args);
    text = large.data();
  }
  if (!g.open) {
    std::fwrite(text, 1, static_cast<size_t>(n), g.text_out);
    std::fflush(g.text_out);
    return n;
  }
  for (int i = 0; i < n; ++i) put_char(g, text[i]);
  if (g.backend) g.backend->offer_frame(g.screen);
  return n;
}

}  // namespace display
