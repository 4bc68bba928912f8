// Importing a price file against loading the history it makes. Both start
// from a file of the same 6000 days: BM_LoadHistory6000 is the anchor (the
// start-up's djia.dat load); BM_ImportYahoo6000 reads the Yahoo-layout CSV,
// parses it and makes the history and dates texts as `velmora import` does,
// without the disk writes. BM_ParseYahoo6000 and BM_ReadCsv6000 are its two
// main parts. Goal: the import within 2 times the load.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "store/data_files.h"
#include "bench/fixtures.h"
#include "engine/dates.h"
#include "store/fileio.h"
#include "engine/history.h"
#include "engine/import.h"

namespace {

// djia.dat and prices.csv of the same 6000 days in a temporary folder.
struct Files {
  std::string folder, history, csv;
  Files() {
    std::string pattern = "/tmp/velmora-bench-import-XXXXXX";
    folder = ::mkdtemp(pattern.data()) ? pattern : "/tmp";
    history = folder + "/djia.dat";
    csv = folder + "/prices.csv";
    const engine::DayArrays days = bench::full_history();
    std::string dat, prices = "Date,Open,High,Low,Close,Adj Close,Volume\n";
    char line[160];
    int day = engine::days_from_civil(2000, 1, 3);
    for (int d = 0; d < engine::kDays; ++d, day += (d % 5 == 0 ? 3 : 1)) {
      const double c = static_cast<double>(days.p[d]);
      std::snprintf(line, sizeof line, "%.2f\r\n", c);
      dat += line;
      std::snprintf(line, sizeof line, "%s,%.6f,%.6f,%.6f,%.6f,%.6f,%d\n", engine::iso_date(day).c_str(), c * 0.999,
                    c * 1.004, c * 0.995, c, c, 250000000 + d);
      prices += line;
    }
    base::Error error;
    store::replace_file(history, dat, &error);
    store::replace_file(csv, prices, &error);
  }
  ~Files() {
    ::unlink(history.c_str());
    ::unlink(csv.c_str());
    ::rmdir(folder.c_str());
  }
};

Files& files() {
  static Files f;
  return f;
}

void BM_LoadHistory6000(benchmark::State& state) {
  auto days = std::make_unique<engine::DayArrays>();
  for (auto _ : state) {
    base::Error error;
    if (!store::load_history(files().history, *days, &error)) state.SkipWithError("load failed");
    benchmark::DoNotOptimize(days->nod);
  }
}
BENCHMARK(BM_LoadHistory6000)->Unit(benchmark::kMicrosecond);

void BM_ImportYahoo6000(benchmark::State& state) {
  auto days = std::make_unique<engine::DayArrays>();
  for (auto _ : state) {
    std::string text;
    base::Error error;
    store::read_file(files().csv, &text, &error);
    engine::ImportedCloses imported;
    base::Error import_error;
    if (!engine::parse_price_csv(text, {}, &imported, &import_error) || imported.closes.size() != 6000u) {
      state.SkipWithError("import failed");
      break;
    }
    const std::string history = engine::format_history(imported.closes);
    engine::fill_days(imported.values, *days);
    const std::string dates = engine::format_dates(imported.dates, *days, imported.closes.back());
    benchmark::DoNotOptimize(dates.size());
  }
}
BENCHMARK(BM_ImportYahoo6000)->Unit(benchmark::kMicrosecond);

// The parts: the CSV parse alone, from memory.
void BM_ParseYahoo6000(benchmark::State& state) {
  std::string text;
  base::Error error;
  store::read_file(files().csv, &text, &error);
  for (auto _ : state) {
    engine::ImportedCloses imported;
    base::Error import_error;
    engine::parse_price_csv(text, {}, &imported, &import_error);
    benchmark::DoNotOptimize(imported.closes.size());
  }
}
BENCHMARK(BM_ParseYahoo6000)->Unit(benchmark::kMicrosecond);

void BM_ReadCsv6000(benchmark::State& state) {
  for (auto _ : state) {
    std::string text;
    base::Error error;
    store::read_file(files().csv, &text, &error);
    benchmark::DoNotOptimize(text.size());
  }
}
BENCHMARK(BM_ReadCsv6000)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
