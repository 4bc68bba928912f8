// The banner of the start-up and the two information screens.
#include "display/graphics.h"
#include "shell/app.h"

namespace shell {

// Three lines of text, drawn one under another on the start-up banner.
const char* const kDistributor[3] = {
    "Harrowgate Quantitative Software",
    "1187 Meridian Pike, Suite 40",
    "Port Callister, OR 97499",
};

// Draws at fixed pixel positions: the two title lines in yellow, the version and the wait line in
// light gray, the distributed-by line in magenta, and the three kDistributor lines in blue, 16
// pixels apart at y 356, 372 and 388.
void draw_banner(display::Graphics& g) {
  display::setcolor(g, display::kYellow);
  display::settextstyle(g, 0, 0, 2);
  display::outtextxy(g, 250, 32, "VELMORA");
  display::outtextxy(g, 186, 60, "TRENDWARDEN");
  display::settextstyle(g, 0, 0, 1);
  display::setcolor(g, display::kLightGray);
  display::outtextxy(g, 280, 85, "Ver. 1.1");
  display::outtextxy(g, 185, 120, "Please wait while system loads...");
  display::setcolor(g, display::kMagenta);
  display::settextstyle(g, 0, 0, 1);
  display::outtextxy(g, 200, 330, "This software is distributed by:");
  display::setcolor(g, display::kBlue);
  display::outtextxy(g, 230, 356, kDistributor[0]);
  display::outtextxy(g, 230, 372, kDistributor[1]);
  display::outtextxy(g, 230, 388, kDistributor[2]);
}

// Clears the screen, writes the key list on the text console and blocks in wait_for_key until a
// key comes. It returns 1 in every case, so its result carries no information.
int helpscreen(display::Graphics& g) {
  display::cleardevice(g);
  display::cprintf(g, "\n\n");
  display::cprintf(g, "  L      =  move left  30 trading days (into past)\n");
  display::cprintf(g, "  :      =  move right 30 trading days (into future)\n");
  display::cprintf(g, "  l      =  move left one day.\n");
  display::cprintf(g, "  ;      =  move right one day.\n");
  display::cprintf(g, "  t      =  return to Today.\n");
  display::cprintf(g, "  u      =  update entire forecast stream\n");
  display::cprintf(g, "  x      =  exit to operating system\n");
  display::cprintf(g, "\n\n           Press ENTER key to return.");
  display::wait_for_key(g);
  return 1;
}

// The look-ahead flook appears twice: once as the span of the forecast and once as the span of the
// blue maximum and minimum lines. The function waits for a key like helpscreen and always returns
// 1.
int docscreen(display::Graphics& g, int flook) {
  display::cleardevice(g);
  display::cprintf(g, "\n");
  display::cprintf(g, "   This program forecasts the Dow Jones Industrial Average\n");
  display::cprintf(g, "percent change within the next %d trading days.\n", flook);
  display::cprintf(g, "It uses machine self-learning techniques to accomplish\n");
  display::cprintf(g, "this difficult task.\n");
  display::cprintf(g, "The white/yellow line is the forecast.\n");
  display::cprintf(g, "The two blue lines above  and below the forecast line\n");
  display::cprintf(g, "are the actual maximum appreciation and depreciation percent\n");
  display::cprintf(g, "of the index within the next %d days.\n", flook);
  display::cprintf(g, "The magenta line at the bottom of the screen is a plot of\n");
  display::cprintf(g, "the index itself.\n\n");
  display::cprintf(g, "Use any text editor to update the DJIA.DAT file daily.\n\n");
  display::cprintf(g, "For complete program documentation, type VELMORA.DOC at DOS.\n");
  display::cprintf(g, "\n\n           Press ENTER key to return.");
  display::wait_for_key(g);
  return 1;
}

}  // namespace shell
