// How long `p` keeps the user waiting before the bytes reach the printer: the
// stream of a busy chart built in memory, and the whole dump to a file; then
// `p` to a PDF (goal within 30 ms), beside the ESC/P dump to a file as anchor;
// and the colour page of the sample's full chart against its dot page (goal:
// at most twice the dot page's time, both within 30 ms).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>

#include "bench/process.h"
#include "store/fileio.h"
#include "print/gdump.h"
#include "print/page_printer.h"
#include "shell/app.h"
#include "shell/module_loader.h"
#include "shell/printing.h"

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
  base::Error error;
  for (auto _ : state) {
    if (!print::send_to_printer(print::gdump_bytes(screen), path, &error)) {
      state.SkipWithError(error.message().c_str());
      break;
    }
  }
  std::remove(path.c_str());
}
BENCHMARK(BM_GdumpToFile)->Unit(benchmark::kMicrosecond);

// The PDF printer from the module as built (the program finds it beside
// itself; this benchmark does not live there).
std::unique_ptr<print::PagePrinter> pdf_printer(std::string* why) {
  auto factory = reinterpret_cast<print::PagePrinterFactory>(
      shell::load_module_file(VELMORA_PRINT_MODULE, "print", why));
  return std::unique_ptr<print::PagePrinter>(factory ? factory() : nullptr);
}

// Every other pixel of every column lit: the most separate dots a screen can
// give the PDF (one rectangle per dot pair).
display::Screen worst_screen() {
  display::Screen s;
  for (int y = 0; y < 480; y += 2)
    for (int x = 0; x < 640; ++x) s.at(x, y) = 15;
  return s;
}

// `p` to pdf:FILE: the page played from the dump, drawn by cairo, written
// safely. Arg 0: the busy chart; arg 1: the worst screen.
void BM_PrintToPdf(benchmark::State& state) {
  std::string why;
  const std::unique_ptr<print::PagePrinter> printer = pdf_printer(&why);
  if (printer == nullptr) {
    state.SkipWithError(why.c_str());
    return;
  }
  const display::Screen screen = state.range(0) == 0 ? chart_like_screen() : worst_screen();
  const std::string path = "/tmp/velmora_bench_page.pdf";
  size_t pdf_bytes = 0;
  for (auto _ : state) {
    const print::PrintedPage page = shell::printed_page(screen, print::Paper::kLetter);
    std::string pdf;
    base::Error error;
    if (!printer->render_pdf(page, &pdf, &error) || !store::replace_file(path, pdf, &error)) {
      state.SkipWithError(error.message().c_str());
      break;
    }
    pdf_bytes = pdf.size();
  }
  state.counters["pdf_bytes"] = static_cast<double>(pdf_bytes);
  std::remove(path.c_str());
}
BENCHMARK(BM_PrintToPdf)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The same without the write: the page and the PDF in memory (the part the
// disk's sync time does not dominate).
void BM_PdfInMemory(benchmark::State& state) {
  std::string why;
  const std::unique_ptr<print::PagePrinter> printer = pdf_printer(&why);
  if (printer == nullptr) {
    state.SkipWithError(why.c_str());
    return;
  }
  const display::Screen screen = chart_like_screen();
  for (auto _ : state) {
    const print::PrintedPage page = shell::printed_page(screen, print::Paper::kLetter);
    std::string pdf;
    base::Error error;
    printer->render_pdf(page, &pdf, &error);
    benchmark::DoNotOptimize(pdf.data());
  }
}
BENCHMARK(BM_PdfInMemory)->Unit(benchmark::kMillisecond);

// The sample data's chart as the program shows it after start-up.
std::unique_ptr<display::Screen> sample_chart() {
  auto backend = display::make_headless_backend();
  auto app = std::make_unique<shell::App>();
  app->g.backend = backend.get();
  app->data_dir = VELMORA_SOURCE_DIR "/data";
  FILE* quiet = std::fopen("/dev/null", "w");
  app->g.text_out = quiet;
  shell::startup(*app);
  std::fclose(quiet);
  return std::make_unique<display::Screen>(app->g.screen);
}

// `p` to pdf:FILE on the sample's full chart, as the program does it: the PDF
// made in memory, then written safely (synced). Arg 0: the colour page; arg
// 1: the dot page played from the ESC/P dump. Second arg 1: the PDF only, in
// memory (the part that the disk's sync time does not dominate).
void BM_PrintFullChart(benchmark::State& state) {
  std::string why;
  const std::unique_ptr<print::PagePrinter> printer = pdf_printer(&why);
  if (printer == nullptr) {
    state.SkipWithError(why.c_str());
    return;
  }
  const std::unique_ptr<display::Screen> screen = sample_chart();
  const bool colour = state.range(0) == 0;
  const bool write = state.range(1) == 0;
  const std::string path = "/tmp/velmora_bench_chart.pdf";
  size_t pdf_bytes = 0;
  for (auto _ : state) {
    std::string pdf;
    base::Error error;
    bool made = false;
    if (colour) {
      print::ColourPage page;
      page.screen = screen.get();
      page.caption = shell::page_caption("1989-12-29", 2527, 0, "data");
      page.footer = shell::page_footer(0);
      made = printer->render_colour_pdf(page, &pdf, &error);
    } else {
      made = printer->render_pdf(shell::printed_page(*screen, print::Paper::kLetter), &pdf, &error);
    }
    if (!made || (write && !store::replace_file(path, pdf, &error))) {
      state.SkipWithError(error.message().c_str());
      break;
    }
    pdf_bytes = pdf.size();
  }
  state.SetLabel(std::string(colour ? "colour page" : "dot page") + (write ? ", written" : ", in memory"));
  state.counters["pdf_bytes"] = static_cast<double>(pdf_bytes);
  std::remove(path.c_str());
}
BENCHMARK(BM_PrintFullChart)
    ->Args({0, 0})->Args({1, 0})->Args({0, 1})->Args({1, 1})
    ->Unit(benchmark::kMillisecond);

// The whole program started, `p` once, ended: what a user waits for, with the
// module's loading and the fonts' first lookup that the loops above do once.
// Arg 0: the colour page; 1: the dot page; 2: no `p` (the start-up alone,
// to subtract). Processor time per run in the counter cpu_ms.
void BM_PrintOnceProcess(benchmark::State& state) {
  const char* page = state.range(0) == 1 ? "dots" : "colour";
  const char* keys = state.range(0) == 2 ? "" : "p";
  double cpu_s = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    if (!bench::run_in(VELMORA_SOURCE_DIR, VELMORA_BINARY,
                       {"-C", "data", "--headless", "--keys", keys, "--printer",
                        "pdf:/tmp/velmora_bench_once.pdf", "--page", page})) {
      state.SkipWithError("the program failed");
      break;
    }
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    cpu_s += bench::last_cpu_s;
  }
  state.SetLabel(state.range(0) == 2 ? "start-up only" : std::string(page) + " page");
  state.counters["cpu_ms"] = benchmark::Counter(cpu_s * 1000, benchmark::Counter::kAvgIterations);
  std::remove("/tmp/velmora_bench_once.pdf");
}
BENCHMARK(BM_PrintOnceProcess)->Arg(0)->Arg(1)->Arg(2)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
