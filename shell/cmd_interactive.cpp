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
#include "engine/fileio.h"
#include "print/gdump.h"
#include "print/page_printer.h"
#include "shell/app.h"
#include "shell/command_line.h"
#include "shell/commands.h"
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
  CommandLine command{"velmora", "Velmora Trendwarden: the Dow Jones forecaster's interactive chart."};
  CLI::App& cli = command.app;
  bool headless = false;
  std::string keys_text;
  std::string screenshot;
  std::string printer;
  print::Paper paper = print::Paper::kLetter;
  print::PageStyle page = print::PageStyle::kColour;
  int printer_timeout_s = 30;
  command.add_folder(
      "Work in folder DIR: read djia.dat, maphc30.map and maph30.prd there "
      "and write maph30.prd there (\"\" is the current folder)");
  cli.add_flag("--headless", headless,
               "No window: draw in memory; the run ends (status 0) when the --keys are used up "
               "and the program waits for another key");
  cli.add_option("--keys", keys_text,
                 "Keys to type, in order, before any typed by hand; each character is one key "
                 "code, and \\r is Enter, \\e Esc, \\0 a zero code, \\\\ a backslash, \\xHH any "
                 "code; \\{Left}, \\{Right}, \\{PageUp}, \\{PageDown}, \\{Home}, \\{End} the "
                 "window's keys")
      ->option_text("TEXT");
  add_file_option(cli, "--screenshot", &screenshot,
                  "When the program ends, whatever ends it, write the screen to this "
                  "indexed-colour PNG")
      ->option_text("FILE.png");
  cli.add_option("--printer", printer,
                 "Where p prints: a file or device path or |COMMAND (the 8-pin ESC/P stream), "
                 "pdf:FILE (a PDF), cups (the default CUPS queue) or cups:QUEUE, the prefixes "
                 "in any case; default $VELMORA_PRINTER, else PRN")
      ->option_text("DEST")
      ->check(CLI::Validator(
          [](std::string& value) -> std::string { return value.empty() ? "the name is empty" : ""; }, "DEST"));
  add_paper_option(cli, &paper, "Sheet of a pdf: or cups destination: letter (default) or a4");
  cli.add_option("--page", page,
                 "Page of a pdf: or cups destination: colour (default: the screen upright in "
                 "colour on white, with the day, the data folder and the printing date) or dots "
                 "(the page the 8-pin printer makes of the ESC/P stream)")
      ->option_text("STYLE")
      ->transform(CLI::Validator(
          [](std::string& value) -> std::string {
            print::PageStyle parsed;
            if (!print::parse_page_style(value, &parsed)) {
              return base::printable(value) + " is not a page; use colour or dots";
            }
            value = std::to_string(static_cast<int>(parsed));
            return {};
          },
          "colour|dots"));
  cli.add_option("--printer-timeout", printer_timeout_s,
                 "Seconds to wait for each answer of the CUPS scheduler of a cups destination "
                 "before giving up (default 30)")
      ->option_text("SECONDS")
      ->check(CLI::Range(1, 3600));
  cli.footer(std::string(kFooter) + "\n\n" + exit_status_help());
  if (const auto end = command.parse(argc, argv)) return *end;
  const std::string dir = command.folder;
  const std::string made_folder = command.made_folder;  // what a menu start that made the data folder said

  std::vector<int> keys;
  base::Error error;
  if (!parse_keys(keys_text, &keys, &error)) return failed("velmora", error);

  // The window back end has its own way with Ctrl-C (it acts as x).
  if (headless) note_stop_signals();
  std::unique_ptr<display::Backend> backend =
      headless ? display::make_headless_backend(stop_signal()) : load_window_backend();
  auto app = std::make_unique<App>();  // the screen is large: keep it off the stack
  app->g.backend = backend.get();
  app->data_dir = dir;
  app->printer = print::printer_destination(printer);
  app->paper = paper;
  app->page = page;
  app->printer_timeout_s = printer_timeout_s;
  // A printer or standard output that goes away (a pipe whose reader quit)
  // must fail a write, not end the program before it reports and writes its
  // screenshot.
  std::signal(SIGPIPE, SIG_IGN);
  // Started from the menu, the current folder means nothing: the default
  // printer file goes into the data folder too.
  if (command.user_data() && printer.empty() && app->printer == "PRN") app->printer = in_folder(dir, "PRN");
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
    std::string png;
    if (!display::encode_png(app->g.screen, &png, &error) || !engine::replace_file(screenshot, png, &error)) {
      const ExitStatus failure = failed("velmora", error);
      if (status == kExitDone) status = failure;
    }
  }
  if (status == kExitNoGraphics && !headless) {
    report("velmora", "without a display, `velmora --headless --keys KEYS --screenshot FILE.png` draws the "
                      "chart into a picture");
  }
  if (app->g.open) backend->close();
  if (*stop_signal() != 0) end_by_signal(*stop_signal());
  return status;
}

}  // namespace shell
