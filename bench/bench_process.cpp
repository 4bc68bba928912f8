// Whole-process `velmora update` on a 6000-day history, beside its anchor: a
// plain C program doing the same work (bench/update_plain.c: strtof, the
// loops, printf, no checks). Each program is started afresh per iteration in
// its own copy of the data folder, so the time includes loading the program
// and its libraries. The goal: velmora within 1.3 times the plain program.
// BM_UpdateRatio runs the two in turn and reports the ratio, which a busy
// machine disturbs less than two separate timings.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "bench/fixtures.h"
#include "bench/process.h"

namespace {

namespace fs = std::filesystem;

// A data folder with the 6000-day history, the sample map and no stream yet,
// in memory (/dev/shm) where there is one: both programs sync the stream file
// they write, and a disk's sync time would swamp the comparison.
fs::path make_folder(const std::string& name) {
  const fs::path root = fs::is_directory("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path();
  const fs::path dir = root / ("velmora-bench-" + std::to_string(getpid()) + "-" + name);
  fs::create_directories(dir);
  const engine::DayArrays days = bench::full_history();
  std::FILE* out = std::fopen((dir / "djia.dat").c_str(), "w");
  for (int d = 0; d <= days.nod; ++d) std::fprintf(out, "%.2f\n", static_cast<double>(days.p[d]));
  std::fclose(out);
  fs::copy_file(std::string(VELMORA_SOURCE_DIR) + "/data/maphc30.map", dir / "maphc30.map",
                fs::copy_options::overwrite_existing);
  fs::remove(dir / "maph30.prd");
  return dir;
}

using bench::last_cpu_s;
using bench::run_in;

bool run_velmora(const fs::path& dir) { return run_in(dir, VELMORA_BINARY, {"update"}); }
bool run_plain(const fs::path& dir) { return run_in(dir, UPDATE_PLAIN_BINARY, {}); }

void BM_UpdateProcess_PlainC(benchmark::State& state) {
  const fs::path dir = make_folder("plain");
  for (auto _ : state)
    if (!run_plain(dir)) state.SkipWithError("update_plain failed");
  fs::remove_all(dir);
}
BENCHMARK(BM_UpdateProcess_PlainC)->Unit(benchmark::kMillisecond);

void BM_UpdateProcess_Velmora(benchmark::State& state) {
  const fs::path dir = make_folder("velmora");
  for (auto _ : state)
    if (!run_velmora(dir)) state.SkipWithError("velmora update failed");
  fs::remove_all(dir);
}
BENCHMARK(BM_UpdateProcess_Velmora)->Unit(benchmark::kMillisecond);

// Both in turn; the reported time is velmora's, with the ratios of the wall
// times and of the processor times (the children's user and system time, which
// other work on a busy machine disturbs less) as counters.
void BM_UpdateRatio(benchmark::State& state) {
  const fs::path plain_dir = make_folder("ratio-plain");
  const fs::path velmora_dir = make_folder("ratio-velmora");
  using Clock = std::chrono::steady_clock;
  double plain_s = 0, velmora_s = 0, plain_cpu_s = 0, velmora_cpu_s = 0;
  for (auto _ : state) {
    auto t0 = Clock::now();
    if (!run_plain(plain_dir)) state.SkipWithError("update_plain failed");
    auto t1 = Clock::now();
    plain_cpu_s += last_cpu_s;
    if (!run_velmora(velmora_dir)) state.SkipWithError("velmora update failed");
    auto t2 = Clock::now();
    velmora_cpu_s += last_cpu_s;
    plain_s += std::chrono::duration<double>(t1 - t0).count();
    velmora_s += std::chrono::duration<double>(t2 - t1).count();
    state.SetIterationTime(std::chrono::duration<double>(t2 - t1).count());
  }
  state.counters["plain_ms"] = plain_s * 1e3 / static_cast<double>(state.iterations());
  state.counters["velmora_ms"] = velmora_s * 1e3 / static_cast<double>(state.iterations());
  state.counters["ratio"] = plain_s > 0 ? velmora_s / plain_s : 0;
  state.counters["plain_cpu_ms"] = plain_cpu_s * 1e3 / static_cast<double>(state.iterations());
  state.counters["velmora_cpu_ms"] = velmora_cpu_s * 1e3 / static_cast<double>(state.iterations());
  state.counters["cpu_ratio"] = plain_cpu_s > 0 ? velmora_cpu_s / plain_cpu_s : 0;
  fs::remove_all(plain_dir);
  fs::remove_all(velmora_dir);
}
BENCHMARK(BM_UpdateRatio)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

BENCHMARK_MAIN();
