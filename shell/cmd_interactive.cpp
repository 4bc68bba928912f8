// `velmora` with no command: the interactive chart. With no options it is the
// original program in a window on the current folder; the options serve
// scripts, tests and people without a display.
#include <CLI/CLI.hpp>
#include <csignal>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "display/graphics.h"
#include "store/fileio.h"
#include "print/gdump.h"
#include "print/page_printer.h"
#include "shell/app.h"
#include "shell/command_line.h"
#include "shell/commands.h"
#include "store/paths.h"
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

// What the command line asks for.
struct InteractiveOptions {
  bool headless = false;
  std::string keys_text;
  std::string screenshot;
  std::string printer;
  print::Paper paper = print::Paper::kLetter;
  print::PageStyle page = print::PageStyle::kColour;
  int printer_timeout_s = 30;
  std::string folder;
  std::string made_folder;  // what a menu start that made the data folder said
  bool user_data = false;
};

// --printer, --paper, --page and --printer-timeout.
void add_printer_options(CLI::App& cli, InteractiveOptions* options) {
  cli.add_option("--printer", options->printer,
                 "Where p prints: a file or device path or |COMMAND (the 8-pin ESC/P stream), "
                 "pdf:FILE (a PDF), cups (the default CUPS queue) or cups:QUEUE, the prefixes "
                 "in any case; default $VELMORA_PRINTER, else PRN")
      ->option_text("DEST")
      ->check(CLI::Validator(
          [](std::string& value) -> std::string { return value.empty() ? "the name is empty" : ""; }, "DEST"));
  add_paper_option(cli, &options->paper, "Sheet of a pdf: or cups destination: letter (default) or a4");
  cli.add_option("--page", options->page,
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
  cli.add_option("--printer-timeout", options->printer_timeout_s,
                 "Seconds to wait for each answer of the CUPS scheduler of a cups destination "
                 "before giving up (default 30)")
      ->option_text("SECONDS")
      ->check(seconds_between(1, 3600, true));
}

// Nothing when the chart is to be shown; else the status to end with.
std::optional<ExitStatus> read_command_line(int argc, char** argv, InteractiveOptions* options) {
  CommandLine command{"velmora", "Velmora Trendwarden: the Dow Jones forecaster's interactive chart."};
  CLI::App& cli = command.app;
  command.add_folder(
      "Work in folder DIR: read djia.dat, maphc30.map and maph30.prd there "
      "and write maph30.prd there (\"\" is the current folder)");
  cli.add_flag("--headless", options->headless,
               "No window: draw in memory; the run ends (status 0) when the --keys are used up "
               "and the program waits for another key");
  cli.add_option("--keys", options->keys_text,
                 "Keys to type, in order, before any typed by hand; each character is one key "
                 "code, and \\r is Enter, \\e Esc, \\0 a zero code, \\\\ a backslash, \\xHH any "
                 "code; \\{Left}, \\{Right}, \\{PageUp}, \\{PageDown}, \\{Home}, \\{End} the "
                 "window's keys")
      ->option_text("TEXT");
  add_file_option(cli, "--screenshot", &options->screenshot,
                  "When the program ends, whatever ends it, write the screen to this "
                  "indexed-colour PNG")
      ->option_text("FILE.png");
  add_printer_options(cli, options);
  cli.footer(std::string(kFooter) + "\n\n" + exit_status_help());
  if (const auto end = command.parse(argc, argv)) return end;
  options->folder = command.folder;
  options->made_folder = command.made_folder;
  options->user_data = command.user_data();
  return std::nullopt;
}

// The run's settings: the data folder, the printer and the keys typed first.
void set_up(App& app, const InteractiveOptions& options, const std::vector<int>& keys) {
  app.data_dir = options.folder;
  app.printer = print::printer_destination(options.printer);
  app.paper = options.paper;
  app.page = options.page;
  app.printer_timeout_s = options.printer_timeout_s;
  // Started from the menu, the current folder means nothing: the default
  // printer file goes into the data folder too.
  if (options.user_data && options.printer.empty() && app.printer == "PRN") {
    app.printer = store::in_folder(options.folder, "PRN");
  }
  app.g.keys.assign(keys.begin(), keys.end());
}

// Start-up and the command loop, with the window naming the day under its
// pointer and moving the chart by it; the status the run ended with.
ExitStatus show_chart(App& app, display::Backend& backend, const std::string& made_folder) {
  ChartPointer pointer(app);
  backend.set_pointer_handler(&pointer);
  const ExitStatus status = run_to_end([&app, &backend, &made_folder] {
    startup(app);
    // Said on stderr too, but a menu start has nobody reading that.
    if (!made_folder.empty()) backend.show_notice(window_title_with(made_folder), kNotice_ms);
    command_loop(app);
  });
  backend.set_pointer_handler(nullptr);
  return status;
}

// After the run: the screenshot, whatever ended it, and what to do without a
// display. The status to end with.
ExitStatus after_the_run(const App& app, const InteractiveOptions& options, ExitStatus status) {
  if (!options.screenshot.empty()) {
    std::string png;
    base::Error error;
    if (!display::encode_png(app.g.screen, &png, &error) || !store::replace_file(options.screenshot, png, &error)) {
      const ExitStatus failure = failed("velmora", error);
      if (status == kExitDone) status = failure;
    }
  }
  if (status == kExitNoGraphics && !options.headless) {
    report("velmora", "without a display, `velmora --headless --keys KEYS --screenshot FILE.png` draws the "
                      "chart into a picture");
  }
  return status;
}

}  // namespace

int run_interactive(int argc, char** argv) {
  InteractiveOptions options;
  if (const auto end = read_command_line(argc, argv, &options)) return *end;
  std::vector<int> keys;
  base::Error error;
  if (!parse_keys(options.keys_text, &keys, &error)) return failed("velmora", error);

  // The window back end has its own way with Ctrl-C (it acts as x).
  if (options.headless) note_stop_signals();
  std::unique_ptr<display::Backend> backend =
      options.headless ? display::make_headless_backend(stop_signal()) : load_window_backend();
  auto app = std::make_unique<App>();  // the screen is large: keep it off the stack
  app->g.backend = backend.get();
  set_up(*app, options, keys);
  app->follow_folder = !options.headless;  // an open window shows what other programs write
  // A printer or standard output that goes away (a pipe whose reader quit)
  // must fail a write, not end the program before it reports and writes its
  // screenshot.
  std::signal(SIGPIPE, SIG_IGN);
  const ExitStatus status = after_the_run(*app, options, show_chart(*app, *backend, options.made_folder));
  if (app->g.open) backend->close();
  if (*stop_signal() != 0) end_by_signal(*stop_signal());
  return status;
}

}  // namespace shell
