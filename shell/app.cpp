// The start-up sequence and the command loop of the interactive chart.
// Contents: files and errors; start-up; stream update; commands; --keys text.
#include "shell/app.h"

#include <cstdio>

#include "engine/accuracy.h"
#include "engine/forecast.h"
#include "engine/history.h"
#include "engine/pattern_map.h"
#include "engine/prd.h"
#include "print/gdump.h"
#include "shell/command_line.h"
#include "shell/exit_status.h"
#include "shell/paths.h"

namespace shell {

std::string data_path(const App& app, const std::string& file_name) {
  return in_folder(app.data_dir, file_name);
}

namespace {

// A data file fault: graphics (if open) is closed first so the line lands on
// the text console, then the one line goes to stderr and the run ends.
[[noreturn]] void data_failure(App& app, const engine::Error& error) {
  if (app.g.open) display::closegraph(app.g);
  report(error);
  throw EndRun{kExitBadInput};
}

}  // namespace

void redraw(App& app) {
  chart::redraw(app.g, app.model, app.view);
}

void startup(App& app) {
  display::Graphics& g = app.g;
  engine::Error error;
  display::clrscr(g);
  if (!engine::load_history(data_path(app, engine::kHistoryFile), app.model.days, &error)) {
    data_failure(app, error);
  }
  if (!engine::reserve_map(app.model.pmap)) {
    display::cprintf(g, "failed to allocate memory\n");
    throw EndRun{kExitQuit};
  }
  const int result = chart::opengraph(g);
  if (result < 0) {
    // Said on the text console, and time to read it before the end.
    display::cprintf(g, "initgraph error: %s.\n", display::grapherrormsg(result));
    display::delay(g, 3000);
  }
  chart::setup_screen(g);  // without graphics, the run ends here (NotInitialized)
  chart::mk_box(g);
  draw_banner(g);
  engine::init_map(app.model.pmap);
  const auto progress = [&g](int ipct) {
    display::gotoxy(g, 24, 11);
    display::cprintf(g, "%d percent complete reading files.", ipct);
  };
  if (!engine::rd_cond(data_path(app, engine::kMapFile), app.model.pmap, progress, &error)) {
    data_failure(app, error);
  }
  if (!engine::input_prd(data_path(app, engine::kPrdFile), app.model.days, &error)) {
    data_failure(app, error);
  }
  engine::c_acc(app.model);
  app.view.hs = 0;
  redraw(app);
}

void stream_update(App& app) {
  display::Graphics& g = app.g;
  display::gotoxy(g, 2, 3);
  display::cprintf(g, "UPDATING...Percent done =");
  const auto progress = [&g](int16_t, double percent) {
    display::gotoxy(g, 29, 3);
    display::cprintf(g, "%3.0f\n", percent);
  };
  engine::Error error;
  const bool written =
      recompute_stream(app.model, data_path(app, engine::kPrdFile), progress, &error);
  redraw(app);
  if (!written) {
    // The old file is still whole; say so where the user looks and in the log.
    error.what += " (old file kept)";
    display::gotoxy(g, 2, 4);
    display::cprintf(g, "%s", error.message().c_str());
    report(error);
  }
}

bool recompute_stream(engine::Model& model, const std::string& prd_path,
                      const engine::DayProgress& progress, engine::Error* error) {
  engine::compute_stream(model.days, model.pmap, progress);
  const bool written = engine::wrtpred(model.days, prd_path, error);
  engine::c_acc(model);
  return written;
}

bool do_command(App& app, int c) {
  const int16_t nod = app.model.days.nod;
  int16_t& hs = app.view.hs;
  // The limits, in signed 16-bit arithmetic as the offsets themselves.
  const int16_t upper = static_cast<int16_t>(nod - 301);
  switch (c) {
    case 'p': {
      engine::Error error;
      if (!print::gdump(app.g, app.printer, &error)) {
        display::closegraph(app.g);
        display::cprintf(app.g, "printer opening error\n");  // graphics is closed: the text console
        error.file = "printer " + error.file;
        report("velmora", error);
        throw EndRun{kExitWriteFailed};
      }
      return false;
    }
    case 'u':
    case 'U':
      stream_update(app);
      return true;
    case 'h':
    case 'H':
      helpscreen(app.g);
      break;
    case 'd':
    case 'D':
      docscreen(app.g);
      break;
    case 'x':
    case 'X':
      display::closegraph(app.g);
      throw EndRun{kExitQuit};
    case 'L':
      hs = static_cast<int16_t>(hs + 30);
      if (hs > upper) hs = upper;
      break;
    case ':':
      hs = static_cast<int16_t>(hs - 30);
      if (hs < 0) hs = 0;
      break;
    case 'l':
      hs = static_cast<int16_t>(hs + 1);
      if (hs > upper) hs = upper;
      break;
    case ';':
      hs = static_cast<int16_t>(hs - 1);
      if (hs < 0) hs = 0;
      break;
    case 't':
    case 'T':
      hs = 0;
      break;
    default:
      return false;
  }
  redraw(app);
  return true;
}

void command_loop(App& app) {
  for (;;) {
    const int c = display::getch(app.g) & 0xFF;
    do_command(app, c);
  }
}

bool parse_keys(const std::string& text, std::vector<int>* codes, engine::Error* error) {
  auto hex = [](char ch) {
    if (ch >= '0' && ch <= '9') return ch - '0';
    if (ch >= 'a' && ch <= 'f') return ch - 'a' + 10;
    if (ch >= 'A' && ch <= 'F') return ch - 'A' + 10;
    return -1;
  };
  codes->clear();
  for (size_t i = 0; i < text.size(); ++i) {
    const unsigned char ch = static_cast<unsigned char>(text[i]);
    if (ch != '\\') {
      codes->push_back(ch);
      continue;
    }
    if (i + 1 >= text.size()) {
      *error = engine::Error{"--keys", 0, {}, "a backslash ends the text (write \\\\ for a backslash)"};
      return false;
    }
    const char what = text[++i];
    switch (what) {
      case 'r': codes->push_back(13); break;
      case 'e': codes->push_back(27); break;
      case '0': codes->push_back(0); break;
      case '\\': codes->push_back('\\'); break;
      case 'x': {
        const int high = i + 1 < text.size() ? hex(text[i + 1]) : -1;
        const int low = i + 2 < text.size() ? hex(text[i + 2]) : -1;
        if (high < 0 || low < 0) {
          *error = engine::Error{"--keys", 0, {}, "\\x needs two hex digits"};
          return false;
        }
        codes->push_back(high * 16 + low);
        i += 2;
        break;
      }
      default:
        *error = engine::Error{"--keys", 0, {}, std::string("unknown escape \\") + what};
        return false;
    }
  }
  return true;
}

}  // namespace shell
