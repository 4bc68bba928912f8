// `velmora` with no command: the interactive chart. With no options it is the
// original program in a window on the current folder; the options serve
// scripts, tests and people without a display.
#include <CLI/CLI.hpp>
#include <csignal>
#include <cstdio>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "display/graphics.h"
#include "print/gdump.h"
#include "print/page_printer.h"
#include "shell/app.h"
#include "shell/command_line.h"
#include "shell/commands.h"
#include "shell/common_options.h"
#include "shell/paths.h"
#include "shell/window.h"
#include "shell/exit_status.h"
#include "shell/stop_signals.h"

namespace shell {

namespace {

constexpr char kFooter[] = R"(Keys: L / : move 30 trading days into the past / back toward today,
l / ; one day, t back to today, u recompute the forecast stream,
p print the chart, h help, d description, x exit (status 1).
In the window also: Left / Right one day, Page Up / Page Down 30 days, End back
to today, Home the oldest day; the mouse wheel one day a notch; drag the chart
sideways; the title names the day under the pointer. F11 or Alt+Enter switch
between the window and the full screen.

Example, a PNG of the chart 60 trading days back:
  velmora -C data --headless --keys LL --screenshot back60.png
and the same chart printed on a colour page as a PDF:
  velmora -C data --headless --keys LLp --printer pdf:back60.pdf

Batch commands (each has its own --help):
  velmora fetch          get the newest closes from the network, add them, update
  velmora update         recompute the forecast stream file, print the accuracy
  velmora learn          learn a pattern map from the index history
  velmora backtest       judge the map on earlier windows against naive forecasts
  velmora import         turn a CSV price file into an index history file
  velmora print-preview  draw a printer stream as the page it prints, as a PNG or PDF)";

}  // namespace

int run_interactive(int argc, char** argv) {
  CLI::App cli{"Velmora Trendwarden: the Dow Jones forecaster's interactive chart.", "velmora"};
  std::string dir;
  bool headless = false;
  std::string keys_text;
  std::string screenshot;
  std::string printer;
  std::string paper = "letter";
  std::string page = "colour";
  CLI::Option* folder_option = cli.add_option("-C,--directory", dir,
                 "Work in folder DIR: read djia.dat, maphc30.map and maph30.prd there "
                 "and write maph30.prd there (\"\" is the current folder)")
      ->option_text("DIR")
      ->check([](const std::string& value) {
        return value.empty() ? std::string() : CLI::ExistingDirectory(value);
      });
  cli.add_flag("--headless", headless,
               "No window: draw in memory; the run ends (status 0) when the --keys are used up "
               "and the program waits for another key");
  cli.add_option("--keys", keys_text,
                 "Keys to type, in order, before any typed by hand; each character is one key "
                 "code, and \\r is Enter, \\e Esc, \\0 a zero code, \\\\ a backslash, \\xHH any "
                 "code; \\{Left}, \\{Right}, \\{PageUp}, \\{PageDown}, \\{Home}, \\{End} the "
                 "window's keys")
      ->option_text("TEXT");
  cli.add_option("--screenshot", screenshot,
                 "When the program ends, whatever ends it, write the screen to this "
                 "indexed-colour PNG")
      ->option_text("FILE.png");
  cli.add_option("--printer", printer,
                 "Where p prints: a file or device path or |COMMAND (the 8-pin ESC/P stream), "
                 "pdf:FILE (a PDF), cups (the default CUPS queue) or cups:QUEUE; "
                 "default $VELMORA_PRINTER, else PRN")
      ->option_text("DEST");
  cli.add_option("--paper", paper, "Sheet of a pdf: or cups destination: letter (default) or a4")
      ->option_text("SIZE")
      ->check(CLI::IsMember({"letter", "a4"}, CLI::ignore_case));
  cli.add_option("--page", page,
                 "Page of a pdf: or cups destination: colour (default: the screen upright in "
                 "colour on white, with the day, the data folder and the printing date) or dots "
                 "(the page the 8-pin printer makes of the ESC/P stream)")
      ->option_text("STYLE")
      ->check(CLI::IsMember({"colour", "color", "dots"}, CLI::ignore_case));
  CommonOptions common;
  add_common_options(cli, common, folder_option);
  cli.footer(kFooter);
  if (const auto end = parse_options(cli, argc, argv)) return *end;
  std::string made_folder;  // what a menu start that made the data folder said
  if (const auto end = use_user_data(common, &dir, &made_folder)) return *end;

  // An empty name would otherwise quietly mean "no screenshot" or "the default printer".
  const std::pair<const char*, const std::string*> names[] = {{"--screenshot", &screenshot},
                                                              {"--printer", &printer}};
  for (const auto& [option, value] : names) {
    if (cli.count(option) > 0 && value->empty()) {
      report("velmora", engine::Error{{}, 0, {}, std::string(option) + ": the name is empty"});
      return kExitBadInput;
    }
  }

  std::vector<int> keys;
  engine::Error error;
  if (!parse_keys(keys_text, &keys, &error)) {
    report("velmora", error);
    return kExitBadInput;
  }

  // The window back end has its own way with Ctrl-C (it acts as x).
  if (headless) note_stop_signals();
  std::unique_ptr<display::Backend> backend =
      headless ? display::make_headless_backend(stop_signal()) : load_window_backend();
  auto app = std::make_unique<App>();  // the screen is large: keep it off the stack
  app->g.backend = backend.get();
  app->data_dir = dir;
  app->printer = print::printer_destination(printer);
  print::parse_paper(paper, &app->paper);
  print::parse_page_style(page, &app->page);
  // A printer or standard output that goes away (a pipe whose reader quit)
  // must fail a write, not end the program before it reports and writes its
  // screenshot.
  std::signal(SIGPIPE, SIG_IGN);
  // Started from the menu, the current folder means nothing: the default
  // printer file goes into the data folder too.
  if (common.user_data && printer.empty() && app->printer == "PRN") app->printer = in_folder(dir, "PRN");
  app->g.keys.assign(keys.begin(), keys.end());

  // The window names the day under its pointer and moves the chart by it.
  ChartPointer pointer(*app);
  backend->set_pointer_handler(&pointer);
  ExitStatus status = run_to_end([&app, &backend, &made_folder] {
    startup(*app);
    // Said on stderr too, but a menu start has nobody reading that.
    if (!made_folder.empty()) backend->show_notice(window_title_with(made_folder), kNotice_ms);
    command_loop(*app);
  });
  backend->set_pointer_handler(nullptr);
  if (!screenshot.empty()) {
    if (!display::write_png(app->g.screen, screenshot, &error)) {
      error.what = "cannot write the screenshot: " + error.what;
      report("velmora", error);
      if (status == kExitDone) status = kExitBadInput;
    }
  }
  if (app->g.open) backend->close();
  if (*stop_signal() != 0) end_by_signal(*stop_signal());
  return status;
}

}  // namespace shell
