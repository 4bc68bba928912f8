// `velmora` with no command: the interactive chart. With no options it is the
// original program in a window on the current folder; the options serve
// scripts, tests and people without a display.
#include <CLI/CLI.hpp>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "display/graphics.h"
#include "print/gdump.h"
#include "shell/app.h"
#include "shell/command_line.h"
#include "shell/commands.h"
#include "shell/common_options.h"
#include "shell/paths.h"
#include "shell/window.h"
#include "shell/exit_status.h"

namespace shell {

namespace {

constexpr char kFooter[] = R"(Keys: L / : move 30 trading days into the past / back toward today,
l / ; one day, t back to today, u recompute the forecast stream,
p print the chart, h help, d description, x exit (status 1).
In the window, F11 or Alt+Enter switch between the window and the full screen.

Example, a PNG of the chart 60 trading days back:
  velmora -C data --headless --keys LL --screenshot back60.png

Batch commands (each has its own --help):
  velmora update         recompute the forecast stream file, print the accuracy
  velmora learn          learn a pattern map from the index history
  velmora import         turn a CSV price file into an index history file
  velmora print-preview  draw a printer stream as the page it prints, as a PNG)";

}  // namespace

int run_interactive(int argc, char** argv) {
  CLI::App cli{"Velmora Trendwarden: the Dow Jones forecaster's interactive chart.", "velmora"};
  std::string dir;
  bool headless = false;
  std::string keys_text;
  std::string screenshot;
  std::string printer;
  CLI::Option* folder_option = cli.add_option("-C", dir, "Work in folder DIR: read djia.dat, maphc30.map and maph30.prd there "
                            "and write maph30.prd there")
      ->option_text("DIR")
      ->check(CLI::ExistingDirectory);
  cli.add_flag("--headless", headless,
               "No window: draw in memory; the run ends (status 0) when the --keys are used up "
               "and the program waits for another key");
  cli.add_option("--keys", keys_text,
                 "Keys to type, in order, before any typed by hand; each character is one key "
                 "code, and \\r is Enter, \\e Esc, \\0 a zero code, \\\\ a backslash, \\xHH any "
                 "code")
      ->option_text("TEXT");
  cli.add_option("--screenshot", screenshot,
                 "When the program ends, whatever ends it, write the screen to this "
                 "indexed-colour PNG")
      ->option_text("FILE.png");
  cli.add_option("--printer", printer,
                 "Where p sends the printer stream: a file or device path, or |COMMAND; "
                 "default $VELMORA_PRINTER, else PRN")
      ->option_text("DEST");
  CommonOptions common;
  add_common_options(cli, common, folder_option);
  cli.footer(kFooter);
  if (const auto end = parse_options(cli, argc, argv)) return *end;
  if (const auto end = use_user_data(common, &dir)) return *end;

  std::vector<int> keys;
  engine::Error error;
  if (!parse_keys(keys_text, &keys, &error)) {
    report("velmora", error);
    return kExitBadInput;
  }

  std::unique_ptr<display::Backend> backend =
      headless ? display::make_headless_backend() : load_window_backend();
  auto app = std::make_unique<App>();  // the screen is large: keep it off the stack
  app->g.backend = backend.get();
  app->data_dir = dir;
  app->printer = print::printer_destination(printer);
  // Started from the menu, the current folder means nothing: the default
  // printer file goes into the data folder too.
  if (common.user_data && printer.empty() && app->printer == "PRN") app->printer = in_folder(dir, "PRN");
  app->g.keys.assign(keys.begin(), keys.end());

  ExitStatus status = run_to_end([&app] {
    startup(*app);
    command_loop(*app);
  });
  if (!screenshot.empty()) {
    if (!display::write_png(app->g.screen, screenshot, &error)) {
      error.what = "cannot write the screenshot: " + error.what;
      report("velmora", error);
      if (status == kExitDone) status = kExitBadInput;
    }
  }
  if (app->g.open) backend->close();
  return status;
}

}  // namespace shell
