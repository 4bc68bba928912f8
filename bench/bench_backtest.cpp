// How long `velmora backtest` computes: 5 folds on a full 6000-day history,
// against its anchor, what the same work costs done by hand with the other
// commands (5 learns and 5 stream updates on the history cut at the folds'
// days; goal: the back-test within 1.5 times the anchor), and the drift
// search of one fold alone, which must not dominate. Then `--horizons 1-60`
// against the single back-test at horizon 30 on the same history, of 2,500
// closes (goal: within 3 times it) and of 6,000 (goal: within 2 times); both
// in real time, as the horizons share out their work among the cores, the CPU
// column of the horizons counting every thread.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "bench/fixtures.h"
#include "engine/backtest.h"
#include "engine/forecast.h"
#include "engine/learn.h"

namespace {

using bench::full_history;

constexpr int kFolds = 5;

// The first `closes` closes of the full history.
engine::DayArrays history_of(int closes) {
  engine::DayArrays days = full_history();
  for (size_t d = static_cast<size_t>(closes); d < days.p.size(); ++d) days.p[d] = 0.0f;
  days.nod = static_cast<int16_t>(closes - 1);
  return days;
}

void BM_Backtest(benchmark::State& state) {
  const engine::DayArrays days = history_of(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    engine::Backtest bt;
    base::Error error;
    benchmark::DoNotOptimize(engine::run_backtest(days, {30, 0, kFolds}, &bt, &error));
    benchmark::DoNotOptimize(bt.folds.data());
  }
}
BENCHMARK(BM_Backtest)->Arg(2500)->Arg(6000)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Horizons1To60(benchmark::State& state) {
  const engine::DayArrays days = history_of(static_cast<int>(state.range(0)));
  std::vector<int> horizons;
  for (int h = 1; h <= 60; ++h) horizons.push_back(h);
  for (auto _ : state) {
    std::vector<engine::Backtest> results;
    base::Error error;
    benchmark::DoNotOptimize(engine::run_backtests(days, horizons, 0, kFolds, &results, &error));
    benchmark::DoNotOptimize(results.data());
  }
}
BENCHMARK(BM_Horizons1To60)
    ->Arg(2500)
    ->Arg(6000)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime();

void BM_FiveLearnsAndStreamUpdates(benchmark::State& state) {
  const engine::DayArrays days = full_history();
  auto cut = std::make_unique<engine::DayArrays>();
  for (auto _ : state) {
    for (int k = 0; k < kFolds; ++k) {
      *cut = days;
      cut->nod = days.nod - engine::kAccuracyWindow * k;
      engine::PatternMap pmap;
      engine::TrainingDays span;
      engine::LearnProblem problem;
      benchmark::DoNotOptimize(engine::learn_map(*cut, {30, 0, false}, pmap, &span, &problem));
      engine::compute_stream(*cut, pmap, {});
      benchmark::DoNotOptimize(cut->pred.data());
    }
  }
}
BENCHMARK(BM_FiveLearnsAndStreamUpdates)->Unit(benchmark::kMillisecond);

void BM_DriftSearchOfOneFold(benchmark::State& state) {
  const engine::DayArrays days = full_history();
  engine::TrainingDays span;
  engine::LearnProblem problem;
  engine::plan_training(days, {30, 0, false}, &span, &problem);
  const std::vector<int> training = engine::training_days(days, span, 0);
  for (auto _ : state) benchmark::DoNotOptimize(engine::best_drift(days, training, 30));
}
BENCHMARK(BM_DriftSearchOfOneFold)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
