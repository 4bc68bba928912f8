// Fuzz target: a whole headless session. The bytes give a short index history,
// a pattern map and a forecast stream (written into a private folder in
// memory-backed /dev/shm where there is one), then a key sequence that runs
// through the start-up and the command loop with every redraw, the stream
// update `u` (writing the folder's maph30.prd) and `p` (into /dev/null, or
// /dev/full to fail). Whatever the data, the run must end with a status 0 to
// 3 (never no graphics: the back end is headless), and a forecast stream file
// the run rewrote must load again.
#include <fuzzer/FuzzedDataProvider.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>

#include "display/graphics.h"
#include "store/fileio.h"
#include "engine/prd.h"
#include "shell/app.h"
#include "shell/exit_status.h"

namespace {

std::string g_dir;
FILE* g_null = nullptr;
// One run in eight may hold texts the readers refuse and zero runs that do not
// fit; the others make files that load, so that most runs reach the chart.
// A provider out of bytes answers 0: the tame choice.
bool g_wild = false;

// Numbers as they may stand in a hand-edited file: ordinary closes, the
// extremes of single precision, denormals, zero, and texts the reader may
// refuse.
std::string value_text(FuzzedDataProvider& in, bool close_like) {
  static const char* const kExtremes[] = {
      "0",      "-0",     "1e38",   "-1e38",  "3.4e38", "-3.4e38", "1e39",  "1e-45",
      "1e-40",  "1e-38",  "-1e-45", "nan",    "inf",    "22222",   "100",   "-100",
      "1e6",    "0.001",  "32767",  "-32769", "65536",  "1e10",    "-1e10", "2e9"};
  const int pick = in.ConsumeIntegralInRange<int>(0, 15);
  char text[64];
  if (pick >= 13) {
    const char* extreme = kExtremes[in.ConsumeIntegralInRange<size_t>(0, std::size(kExtremes) - 1)];
    const bool refused = std::string(extreme) == "1e39" || std::string(extreme) == "nan" ||
                         std::string(extreme) == "inf";
    if (!refused || g_wild) return extreme;
    return "3.4e38";
  }
  if (pick >= 11) {
    std::snprintf(text, sizeof text, "%.9g", static_cast<double>(in.ConsumeFloatingPoint<float>()));
    return text;
  }
  if (close_like) {
    std::snprintf(text, sizeof text, "%.2f", 1000.0 + in.ConsumeIntegralInRange<int>(-999, 9000));
  } else {
    std::snprintf(text, sizeof text, "%.6f", in.ConsumeIntegralInRange<int>(-5000000, 5000000) / 1e5);
  }
  return text;
}

void write_text(const std::string& name, const std::string& text) {
  std::ofstream out(g_dir + "/" + name, std::ios::binary | std::ios::trunc);
  out << text;
}

std::string history_text(FuzzedDataProvider& in) {
  // Mostly long enough for the chart window (302 days) and the stream update (201).
  const int days = in.ConsumeBool() ? in.ConsumeIntegralInRange<int>(0, 320)
                                    : in.ConsumeIntegralInRange<int>(300, 720);
  std::string text;
  const int base = in.ConsumeIntegralInRange<int>(1000, 9000);
  for (int d = 0; d < days; ++d) {
    if (in.ConsumeIntegralInRange<int>(0, 31) == 0) {
      text += value_text(in, true);
    } else {
      text += std::to_string(base + d % 97);
    }
    text += "\r\n";
  }
  return text;
}

std::string map_text(FuzzedDataProvider& in) {
  // The first seven make at most three cells; the rest may not fit.
  static const char* const kCounts[] = {"1",    "-5",    "3.9",   "0",    "2", "0.5", "-1e38",
                                        "1e38", "20000", "20200", "20201", "1e9"};
  std::string text;
  int jp = 0;  // cells described so far
  const int entries = in.ConsumeIntegralInRange<int>(0, 40);
  for (int e = 0; e < entries; ++e) {
    if (!g_wild && jp >= engine::kCells - 8) break;
    if (in.ConsumeBool()) {
      text += "0\r\n";
      int count = in.ConsumeIntegralInRange<int>(-10, 2000);
      if (in.ConsumeIntegralInRange<int>(0, 3) == 3) {
        const size_t choice = in.ConsumeIntegralInRange<size_t>(0, std::size(kCounts) - 1);
        if (choice < 7 || g_wild) {
          text += kCounts[choice];
          jp += 3;
          count = 0;
        }
      }
      if (count != 0 || text.back() == '\n') {
        if (!g_wild) count = std::min(count, engine::kCells - 8 - jp);
        text += std::to_string(count);
        jp += std::max(count, 1);
      }
    } else {
      text += value_text(in, false);
      ++jp;
    }
    text += "\r\n";
  }
  if (in.ConsumeBool() && jp < engine::kTableCells) {  // a complete table: marker in cell 20000
    text += "0\r\n" + std::to_string(engine::kTableCells - jp) + "\r\n";
  }
  if (!g_wild || in.ConsumeIntegralInRange<int>(0, 3) != 3) text += "22222\r\n";
  if (in.ConsumeIntegralInRange<int>(0, 3) != 3) {
    text += std::to_string(g_wild ? in.ConsumeIntegralInRange<int>(-2, 205)
                                  : in.ConsumeIntegralInRange<int>(0, 201)) + "\r\n";
    const int choice = in.ConsumeIntegralInRange<int>(0, 7);
    const int flook = choice == 7 ? in.ConsumeIntegralInRange<int>(g_wild ? -5 : 0, 32767)
                                  : in.ConsumeIntegralInRange<int>(0, 60);
    text += std::to_string(flook) + "\r\n";
  }
  return text;
}

std::string prd_text(FuzzedDataProvider& in) {
  std::string text;
  const int days = in.ConsumeIntegralInRange<int>(0, 760);
  for (int d = 0; d < days; ++d) text += value_text(in, false) + "\r\n";
  return text;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  const char* shm = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : (getenv("TMPDIR") ? getenv("TMPDIR") : "/tmp");
  std::string pattern = std::string(shm) + "/velmora-session-XXXXXX";
  if (mkdtemp(pattern.data()) == nullptr) abort();
  g_dir = pattern;
  g_null = std::fopen("/dev/null", "w");
  std::atexit([] {
    for (const char* name : {"djia.dat", "maphc30.map", "maph30.prd"}) unlink((g_dir + "/" + name).c_str());
    rmdir(g_dir.c_str());
  });
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider in(data, size);
  g_wild = in.ConsumeIntegralInRange<int>(0, 7) == 7;
  write_text("djia.dat", history_text(in));
  write_text("maphc30.map", map_text(in));
  const bool have_prd = in.ConsumeIntegralInRange<int>(0, 7) != 0;
  if (have_prd) {
    write_text("maph30.prd", prd_text(in));
  } else {
    unlink((g_dir + "/maph30.prd").c_str());
  }
  std::string before;
  base::Error reason;
  if (!store::read_file_or_empty(g_dir + "/maph30.prd", &before, &reason)) abort();

  static const char kKeys[] = "LL::ll;;tTuUhHdDpPxX\r\0\xe0K";
  auto app = std::make_unique<shell::App>();
  auto backend = display::make_headless_backend();
  app->g.backend = backend.get();
  app->g.text_out = g_null;
  app->data_dir = g_dir;
  app->printer = in.ConsumeIntegralInRange<int>(0, 15) == 0 ? "/dev/full" : "/dev/null";
  const int keys = in.ConsumeIntegralInRange<int>(0, 24);
  int updates = 0;
  for (int k = 0; k < keys && in.remaining_bytes() > 0; ++k) {
    int c = static_cast<uint8_t>(kKeys[in.ConsumeIntegralInRange<size_t>(0, sizeof kKeys - 2)]);
    if ((c == 'u' || c == 'U') && ++updates > 2) c = 'L';  // two updates cover it; more only cost time
    app->g.keys.push_back(c);
  }
  const shell::ExitStatus status = shell::run_to_end([&app] {
    shell::startup(*app);
    shell::command_loop(*app);
  });
  if (status != shell::kExitDone && status != shell::kExitQuit && status != shell::kExitBadInput &&
      status != shell::kExitWriteFailed) {
    abort();
  }
  if (app->g.color < 0 || app->g.color > 15) abort();

  // A rewritten stream file must load again, or the next start would refuse it.
  std::string after;
  if (!store::read_file_or_empty(g_dir + "/maph30.prd", &after, &reason)) abort();
  if (after != before) {
    auto days = std::make_unique<engine::DayArrays>();
    base::Error error;
    if (!engine::parse_prd(after, "maph30.prd", *days, &error)) {
      std::fprintf(stderr, "the program wrote a stream file it cannot read: %s\n", error.message().c_str());
      abort();
    }
  }
  return 0;
}
