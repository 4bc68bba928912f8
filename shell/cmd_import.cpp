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

#include "store/data_files.h"
#include "engine/dates.h"
#include "base/error.h"
#include "store/fileio.h"
#include "engine/history.h"
#include "engine/import.h"
#include "engine/merge.h"
#include "engine/pattern_map.h"
#include "engine/prd.h"
#include "engine/state.h"
#include "store/paths.h"
#include "shell/backtest_report.h"
#include "shell/command_line.h"
#include "shell/commands.h"
#include "shell/exit_status.h"
#include "shell/new_history.h"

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

// What the command line asks for.
struct ImportRequest {
  std::string input;
  std::string output = engine::kHistoryFile;
  bool append = false;
  bool replace = false;  // the file may replace a history it does not cover
  engine::ImportOptions options;
};

// Where the history goes. A regular file (or a new name) gets its dates file
// beside it; a stream or device the closes alone.
struct Destination {
  bool regular = false;
  std::string dates_path;  // "" for a stream
  FILE* said = stdout;     // where the reports go: stderr when the history goes to stdout
  bool with_stream = false;  // a folder's djia.dat: the folder's forecast stream follows it
};

// The history to write: the file's closes, or the old history with the new ones.
struct ImportedHistory {
  engine::ImportedCloses got;  // what the file gave
  std::vector<std::string> closes;
  std::vector<int> dates;
  std::vector<float> values;
  int added = 0;
};

std::optional<ExitStatus> read_command_line(int argc, char** argv, ImportRequest* request) {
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
  CLI::App& app = cli.app;
  engine::ImportOptions& options = request->options;
  app.add_option("FILE", request->input, "CSV file to read")->required()->option_text("FILE.csv");
  CLI::Option* folder = cli.add_folder("Data folder whose djia.dat is written, with its dates and forecasts (default: "
                                       "the current one)");
  CLI::Option* output = add_file_option(app, "-o,--output", &request->output,
                                        "History file to write (default djia.dat); its dates go beside it");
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
  app.add_flag("--append", request->append,
               "Add the rows dated after the history's last date to it; rows inside the history "
               "must agree with it");
  app.add_flag("--replace", request->replace,
               "Let the file replace a history it does not cover (fewer closes, or a later first or "
               "earlier last date); the folder's old files are kept, and velmora undo brings them back")
      ->excludes(app.get_option("--append"));
  if (const auto end = cli.start(argc, argv)) return end;
  if (folder->count() > 0 && output->count() > 0) {
    report(cli.name(), "-C names the folder whose djia.dat is written, -o the file itself; give one of them");
    return kExitBadInput;
  }
  request->output = cli.path(request->output);  // with -C or --user-data, a relative output goes there
  return std::nullopt;
}

// What the output is decides what is written.
std::optional<ExitStatus> find_destination(const ImportRequest& request, Destination* to) {
  base::Error error;
  store::Target target;
  if (!store::resolve_target(request.output, &target, &error)) return failed(error);
  to->regular = target.kind == store::Target::regular || target.kind == store::Target::absent;
  if (request.append && !to->regular) {
    return failed(base::error_of(base::ErrorKind::option, request.output,
                                   "is not a regular file; --append adds to a history file"));
  }
  if (to->regular && !store::dates_path_to_write(request.output, &to->dates_path, &error)) return failed(error);
  to->said = store::is_standard_output(request.output) ? stderr : stdout;
  to->with_stream = to->regular && std::filesystem::path(request.output).filename() == engine::kHistoryFile;
  return std::nullopt;
}

// The old history with the file's days after its last date. Nothing when
// there is something to write; else the status to end with.
std::optional<ExitStatus> append_to_history(const ImportRequest& request, const Destination& to,
                                            std::string_view csv, ImportedHistory* history) {
  const std::string& output = request.output;
  base::Error error;
  std::string content;
  if (!store::read_file(output, &content, &error)) return failed(error);
  engine::DayArrays days;
  if (!engine::parse_history(content, output, days, &error)) return failed(error);
  // Dates of the first closes are enough: the file dates the rest.
  engine::HistoryDates known =
      store::load_dates(to.dates_path, to.dates_path, days, output, engine::DatesMatch::leading);
  if (!known.known()) {
    base::Error why = known.present ? known.reason : base::Error{to.dates_path, 0, "", "does not exist"};
    why.what += "; --append needs the dates of " + base::printable(output) +
                " (import the whole history once without --append to make them)";
    return failed(why);
  }
  engine::AppendedHistory merged;
  if (!engine::append_from_csv(csv, request.options, engine::close_texts(content), days, known.days, output,
                               &merged, &error)) {
    if (error.file.empty()) error.file = request.input;
    return failed(error);
  }
  report_notes("", std::move(merged.notes), request.input);
  if (merged.added == 0 && merged.dated_again == 0) {
    std::fprintf(to.said, "Nothing to add: %s has no row after %s, the last date of %s\n",
                 base::printable(request.input).c_str(), engine::iso_date(known.days.back()).c_str(),
                 base::printable(output).c_str());
    return kExitDone;
  }
  history->closes = std::move(merged.closes);
  history->dates = std::move(merged.dates);
  history->values = std::move(merged.values);
  history->added = merged.added;
  return std::nullopt;
}

// Without --append or --replace, a file replaces a history only when it
// covers it: as many closes or more, from its first date to its last. Nothing
// when it may go on; else the status to end with.
std::optional<ExitStatus> check_covered(const ImportRequest& request, const Destination& to,
                                        const ImportedHistory& history) {
  if (request.append || request.replace || !to.regular) return std::nullopt;
  const std::string& output = request.output;
  std::string content;
  base::Error error;
  bool existed = false;
  auto days = std::make_unique<engine::DayArrays>();
  int closes = 0;
  // What is not a history (or no file at all) has nothing to lose by it.
  if (!store::read_file_or_empty(output, &content, &error, &existed) || !existed ||
      !engine::parse_history(content, output, *days, &error, &closes) || closes == 0 ||
      is_sample_history(store::folder_of(output), content)) {
    return std::nullopt;
  }
  const engine::HistoryDates known = store::load_dates(to.dates_path, to.dates_path, *days, output);
  const std::vector<int>& dates = history.dates;
  const bool fewer = history.closes.size() < static_cast<size_t>(closes);
  const bool later = known.known() && dates.front() > known.days.front();
  const bool earlier = known.known() && dates.back() < known.days.back();
  if (!fewer && !later && !earlier) return std::nullopt;
  std::string what = "holds " + std::to_string(dates.size()) + (dates.size() == 1 ? " close" : " closes") + " (" +
                     engine::iso_date(dates.front()) + " to " + engine::iso_date(dates.back()) +
                     ") and does not cover the " + std::to_string(closes) + " closes of " +
                     base::printable(output);
  if (known.known()) {
    what += " (" + engine::iso_date(known.days.front()) + " to " + engine::iso_date(known.days.back()) + ")";
  }
  what += "; --append adds its rows after the history's last date, --replace makes it the whole history";
  if (to.with_stream) what += " (velmora undo then brings the old one back)";
  return failed(base::error_of(base::ErrorKind::option, request.input, what));
}

// Writes the history (and what goes with it) and says what was written.
ExitStatus write_and_say(const ImportRequest& request, const Destination& to, const ImportedHistory& history) {
  const char* const who = "velmora import";
  const std::string& output = request.output;
  base::Error error;
  StreamOutcome stream;
  std::string hint;
  if (to.with_stream) {
    const NewHistory written{output, to.dates_path, history.closes, history.dates, history.values,
                             request.append ? OldStream::kKeep : OldStream::kDiscard};
    if (!write_history_with_stream(who, written, {}, &stream, &error, &hint)) {
      const ExitStatus status = failed(error);
      if (!hint.empty()) report(who, hint);
      return status;
    }
  } else if (to.regular) {
    engine::DayArrays days;
    engine::fill_days(history.values, days);
    const std::string dates_text = engine::format_dates(history.dates, days, history.closes.back());
    if (!store::replace_pair({output, engine::format_history(history.closes)}, {to.dates_path, dates_text}, &error)) {
      return failed(error);
    }
  } else if (!store::replace_file(output, engine::format_history(history.closes), &error)) {
    return failed(error);
  }

  if (request.append && history.added == 0) {  // only closes without a date were dated
    std::fprintf(to.said, "No close added to %s; its dates are complete again\n", base::printable(output).c_str());
  } else {
    say_imported(to.said, history.got, output, to.dates_path, history.dates, history.added, request.append);
  }
  if (!to.regular) report({output, 0, "", "is not a regular file: no dates file written"});
  if (!to.with_stream) return kExitDone;
  if (stream.computed) {
    // Which map made the forecasts comes before the figures they give.
    say_map_outcome(to.said, who, store::folder_of(output), stream);
    std::fprintf(to.said, "Recomputed the forecasts in %s, as velmora update does\n",
                 base::printable(stream.prd_path).c_str());
    std::fprintf(to.said, "Last 400 days accuracy = %3.0f%%\n", static_cast<double>(stream.accuracy));
    std::fprintf(to.said, "%s\n", yardstick_line(stream.yardstick).c_str());
    return kExitDone;
  }
  // No pattern map: the user is told how to get one.
  const std::string folder = store::folder_of(output);
  const std::string removed =
      stream.removed ? "; " + base::printable(stream.prd_path) + ", the forecasts of the replaced history, was removed"
                     : "";
  report(who, (request.append ? "no forecast for the new days: " : "no forecast exists yet: ") +
                  base::printable(folder) + " has no maphc30.map" + removed);
  report(who, hint);
  return kExitDone;
}

// The files are written: standard output failing now loses a report, not data.
void check_reports_went_out(const std::string& output) {
  errno = 0;
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
    report(base::error_of(base::ErrorKind::write, "standard output",
                            std::string(errno != 0 ? std::strerror(errno) : "write error") +
                                " (the report is lost; " + base::printable(output) + " was written)"));
    std::clearerr(stdout);
  }
}

}  // namespace

int run_import(int argc, char** argv) {
  ImportRequest request;
  if (const auto end = read_command_line(argc, argv, &request)) return *end;
  Destination to;
  if (const auto end = find_destination(request, &to)) return *end;

  base::Error error;
  std::string csv;
  if (!store::read_file(request.input, &csv, &error)) return failed(error);
  ImportedHistory history;
  if (!engine::parse_price_csv(csv, request.options, &history.got, &error)) {
    error.file = request.input;
    return failed(error);
  }
  store::FolderLock lock;  // no other writer of the folder meanwhile, from reading the history on
  if (!lock.acquire(store::folder_of(request.output), store::kLockWait_ms, &error)) {
    // The file it could not write (not a write cut short found there).
    if (error.kind == base::ErrorKind::write && error.file == store::folder_of(request.output)) error.file = request.output;
    return failed(error);
  }
  report_put_back("velmora import", store::folder_of(request.output), lock.put_back());
  if (request.append) {
    if (const auto end = append_to_history(request, to, csv, &history)) return *end;
  } else {
    history.closes = history.got.closes;
    history.dates = history.got.dates;
    history.values = history.got.values;
    history.added = static_cast<int>(history.closes.size());
    if (const auto end = check_covered(request, to, history)) return *end;
  }
  const ExitStatus status = write_and_say(request, to, history);
  if (status == kExitDone) check_reports_went_out(request.output);
  return status;
}

}  // namespace shell
