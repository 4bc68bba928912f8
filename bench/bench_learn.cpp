// How long `velmora learn` computes on a full history: learning the map from
// 6000 days (goal: under 100 ms), and turning it into the map file text.
#include <benchmark/benchmark.h>

#include "engine/learn.h"

namespace {

// A full 6000-day random walk around 1000, a fixed seed so every run learns
// the same map.
engine::DayArrays full_history() {
  engine::DayArrays days;
  unsigned seed = 12345;
  double close = 1000.0;
  for (int d = 0; d < engine::kDays; ++d) {
    seed = seed * 1103515245u + 12345u;
    const double step = (static_cast<double>((seed >> 8) % 2001) - 1000.0) / 1000.0;  // -1..1
    close *= 1.0 + 0.012 * step;
    days.p[d] = static_cast<float>(close);
  }
  days.nod = engine::kDays - 1;
  return days;
}

void BM_LearnMap(benchmark::State& state) {
  const engine::DayArrays days = full_history();
  const engine::LearnOptions options{30, 0, state.range(0) != 0};
  for (auto _ : state) {
    engine::PatternMap pmap;
    engine::TrainingDays span;
    engine::DataError error;
    benchmark::DoNotOptimize(engine::learn_map(days, options, pmap, &span, &error));
    benchmark::DoNotOptimize(pmap.map.data());
  }
}
BENCHMARK(BM_LearnMap)->Arg(0)->Arg(1)->ArgName("all")->Unit(benchmark::kMillisecond);

void BM_FormatMap(benchmark::State& state) {
  engine::PatternMap pmap;
  engine::TrainingDays span;
  engine::DataError error;
  engine::learn_map(full_history(), {}, pmap, &span, &error);
  for (auto _ : state) benchmark::DoNotOptimize(engine::format_map(pmap));
}
BENCHMARK(BM_FormatMap)->Unit(benchmark::kMillisecond);

void BM_EvaluateMap(benchmark::State& state) {
  const engine::DayArrays days = full_history();
  engine::PatternMap pmap;
  engine::TrainingDays span;
  engine::DataError error;
  engine::learn_map(days, {}, pmap, &span, &error);
  for (auto _ : state) benchmark::DoNotOptimize(engine::evaluate_map(days, pmap));
}
BENCHMARK(BM_EvaluateMap)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
