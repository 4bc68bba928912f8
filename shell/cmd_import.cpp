// velmora import: turns a daily price file as data providers export it
// (CSV with a Date column) into an index history file, oldest first.
#include <CLI/CLI.hpp>
#include <cstdio>
#include <string>

#include "engine/fileio.h"
#include "engine/history.h"
#include "engine/import.h"
#include "shell/command_line.h"
#include "shell/commands.h"
#include "shell/common_options.h"
#include "shell/paths.h"
#include "shell/exit_status.h"

namespace shell {

int run_import(int argc, char** argv) {
  CLI::App app{
      "Reads a daily price file (CSV: a header row, a Date column with dates such as "
      "2024-03-15 or 03/15/2024, rows in either date order) and writes its closes, oldest "
      "first, one per line, as an index history file. Rows without a number in the close "
      "column (empty, null) are skipped and counted.\n"
      "Exit status: 0 done; 2 bad options, an unreadable file, a missing column, a date that "
      "cannot be read, a date given twice or more than 6000 closes (nothing is written); 3 "
      "the output could not be written (the old file is kept).",
      "velmora import"};
  std::string input;
  std::string output = engine::kHistoryFile;
  engine::ImportOptions options;
  app.add_option("FILE", input, "CSV file to read")->required()->option_text("FILE.csv");
  app.add_option("-o,--output", output, "History file to write (default djia.dat)")->option_text("FILE");
  app.add_option("--column", options.column,
                 "Column holding the closes, any case (default Close; \"Adj Close\" also finds "
                 "\"Adjusted Close\")")
      ->option_text("NAME");
  CommonOptions common;
  add_common_options(app, common);
  if (const auto end = parse_options(app, argc, argv)) return *end;
  std::string folder;
  if (const auto end = use_user_data(common, &folder)) return *end;
  output = in_folder(folder, output);  // with --user-data, a relative output goes there

  std::string text;
  engine::Error error;
  if (!engine::read_file(input, &text, &error)) {
    report(error);
    return kExitBadInput;
  }
  engine::ImportedCloses result;
  if (!engine::parse_price_csv(text, options, &result, &error)) {
    error.file = input;
    report(error);
    return kExitBadInput;
  }
  if (!engine::replace_file(output, engine::format_history(result.closes), &error)) {
    error.what = "cannot write: " + error.what;
    report(error);
    return kExitWriteFailed;
  }
  const int skipped = result.rows_skipped;
  std::printf("Wrote %zu closes to %s; %d %s skipped (no number in the close column)\n",
              result.closes.size(), output.c_str(), skipped, skipped == 1 ? "row" : "rows");
  return kExitDone;
}

}  // namespace shell
