// How long `velmora learn` computes on a full history: learning the map from
// 6000 days (goal: under 100 ms), and turning it into the map file text.
#include <benchmark/benchmark.h>

#include "bench/fixtures.h"
#include "engine/learn.h"

namespace {

using bench::full_history;

// Each iteration learns into a fresh PatternMap, TrainingDays and LearnProblem, so every run
// starts from empty outputs; only learn_map is inside the timed loop. The registered runs are
// Arg(0) and Arg(1), named "all", and they set the third LearnOptions field to false and true.
// DoNotOptimize on the map's data keeps the learned map from being optimised away.
void BM_LearnMap(benchmark::State& state) {
  const engine::DayArrays days = full_history();
  const engine::LearnOptions options{30, 0, state.range(0) != 0};
  for (auto _ : state) {
    engine::PatternMap pmap;
    engine::TrainingDays span;
    engine::LearnProblem problem;
    benchmark::DoNotOptimize(engine::learn_map(days, options, pmap, &span, &problem));
    benchmark::DoNotOptimize(pmap.map.data());
  }
}
BENCHMARK(BM_LearnMap)->Arg(0)->Arg(1)->ArgName("all")->Unit(benchmark::kMillisecond);

// The map is learned once, with default options, before the loop, so only format_map's text
// building is timed.
void BM_FormatMap(benchmark::State& state) {
  engine::PatternMap pmap;
  engine::TrainingDays span;
  engine::LearnProblem problem;
  engine::learn_map(full_history(), {}, pmap, &span, &problem);
  for (auto _ : state) benchmark::DoNotOptimize(engine::format_map(pmap));
}
BENCHMARK(BM_FormatMap)->Unit(benchmark::kMillisecond);

// The map is learned once from the same days it is then evaluated on, so the loop times
// evaluate_map alone.
void BM_EvaluateMap(benchmark::State& state) {
  const engine::DayArrays days = full_history();
  engine::PatternMap pmap;
  engine::TrainingDays span;
  engine::LearnProblem problem;
  engine::learn_map(days, {}, pmap, &span, &problem);
  for (auto _ : state) benchmark::DoNotOptimize(engine::evaluate_map(days, pmap));
}
BENCHMARK(BM_EvaluateMap)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
