// How long `p` keeps the user waiting before the bytes reach the printer: the
// stream of a busy chart built in memory, and the whole dump to a file.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "print/gdump.h"

namespace {

// A screen lit like a chart: the frame, a dotted grid, four curves, text rows.
display::Screen chart_like_screen() {
  display::Screen s;
  for (int x = 0; x < 640; ++x) s.at(x, 0) = s.at(x, 479) = s.at(x, 2) = s.at(x, 477) = 1;
  for (int y = 0; y < 480; ++y) s.at(0, y) = s.at(639, y) = s.at(2, y) = s.at(637, y) = 1;
  for (int y = 40; y < 440; y += 20)
    for (int x = 10; x < 611; x += 3) s.at(x, y) = 8;
  for (int x = 10; x <= 610; ++x) {
    s.at(x, 340 - (x * 13) % 90) = 15;
    s.at(x, 200 - (x * 7) % 60) = 14;
    s.at(x, 150 + (x * 5) % 40) = 10;
    s.at(x, 250 + (x * 3) % 50) = 4;
  }
  unsigned seed = 1;
  for (int y = 444; y < 474; ++y)
    for (int x = 8; x < 632; ++x) {
      seed = seed * 1103515245u + 12345u;
      if ((seed >> 16) % 4 == 0) s.at(x, y) = 11;
    }
  return s;
}

void BM_GdumpBytes(benchmark::State& state) {
  const display::Screen screen = chart_like_screen();
  for (auto _ : state) benchmark::DoNotOptimize(print::gdump_bytes(screen));
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(print::kGdumpSize));
}
BENCHMARK(BM_GdumpBytes)->Unit(benchmark::kMicrosecond);

void BM_GdumpToFile(benchmark::State& state) {
  const display::Screen screen = chart_like_screen();
  const std::string path = "/tmp/velmora_bench_PRN";
  engine::Error error;
  for (auto _ : state) {
    if (!print::send_to_printer(print::gdump_bytes(screen), path, &error)) {
      state.SkipWithError(error.message().c_str());
      break;
    }
  }
  std::remove(path.c_str());
}
BENCHMARK(BM_GdumpToFile)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
