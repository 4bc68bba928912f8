// Speed of the chart: a full redraw on a 6000-day history (goal under 1 ms),
// and the interactive start-up from the data files to the first chart
// (goal under 30 ms), on the headless back end.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "chart/chart.h"
#include "display/graphics.h"
#include "shell/app.h"

namespace {

namespace fs = std::filesystem;

// A 6000-day random-walk history with a forecast for every day.
std::unique_ptr<engine::Model> long_model() {
  auto m = std::make_unique<engine::Model>();
  m->days.nod = engine::kDays - 1;
  uint32_t seed = 12345;
  float close = 1000.0f;
  for (int d = 0; d < engine::kDays; ++d) {
    seed = seed * 1664525u + 1013904223u;
    close *= 1.0f + static_cast<float>(static_cast<int>((seed >> 8) % 2001) - 1000) / 50000.0f;
    m->days.p[d] = close;
    m->days.pred[d] = 4.0f * std::sin(static_cast<float>(d) / 13.0f);
  }
  m->pmap.flook = 30;
  m->accuracy = 61.0f;
  return m;
}

void BM_Redraw6000Days(benchmark::State& state) {
  auto model = long_model();
  auto device = display::open_offscreen();
  display::Graphics* g = &device->g;
  const chart::View view{static_cast<int>(state.range(0))};
  for (auto _ : state) {
    chart::redraw(*g, *model, view);
    benchmark::DoNotOptimize(g->screen.px.data());
  }
}
BENCHMARK(BM_Redraw6000Days)->Arg(0)->Arg(2000)->Unit(benchmark::kMicrosecond);

void BM_MkBoxWithZoom(benchmark::State& state) {
  auto device = display::open_offscreen();
  display::Graphics* g = &device->g;
  for (auto _ : state) {
    chart::mk_box(*g);
    benchmark::DoNotOptimize(g->screen.px.data());
  }
}
BENCHMARK(BM_MkBoxWithZoom)->Unit(benchmark::kMicrosecond);

// Start-up on a data folder: history, map block, graphics, frame, banner,
// map file, forecast stream, accuracy, first chart. Arg 0: the sample data;
// arg 1: a 6000-day history with the sample map and a full forecast stream.
void BM_StartToFirstChart(benchmark::State& state) {
  std::string dir = std::string(VELMORA_SOURCE_DIR) + "/data";
  fs::path temp;
  if (state.range(0) == 1) {
    temp = fs::temp_directory_path() / ("velmora-bench-" + std::to_string(getpid()));
    fs::create_directories(temp);
    fs::copy_file(dir + "/maphc30.map", temp / "maphc30.map", fs::copy_options::overwrite_existing);
    auto model = long_model();
    std::ofstream history(temp / "djia.dat"), prd(temp / "maph30.prd");
    char line[64];
    for (int d = 0; d < engine::kDays; ++d) {
      std::snprintf(line, sizeof line, "%.2f\r\n", model->days.p[d]);
      history << line;
      std::snprintf(line, sizeof line, "%f\r\n", model->days.pred[d]);
      prd << line;
    }
    dir = temp.string();
  }
  for (auto _ : state) {
    auto backend = display::make_headless_backend();
    auto app = std::make_unique<shell::App>();
    app->g.backend = backend.get();
    app->data_dir = dir;
    shell::startup(*app);
    benchmark::DoNotOptimize(app->g.screen.px.data());
  }
  if (!temp.empty()) fs::remove_all(temp);
}
BENCHMARK(BM_StartToFirstChart)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
