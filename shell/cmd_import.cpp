// velmora import: turns a daily price file as data providers export it
// (CSV with a Date column) into an index history file, oldest first.
#include <CLI/CLI.hpp>
#include <cstdio>
#include <string>

#include "engine/fileio.h"
#include "engine/history.h"
#include "engine/import.h"
#include "shell/commands.h"
#include "shell/common_options.h"
#include "shell/paths.h"

namespace shell {
namespace {

constexpr int kExitBadData = 2;
constexpr int kExitWriteFailed = 3;

}  // namespace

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
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    int status = app.exit(e);
    return status == 0 ? 0 : kExitBadData;
  }
  std::string folder;
  if (int status = use_user_data(common, &folder); status != 0) return status;
  output = in_folder(folder, output);  // with --user-data, a relative output goes there

  std::string text, error;
  if (!engine::read_file(input, &text, &error)) {
    std::fprintf(stderr, "%s: %s\n", input.c_str(), error.c_str());
    return kExitBadData;
  }
  const engine::ImportResult result = engine::parse_price_csv(text, options);
  if (!result.ok) {
    if (result.error.line > 0) {
      std::fprintf(stderr, "%s: line %d: %s\n", input.c_str(), result.error.line, result.error.message.c_str());
    } else {
      std::fprintf(stderr, "%s: %s\n", input.c_str(), result.error.message.c_str());
    }
    return kExitBadData;
  }
  if (!engine::replace_file(output, engine::format_history(result.closes.closes), &error)) {
    std::fprintf(stderr, "%s: cannot write: %s\n", output.c_str(), error.c_str());
    return kExitWriteFailed;
  }
  const int skipped = result.closes.rows_skipped;
  std::printf("Wrote %zu closes to %s; %d %s skipped (no number in the close column)\n",
              result.closes.closes.size(), output.c_str(), skipped, skipped == 1 ? "row" : "rows");
  return 0;
}

}  // namespace shell
