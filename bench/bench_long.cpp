// Longer histories cost in proportion: `velmora update`, `learn` and
// `backtest` as whole processes on 33,000 closes against the same command on
// 6000 (5.5 times the days). The goal: within 8 times the time, and memory
// that grows linearly. BM_LongHistory/<command> runs the two in turn in data
// folders of their own and reports the ratios of the wall times, of the
// processor times and of the largest resident memory, and the memory each
// further day costs.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>

#include "bench/fixtures.h"
#include "bench/process.h"

namespace {

namespace fs = std::filesystem;

constexpr int kShort = 6000;
constexpr int kLong = 33000;

// A data folder with `closes` days of the benchmarks' random walk and the
// sample map, in memory (/dev/shm) where there is one, so that the disk's sync
// time does not swamp the computation.
fs::path make_folder(const std::string& name, int closes) {
  const fs::path root = fs::is_directory("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path();
  const fs::path dir = root / ("velmora-bench-long-" + std::to_string(getpid()) + "-" + name);
  fs::create_directories(dir);
  const engine::DayArrays days = bench::full_history(closes);
  std::FILE* out = std::fopen((dir / "djia.dat").c_str(), "w");
  for (int d = 0; d <= days.nod; ++d) std::fprintf(out, "%.2f\r\n", static_cast<double>(days.p[d]));
  std::fclose(out);
  fs::copy_file(std::string(VELMORA_SOURCE_DIR) + "/data/maphc30.map", dir / "maphc30.map",
                fs::copy_options::overwrite_existing);
  return dir;
}

struct Run {
  double wall_s = 0, cpu_s = 0;
  long rss_kb = 0;
};

bool run(const fs::path& dir, int command, Run* total) {
  using Clock = std::chrono::steady_clock;
  const auto t0 = Clock::now();
  bool ok = false;
  switch (command) {
    case 0: ok = bench::run_in(dir, VELMORA_BINARY, {"update"}); break;
    case 1: ok = bench::run_in(dir, VELMORA_BINARY, {"learn", "-o", "learned.map"}); break;
    default: ok = bench::run_in(dir, VELMORA_BINARY, {"backtest"}); break;
  }
  total->wall_s += std::chrono::duration<double>(Clock::now() - t0).count();
  total->cpu_s += bench::last_cpu_s;
  total->rss_kb = std::max(total->rss_kb, bench::last_max_rss_kb);
  return ok;
}

void BM_LongHistory(benchmark::State& state) {
  const int command = static_cast<int>(state.range(0));
  const fs::path short_dir = make_folder("short", kShort);
  const fs::path long_dir = make_folder("long", kLong);
  Run s, l;
  for (auto _ : state) {
    if (!run(short_dir, command, &s)) state.SkipWithError("the command failed on 6000 closes");
    const double before = l.wall_s;
    if (!run(long_dir, command, &l)) state.SkipWithError("the command failed on 33000 closes");
    state.SetIterationTime(l.wall_s - before);
  }
  const auto n = static_cast<double>(state.iterations());
  state.counters["ms_6000"] = s.wall_s * 1e3 / n;
  state.counters["ms_33000"] = l.wall_s * 1e3 / n;
  state.counters["time_ratio"] = s.wall_s > 0 ? l.wall_s / s.wall_s : 0;
  state.counters["cpu_ratio"] = s.cpu_s > 0 ? l.cpu_s / s.cpu_s : 0;
  state.counters["rss_kb_6000"] = static_cast<double>(s.rss_kb);
  state.counters["rss_kb_33000"] = static_cast<double>(l.rss_kb);
  state.counters["rss_ratio"] = s.rss_kb > 0 ? static_cast<double>(l.rss_kb) / static_cast<double>(s.rss_kb) : 0;
  state.counters["bytes_per_day"] = static_cast<double>(l.rss_kb - s.rss_kb) * 1024.0 / (kLong - kShort);
  if (l.wall_s > 8.0 * s.wall_s && l.cpu_s > 8.0 * s.cpu_s) state.SkipWithError("33000 closes took more than 8 times 6000");
  fs::remove_all(short_dir);
  fs::remove_all(long_dir);
}
BENCHMARK(BM_LongHistory)
    ->ArgName("update0_learn1_backtest2")
    ->DenseRange(0, 2)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->MinTime(1.0);

}  // namespace

BENCHMARK_MAIN();
