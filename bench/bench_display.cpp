// The cost of drawing a chart-like frame on the in-memory screen, and of
// converting a frame to window pixels.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "display/graphics.h"

namespace {

using namespace display;

// A frame shaped like the chart: clear, 1,500 short curve segments across the
// screen, 40 strings of graphics text, 5 console readouts.
void BM_ChartLikeFrame(benchmark::State& state) {
  auto device = open_offscreen();
  Graphics& g = device->g;
  std::vector<int> ys(301);
  for (int i = 0; i <= 300; ++i) ys[i] = static_cast<int>(200 - 80 * std::sin(i * 0.07) * std::cos(i * 0.013));
  for (auto _ : state) {
    cleardevice(g);
    setlinestyle(g, 0, 0, 1);
    for (int curve = 0; curve < 5; ++curve) {
      setcolor(g, 9 + curve);
      moveto(g, 610, ys[0] + curve * 50);
      for (int i = 1; i <= 300; ++i) lineto(g, 610 - 2 * i, ys[i] + curve * 50 - (curve == 4 ? 400 : 0));
    }
    settextstyle(g, 0, 0, 1);
    setcolor(g, 3);
    for (int i = 0; i < 40; ++i) outtextxy(g, 610 - (i % 4) * 150, 20 + i * 11, "+12.5%  .");
    for (int row = 5; row < 10; ++row) {
      gotoxy(g, 7, row);
      cprintf(g, "Accuracy = %5.1f percent", 61.25 + row);
    }
    benchmark::DoNotOptimize(g.screen.px.data());
  }
}
BENCHMARK(BM_ChartLikeFrame)->Unit(benchmark::kMicrosecond);

void BM_FrameToArgb(benchmark::State& state) {
  Screen screen;
  for (size_t i = 0; i < screen.px.size(); ++i) screen.px[i] = static_cast<uint8_t>((i * 7 + i / 640) % 16);
  std::vector<uint32_t> argb(kWidth * kHeight);
  for (auto _ : state) {
    screen_to_argb(screen, argb.data());
    benchmark::DoNotOptimize(argb.data());
  }
}
BENCHMARK(BM_FrameToArgb)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
