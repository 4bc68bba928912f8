// velmora import: turns a daily price file as data providers export it into
// an index history file, oldest first, and the dates file beside it; with
// --append, adds the days after the history's last date.
#include <CLI/CLI.hpp>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "engine/dates.h"
#include "engine/error.h"
#include "engine/fileio.h"
#include "engine/history.h"
#include "engine/import.h"
#include "shell/command_line.h"
#include "shell/commands.h"
#include "shell/common_options.h"
#include "shell/paths.h"
#include "shell/exit_status.h"
#include "shell/stop_signals.h"

namespace shell {
namespace {

const char* plural(long n, const char* one, const char* many) { return n == 1 ? one : many; }

}  // namespace

int run_import(int argc, char** argv) {
  CLI::App app{
      "Reads a daily price file as Yahoo Finance, Stooq, Nasdaq.com, FRED, MarketWatch, "
      "Investing.com or a spreadsheet exports it (CSV with a header row, a date column and a "
      "close column, rows in any date order) and writes its closes, oldest first, one per line, "
      "as an index history file, with their dates in the file beside it (djia.dates for "
      "djia.dat). Rows whose close is missing (null, ., N/A, -, --, empty) are skipped and "
      "counted. --append adds only the rows after the history's last date.",
      "velmora import"};
  app.footer(exit_status_help());
  std::string input;
  std::string output = engine::kHistoryFile;
  std::string date_format;
  bool append = false;
  engine::ImportOptions options;
  app.add_option("FILE", input, "CSV file to read")->required()->option_text("FILE.csv");
  app.add_option("-o,--output", output, "History file to write (default djia.dat); its dates go beside it")
      ->option_text("FILE");
  app.add_option("--column", options.column,
                 "Column holding the closes, any case (default Close, Close/Last or Price, or the "
                 "one value column; \"Adj Close\" also finds \"Adjusted Close\")")
      ->option_text("NAME");
  app.add_option("--date-format", date_format,
                 "Order of day and month in dates such as 03/04/2024: mdy or dmy (default: "
                 "settled over the whole file)")
      ->option_text("mdy|dmy");
  app.add_flag("--append", append,
               "Add the rows dated after the history's last date to it; rows inside the history "
               "must agree with it");
  CommonOptions common;
  add_common_options(app, common);
  if (const auto end = parse_options(app, argc, argv)) return *end;
  std::string folder;
  if (const auto end = use_user_data(common, &folder)) return *end;
  output = in_folder(folder, output);  // with --user-data, a relative output goes there
  if (!date_format.empty()) {
    const std::string f = date_format;
    if (f == "mdy" || f == "MDY" || f == "MM/DD/YYYY") {
      options.day_order = engine::DayOrder::month_first;
    } else if (f == "dmy" || f == "DMY" || f == "DD/MM/YYYY" || f == "DD.MM.YYYY") {
      options.day_order = engine::DayOrder::day_first;
    } else {
      engine::Error bad{"--date-format", 0, f, "is not a date format; use mdy or dmy"};
      bad.kind = engine::ErrorKind::option;
      return failed("velmora import", bad);
    }
  }

  // What the output is decides what is written: a regular file (or a new
  // name) gets its dates file beside it; a stream or device gets the closes alone.
  engine::Error error;
  engine::Target target;
  if (!engine::resolve_target(output, &target, &error)) return failed(error);
  const bool regular = target.kind == engine::Target::regular || target.kind == engine::Target::absent;
  if (append && target.kind != engine::Target::regular && target.kind != engine::Target::absent) {
    return failed(engine::error_of(engine::ErrorKind::option, output,
                                   "is not a regular file; --append adds to a history file"));
  }
  std::string dates_path;
  if (regular && !engine::dates_path_to_write(output, &dates_path, &error)) return failed(error);
  // When the history goes to the standard output, the reports go to stderr.
  FILE* const said = engine::is_standard_output(output) ? stderr : stdout;

  std::string text;
  if (!engine::read_file(input, &text, &error)) return failed(error);
  engine::ImportedCloses got;
  if (!engine::parse_price_csv(text, options, &got, &error)) {
    error.file = input;
    return failed(error);
  }
  end_on_stop_signals();  // an interrupted write leaves no temporary file
  engine::FolderLock lock;  // no other writer of the folder meanwhile, from reading the history on
  if (!lock.acquire(engine::folder_of(output), engine::kLockWait_ms, &error)) {
    if (error.kind == engine::ErrorKind::write) error.file = output;  // the file it could not write
    return failed(error);
  }

  std::vector<std::string> closes = got.closes;
  std::vector<int> dates = got.dates;
  std::vector<float> values = got.values;
  int added = static_cast<int>(closes.size());
  int dropped = got.dropped_oldest;
  if (append) {
    std::string content;
    if (!engine::read_file(output, &content, &error)) return failed(error);
    engine::DayArrays history;
    if (!engine::parse_history(content, output, history, &error)) return failed(error);
    engine::HistoryDates known = engine::load_dates(dates_path, dates_path, history, output);
    if (!known.known()) {
      engine::Error why = known.present ? known.reason : engine::Error{dates_path, 0, "", "does not exist"};
      why.what += "; --append needs the dates of " + output +
                  " (import the whole history once without --append to make them)";
      return failed(why);
    }
    engine::AppendedHistory merged;
    if (!engine::append_closes(engine::close_texts(content), history, known.days, got, output, &merged, &error)) {
      error.file = input;
      return failed(error);
    }
    if (merged.added == 0) {
      std::fprintf(said, "Nothing to add: %s has no row after %s, the last date of %s\n", input.c_str(),
                   engine::iso_date(known.days.back()).c_str(), output.c_str());
      return kExitDone;
    }
    closes = std::move(merged.closes);
    dates = std::move(merged.dates);
    values = std::move(merged.values);
    added = merged.added;
    dropped = merged.dropped_oldest;
  }

  const std::string history_text = engine::format_history(closes);
  if (regular) {
    engine::DayArrays written;
    engine::fill_days(values, written);  // the closes as the history reader will read them
    const std::string dates_text = engine::format_dates(dates, written, closes.back());
    // The two files change together or not at all.
    if (!engine::replace_pair({output, history_text}, {dates_path, dates_text}, &error)) return failed(error);
  } else if (!engine::replace_file(output, history_text, &error)) {
    return failed(error);
  }

  const std::string first_new = engine::iso_date(dates[dates.size() - static_cast<size_t>(added)]);
  const std::string last = engine::iso_date(dates.back());
  if (append) {
    std::fprintf(said, "Added %d %s (%s to %s) to %s, now %zu closes from %s\n", added, plural(added, "close", "closes"),
                first_new.c_str(), last.c_str(), output.c_str(), closes.size(),
                engine::iso_date(dates.front()).c_str());
  } else {
    std::fprintf(said, "Wrote %zu %s (%s to %s) to %s", closes.size(), plural(static_cast<long>(closes.size()), "close", "closes"),
                engine::iso_date(dates.front()).c_str(), last.c_str(), output.c_str());
    if (regular) std::fprintf(said, " and their dates to %s", dates_path.c_str());
    std::fprintf(said, "; %d %s skipped (no close)", got.rows_skipped, plural(got.rows_skipped, "row", "rows"));
    if (got.duplicates > 0) {
      std::fprintf(said, "; %d repeated %s kept once", got.duplicates, plural(got.duplicates, "row", "rows"));
    }
    std::fprintf(said, "\n");
  }
  if (dropped > 0) {
    std::fprintf(said, "The oldest %d %s left out: a history holds at most %d closes\n", dropped,
                plural(dropped, "close was", "closes were"), engine::kDays);
  }
  if (!regular) report({output, 0, "", "is not a regular file: no dates file written"});
  return kExitDone;
}

}  // namespace shell
