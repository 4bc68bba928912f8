// Speed of the store's commit on a 6000-close folder: keeping the files as a
// generation (copies, those kept already linked to) and writing the unit,
// as a nightly fetch does once a day. Goal: under 5 ms. Each round adds one
// close to the history (so its copy is new each time, as at night) while
// the map and the stream stay as they were (kept once). Arg 0 works in
// memory (/dev/shm), arg 1 on the disk of the temporary folder (the second
// arg 1: the unit alone, without a generation, for comparison); every 25
// rounds the generations start again, as pruning keeps about that many.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "bench/fixtures.h"
#include "engine/state.h"
#include "store/generations.h"

namespace {

namespace fs = std::filesystem;

void write_all(const fs::path& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

// The same unit written without a generation: what keeping one adds is the
// difference between the two.
void BM_Commit6000(benchmark::State& state);
void BM_UnitAlone6000(benchmark::State& state) { BM_Commit6000(state); }

void BM_Commit6000(benchmark::State& state) {
  const bool alone = state.range(1) != 0;
  const fs::path root = state.range(0) == 0 && fs::is_directory("/dev/shm") ? fs::path("/dev/shm")
                                                                            : fs::temp_directory_path();
  const fs::path dir = root / ("velmora-bench-store-" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  const engine::DayArrays days = bench::full_history();
  std::string history, stream;
  char line[64];
  for (int d = 0; d <= days.nod; ++d) {
    std::snprintf(line, sizeof line, "%.2f\r\n", static_cast<double>(days.p[static_cast<size_t>(d)]));
    history += line;
    stream += "0.500000\r\n";
  }
  write_all(dir / "djia.dat", history);
  write_all(dir / "maph30.prd", stream);
  fs::copy_file(std::string(VELMORA_SOURCE_DIR) + "/data/maphc30.map", dir / "maphc30.map");
  int round = 0;
  for (auto _ : state) {
    if (round % 25 == 0) {
      state.PauseTiming();
      fs::remove_all(dir / "generations");
      state.ResumeTiming();
    }
    ++round;
    history += "1000.00\r\n";
    const store::FileContent unit[] = {{(dir / "djia.dat").string(), history}};
    base::Error error;
    if (alone) {
      if (!store::replace_files(unit, &error)) state.SkipWithError(("unit: " + error.message()).c_str());
      continue;
    }
    const store::Commit done = store::commit(dir.string(), "fetch", {std::begin(unit), std::end(unit)}, &error);
    if (done.outcome != store::Commit::changed || done.generation.empty()) {
      state.SkipWithError(("commit: " + error.message()).c_str());
      break;
    }
  }
  fs::remove_all(dir);
}
BENCHMARK(BM_Commit6000)->Args({0, 0})->Args({1, 0})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UnitAlone6000)->Args({0, 1})->Args({1, 1})->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
