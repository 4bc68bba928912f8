// velmora import: turns a daily price file as data providers export it into
// an index history file, oldest first, and the dates file beside it; with
// --append, adds the days after the history's last date.
#include <CLI/CLI.hpp>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/dates.h"
#include "base/error.h"
#include "engine/fileio.h"
#include "engine/history.h"
#include "engine/import.h"
#include "engine/pattern_map.h"
#include "engine/prd.h"
#include "engine/state.h"
#include "shell/paths.h"
#include "shell/command_line.h"
#include "shell/commands.h"
#include "shell/exit_status.h"

namespace shell {
namespace {

const char* plural(long n, const char* one, const char* many) { return n == 1 ? one : many; }

// What was written, on `said`. `dates_path` is "" when no dates file was written.
void say_imported(FILE* said, const engine::ImportedCloses& got, const std::string& output,
                  const std::string& dates_path, const std::vector<int>& dates, int added, bool append) {
  const size_t count = dates.size();
  const std::string first_new = engine::iso_date(dates[count - static_cast<size_t>(added)]);
  const std::string last = engine::iso_date(dates.back());
  const std::string out = base::printable(output);
  if (append) {
    std::fprintf(said, "Added %d %s (%s to %s) to %s, now %zu closes from %s\n", added, plural(added, "close", "closes"),
                first_new.c_str(), last.c_str(), out.c_str(), count, engine::iso_date(dates.front()).c_str());
    return;
  }
  std::fprintf(said, "Wrote %zu %s (%s to %s) to %s", count, plural(static_cast<long>(count), "close", "closes"),
              engine::iso_date(dates.front()).c_str(), last.c_str(), out.c_str());
  if (!dates_path.empty()) std::fprintf(said, " and their dates to %s", base::printable(dates_path).c_str());
  std::fprintf(said, "; %d %s skipped (no close)", got.rows_skipped, plural(got.rows_skipped, "row", "rows"));
  if (got.duplicates > 0) {
    std::fprintf(said, "; %d repeated %s kept once", got.duplicates, plural(got.duplicates, "row", "rows"));
  }
  std::fprintf(said, "\n");
}

// A history imported into a folder's djia.dat: the folder's forecast stream
// follows it, as after `velmora update`, while the lock is still held. Without
// a pattern map there is no forecast to compute: the user is told how to get
// one, and the stream file of a replaced history is removed (it would show
// another history's forecasts). Nothing when done; else the status.
std::optional<ExitStatus> refresh_forecasts(FILE* said, const std::string& output, const engine::DayArrays& written,
                                            OldStream old) {
  const char* const who = "velmora import";
  const std::string folder = engine::folder_of(output);
  const std::string prd = in_folder(folder, engine::kPrdFile);
  const std::string hint = missing_file_hint(who, folder, engine::kMapFile, &written);
  if (!hint.empty()) {
    std::string removed;
    bool was_there = false;
    base::Error error;
    if (old == OldStream::kDiscard && !engine::remove_file(prd, &was_there, &error)) {
      error.what += " (removing the replaced history's forecasts)";
      return failed(error);
    }
    if (was_there) removed = "; " + base::printable(prd) + ", the forecasts of the replaced history, was removed";
    report(who, (old == OldStream::kKeep ? "no forecast for the new days: " : "no forecast exists yet: ") +
                    base::printable(folder) + " has no maphc30.map" + removed);
    report(who, hint);
    return std::nullopt;
  }
  auto model = std::make_unique<engine::Model>();
  model->days = written;
  if (!engine::reserve_map(model->pmap)) {
    return failed(base::error_of(base::ErrorKind::resource, {}, "failed to allocate memory"));
  }
  if (const auto end = update_stream(folder, who, *model, old, {})) return end;
  std::fprintf(said, "Recomputed the forecasts in %s, as velmora update does\n", base::printable(prd).c_str());
  std::fprintf(said, "Last 400 days accuracy = %3.0f%%\n", static_cast<double>(model->accuracy));
  return std::nullopt;
}

}  // namespace

int run_import(int argc, char** argv) {
  CommandLine cli{
      "velmora import",
      "Reads a daily price file as Yahoo Finance, Stooq, Nasdaq.com, FRED, MarketWatch, "
      "Investing.com or a spreadsheet exports it (CSV with a header row, a date column and a "
      "close column, rows in any date order) and writes its closes, oldest first, one per line, "
      "as an index history file, with their dates in the file beside it (djia.dates for "
      "djia.dat). Rows whose close is missing (null, ., N/A, -, --, empty) are skipped and "
      "counted. --append adds only the rows after the history's last date. Imported into "
      "djia.dat, the forecast stream file beside it is recomputed when the folder has a "
      "pattern map (as velmora update does). Any other name N gets N.dates beside it, unless "
      "N.dat stands there (whose dates those are). A history sent to a stream or device "
      "gets no dates, and the reports then go to standard error."};
  std::string input;
  std::string output = engine::kHistoryFile;
  bool append = false;
  engine::ImportOptions options;
  CLI::App& app = cli.app;
  app.add_option("FILE", input, "CSV file to read")->required()->option_text("FILE.csv");
  add_file_option(app, "-o,--output", &output, "History file to write (default djia.dat); its dates go beside it");
  app.add_option("--date-column", options.date_column,
                 "Column holding the dates, any case (default Date, Datum, Fecha, Data, "
                 "observation_date, or a column whose name holds \"date\")")
      ->option_text("NAME");
  app.add_option("--column", options.column,
                 "Column holding the closes, any case (default Close, Close/Last or Price, or the "
                 "one value column; \"Adj Close\" also finds \"Adjusted Close\")")
      ->option_text("NAME");
  add_date_format_option(app, &options.day_order,
                         "Order of day and month in dates such as 03/04/2024: mdy or dmy (default: "
                         "settled over the whole file)");
  app.add_flag("--append", append,
               "Add the rows dated after the history's last date to it; rows inside the history "
               "must agree with it");
  if (const auto end = cli.start(argc, argv)) return *end;
  output = cli.path(output);  // with --user-data, a relative output goes there

  // What the output is decides what is written: a regular file (or a new
  // name) gets its dates file beside it; a stream or device the closes alone.
  base::Error error;
  engine::Target target;
  if (!engine::resolve_target(output, &target, &error)) return failed(error);
  const bool regular = target.kind == engine::Target::regular || target.kind == engine::Target::absent;
  if (append && !regular) {
    return failed(base::error_of(base::ErrorKind::option, output,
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
  engine::FolderLock lock;  // no other writer of the folder meanwhile, from reading the history on
  if (!lock.acquire(engine::folder_of(output), engine::kLockWait_ms, &error)) {
    if (error.kind == base::ErrorKind::write) error.file = output;  // the file it could not write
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
    // Dates of the first closes are enough: the file dates the rest.
    engine::HistoryDates known =
        engine::load_dates(dates_path, dates_path, history, output, engine::DatesMatch::leading);
    if (!known.known()) {
      base::Error why = known.present ? known.reason : base::Error{dates_path, 0, "", "does not exist"};
      why.what += "; --append needs the dates of " + base::printable(output) +
                  " (import the whole history once without --append to make them)";
      return failed(why);
    }
    engine::AppendedHistory merged;
    if (!engine::append_from_csv(text, options, engine::close_texts(content), history, known.days, output, &merged,
                                 &error)) {
      if (error.file.empty()) error.file = input;
      return failed(error);
    }
    for (base::Error note : merged.notes) {
      if (note.file.empty()) note.file = input;
      report(note);
    }
    if (merged.added == 0 && merged.dated_again == 0) {
      std::fprintf(said, "Nothing to add: %s has no row after %s, the last date of %s\n",
                   base::printable(input).c_str(), engine::iso_date(known.days.back()).c_str(),
                   base::printable(output).c_str());
      return kExitDone;
    }
    closes = std::move(merged.closes);
    dates = std::move(merged.dates);
    values = std::move(merged.values);
    added = merged.added;
    dropped = merged.dropped_oldest;
  }

  const std::string history_text = engine::format_history(closes);
  engine::DayArrays written;
  engine::fill_days(values, written);  // the closes as the history reader will read them
  if (regular) {
    // The two files change together or not at all.
    const std::string dates_text = engine::format_dates(dates, written, closes.back());
    if (!engine::replace_pair({output, history_text}, {dates_path, dates_text}, &error)) return failed(error);
  } else if (!engine::replace_file(output, history_text, &error)) {
    return failed(error);
  }

  if (append && added == 0) {  // only closes without a date were dated
    std::fprintf(said, "No close added to %s; its dates are complete again\n", base::printable(output).c_str());
  } else {
    say_imported(said, got, output, regular ? dates_path : std::string(), dates, added, append);
  }
  if (dropped > 0) {
    std::fprintf(said, "The oldest %d %s left out: a history holds at most %d closes\n", dropped,
                plural(dropped, "close was", "closes were"), engine::kDays);
  }
  if (!regular) report({output, 0, "", "is not a regular file: no dates file written"});
  int status = kExitDone;
  if (regular && std::filesystem::path(output).filename() == engine::kHistoryFile) {
    if (const auto end = refresh_forecasts(said, output, written, append ? OldStream::kKeep : OldStream::kDiscard))
      status = *end;
  }
  // The files are written: standard output failing now loses a report, not data.
  errno = 0;
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
    report(base::error_of(base::ErrorKind::write, "standard output",
                            std::string(errno != 0 ? std::strerror(errno) : "write error") +
                                " (the report is lost; " + base::printable(output) + " was written)"));
    std::clearerr(stdout);
  }
  return status;
}

}  // namespace shell
