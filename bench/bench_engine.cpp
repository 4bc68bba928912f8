// How fast the engine loads a full data set and runs the stream update.
// BM_BareForecastWork is the floor the update is measured against: only the
// 199 map reads per day with their bucket arithmetic. Goal: the update's
// computation (BM_StreamCompute) at most 1.5 times that floor.
#include <benchmark/benchmark.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "store/data_files.h"
#include "bench/fixtures.h"
#include "engine/accuracy.h"
#include "store/fileio.h"
#include "engine/forecast.h"
#include "engine/history.h"
#include "engine/pattern_map.h"
#include "engine/prd.h"
#include "shell/app.h"
#include "shell/folder_stream.h"

namespace {

using bench::full_history;

// A full map: every cell of the table non-zero (no zero runs), the marker, focus, flook.
engine::PatternMap full_map() {
  engine::PatternMap pmap;
  pmap.map.assign(engine::kCells, 0.0f);
  unsigned seed = 777;
  for (int i = 0; i < engine::kTableCells; ++i) {
    seed = seed * 1103515245u + 12345u;
    pmap.map[i] = (static_cast<float>((seed >> 8) % 20001) - 10000.0f) / 1e6f + 1e-7f;
  }
  pmap.map[engine::kTableCells] = engine::kEndMarker;
  pmap.flook = 30;
  return pmap;
}

// The three files of a full data set in a temporary folder, made once.
struct DataFolder {
  std::string path;
  DataFolder() {
    std::string pattern = "/tmp/velmora-bench-XXXXXX";
    path = ::mkdtemp(pattern.data()) ? pattern : "/tmp";
    engine::DayArrays days = full_history();
    engine::PatternMap pmap = full_map();
    std::string history, map;
    char line[64];
    for (int d = 0; d < engine::kDays; ++d) {
      std::snprintf(line, sizeof line, "%.2f\r\n", static_cast<double>(days.p[d]));
      history += line;
      days.pred[d] = static_cast<float>(d % 11) * 0.37f - 2.0f;
    }
    for (int i = 0; i < engine::kTableCells; ++i) {
      std::snprintf(line, sizeof line, "%.9g\r\n", static_cast<double>(pmap.map[i]));
      map += line;
    }
    map += "22222\r\n0\r\n30\r\n";
    base::Error error;
    store::replace_file(path + "/djia.dat", history, &error);
    store::replace_file(path + "/maphc30.map", map, &error);
    store::replace_file(path + "/maph30.prd", engine::format_prd(days), &error);
  }
  ~DataFolder() {
    for (const char* name : {"djia.dat", "maphc30.map", "maph30.prd", "maph30.for"}) {
      ::unlink((path + "/" + name).c_str());
    }
    ::rmdir(path.c_str());
  }
};

DataFolder& data_folder() {
  static DataFolder folder;
  return folder;
}

void BM_LoadThreeFiles(benchmark::State& state) {
  const std::string& dir = data_folder().path;
  for (auto _ : state) {
    engine::Model model;
    base::Error error;
    bool ok = store::load_history(dir + "/djia.dat", model.days, &error) &&
              engine::reserve_map(model.pmap) && engine::init_map(model.pmap) &&
              store::rd_cond(dir + "/maphc30.map", model.pmap, nullptr, &error) &&
              store::input_prd(dir + "/maph30.prd", model.days, &error);
    if (!ok) state.SkipWithError(error.message().c_str());
    benchmark::DoNotOptimize(model.days.pred.data());
  }
}
BENCHMARK(BM_LoadThreeFiles)->Unit(benchmark::kMillisecond);

// Only the bare work: for each day 201..5999, 199 map reads chosen by the
// bucket arithmetic, and the mean stored.
void BM_BareForecastWork(benchmark::State& state) {
  engine::DayArrays days = full_history();
  const engine::PatternMap pmap = full_map();
  for (auto _ : state) {
    const float* p = days.p.data();
    const float* map = pmap.map.data();
    for (int ref = 201; ref <= days.nod; ++ref) {
      const double base = p[ref];
      float sum = 0.0f;
      for (int lag = 1; lag <= 199; ++lag) {
        double v = (base - static_cast<double>(p[ref - lag])) / base * 100.0 + 50.0;
        int bucket = v >= 99.0 ? 99 : (v >= 0.0 ? static_cast<int>(v) : 0);
        sum += map[bucket * 200 + lag];
      }
      days.pred[ref] = static_cast<float>(static_cast<double>(sum) / 199.0 * 100.0);
    }
    benchmark::DoNotOptimize(days.pred.data());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_BareForecastWork)->Unit(benchmark::kMillisecond);

// The update's computation of days 201..5999 with a per-day progress callback
// that keeps the last whole percent, as the progress bar does.
void BM_StreamCompute(benchmark::State& state) {
  engine::DayArrays days = full_history();
  engine::PatternMap pmap = full_map();
  int shown = -1;
  engine::DayProgress progress = [&shown](int, double percent) {
    int whole = static_cast<int>(percent);
    if (whole != shown) shown = whole;
  };
  for (auto _ : state) {
    engine::compute_stream(days, pmap, progress);
    benchmark::DoNotOptimize(days.pred.data());
    benchmark::DoNotOptimize(shown);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_StreamCompute)->Unit(benchmark::kMillisecond);

// The whole stream update as velmora update and the window's u run it:
// reading the folder's files, the computation, rewriting maph30.prd with its
// tie (each synced to disk) and the accuracy figure.
void BM_StreamUpdateWithWrite(benchmark::State& state) {
  const std::string& dir = data_folder().path;
  for (auto _ : state) {
    base::Error error;
    std::string hint;
    shell::StreamUpdate update;
    if (!shell::update_folder_stream(dir, "bench", true, nullptr, &update, &error, &hint) || !update.written) {
      state.SkipWithError((update.written ? error : update.write_error).message().c_str());
    }
    benchmark::DoNotOptimize(update.model->accuracy);
  }
}
BENCHMARK(BM_StreamUpdateWithWrite)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
