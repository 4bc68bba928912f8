// velmora import: turns a daily price file as data providers export it into
// an index history file, oldest first, and the dates file beside it; with
// --append, adds the days after the history's last date.
#include <sys/stat.h>
#include <unistd.h>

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
#include "engine/error.h"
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

int bad_input(const engine::Error& error) {
  report(error);
  return kExitBadInput;
}

int write_failed(engine::Error error) {
  error.what = "cannot write: " + error.what;
  report(error);
  return kExitWriteFailed;
}

const char* plural(long n, const char* one, const char* many) { return n == 1 ? one : many; }

// True unless the history goes to a device, a pipe or a stream such as
// /dev/stdout (whatever it leads to, also a file that the standard output was
// sent to): those get no dates file beside them. Each link on the way is
// looked at, since /dev/stdout itself resolves to wherever output goes.
bool is_data_file(const std::string& path) {
  auto is_stream_name = [](const std::string& name) {
    return name.rfind("/dev/", 0) == 0 || name.rfind("/proc/", 0) == 0;
  };
  std::string at = path;
  for (int hops = 0; hops < 40; ++hops) {
    if (is_stream_name(at)) return false;
    struct stat st;
    if (::lstat(at.c_str(), &st) != 0) return true;  // a new file
    if (!S_ISLNK(st.st_mode)) return S_ISREG(st.st_mode);
    char target[4096];
    const ssize_t length = ::readlink(at.c_str(), target, sizeof target - 1);
    if (length <= 0) return true;
    std::string next(target, static_cast<size_t>(length));
    if (next.front() != '/') {
      const size_t slash = at.rfind('/');
      next = (slash == std::string::npos ? std::string() : at.substr(0, slash + 1)) + next;
    }
    at = next;
  }
  return true;
}

// A file's content before it is replaced, to put back if its partner fails.
struct Previous {
  bool existed = false;
  std::string content;
};

Previous previous_of(const std::string& path) {
  Previous previous;
  engine::Error error;
  previous.existed = engine::read_file(path, &previous.content, &error);
  return previous;
}

// What was written, on standard output. `dates_path` is "" when no dates file was written.
void say_imported(const engine::ImportedCloses& got, const std::string& output,
                  const std::string& dates_path, const std::vector<int>& dates, int added, bool append) {
  const size_t count = dates.size();
  const std::string first_new = engine::iso_date(dates[count - static_cast<size_t>(added)]);
  const std::string last = engine::iso_date(dates.back());
  const std::string out = engine::printable(output);
  if (append) {
    std::printf("Added %d %s (%s to %s) to %s, now %zu closes from %s\n", added, plural(added, "close", "closes"),
                first_new.c_str(), last.c_str(), out.c_str(), count, engine::iso_date(dates.front()).c_str());
    return;
  }
  std::printf("Wrote %zu %s (%s to %s) to %s", count, plural(static_cast<long>(count), "close", "closes"),
              engine::iso_date(dates.front()).c_str(), last.c_str(), out.c_str());
  if (!dates_path.empty()) std::printf(" and their dates to %s", engine::printable(dates_path).c_str());
  std::printf("; %d %s skipped (no close)", got.rows_skipped, plural(got.rows_skipped, "row", "rows"));
  if (got.duplicates > 0) {
    std::printf("; %d repeated %s kept once", got.duplicates, plural(got.duplicates, "row", "rows"));
  }
  std::printf("\n");
}

// A history imported into a folder's djia.dat: the folder's forecast stream
// follows it, as after `velmora update`, while the lock is still held. Without
// a pattern map there is no forecast to compute: the user is told how to get
// one, and the stream file of a replaced history is removed (it would show
// another history's forecasts). Nothing when done; else the status.
std::optional<ExitStatus> refresh_forecasts(const std::string& output, const engine::DayArrays& written,
                                            OldStream old) {
  const char* const who = "velmora import";
  const std::string folder = engine::folder_of(output);
  const std::string prd = in_folder(folder, engine::kPrdFile);
  const std::string hint = missing_file_hint(who, folder, engine::kMapFile, &written);
  if (!hint.empty()) {
    std::string removed;
    if (old == OldStream::kDiscard && ::unlink(prd.c_str()) == 0) {
      removed = "; " + engine::printable(prd) + ", the forecasts of the replaced history, was removed";
    } else if (old == OldStream::kDiscard && errno != ENOENT) {
      report(engine::system_error(prd, errno, "cannot remove the replaced history's forecasts"));
      return kExitWriteFailed;
    }
    report(who, (old == OldStream::kKeep ? "no forecast for the new days: " : "no forecast exists yet: ") +
                    engine::printable(folder) + " has no maphc30.map" + removed);
    report(who, hint);
    return std::nullopt;
  }
  auto model = std::make_unique<engine::Model>();
  model->days = written;
  if (!engine::reserve_map(model->pmap)) {
    report(engine::Error{{}, 0, {}, "failed to allocate memory"});
    return kExitQuit;
  }
  if (const auto end = update_stream(folder, who, *model, old, {})) return end;
  std::printf("Recomputed the forecasts in %s, as velmora update does\n", engine::printable(prd).c_str());
  std::printf("Last 400 days accuracy = %3.0f%%\n", static_cast<double>(model->accuracy));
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
      "pattern map (as velmora update does).\n"
      "Exit status: 0 done (or nothing to append); 2 bad options, an unreadable file, no close "
      "in it, a missing column, a date or number that cannot be read, a date given twice with "
      "different closes, or with --append a row that disagrees with the history or no dates "
      "file (nothing is written); 3 the output could not be written (the old files are kept)."};
  std::string input;
  std::string output = engine::kHistoryFile;
  bool append = false;
  engine::ImportOptions options;
  CLI::App& app = cli.app;
  app.add_option("FILE", input, "CSV file to read")->required()->option_text("FILE.csv");
  add_file_option(app, "-o,--output", &output, "History file to write (default djia.dat); its dates go beside it");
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

  std::string text;
  engine::Error error;
  if (!engine::read_file(input, &text, &error)) {
    error.what = "cannot read: " + error.what;
    return bad_input(error);
  }
  engine::ImportedCloses got;
  if (!engine::parse_price_csv(text, options, &got, &error)) {
    error.file = input;
    return bad_input(error);
  }
  const std::string dates_path = engine::dates_path_for(output);
  engine::FolderLock lock;  // no other writer of the folder meanwhile, from reading the history on
  if (!lock.acquire(engine::folder_of(output), engine::kLockWait_ms, &error)) return write_failed(error);

  std::vector<std::string> closes = got.closes;
  std::vector<int> dates = got.dates;
  std::vector<float> values = got.values;
  int added = static_cast<int>(closes.size());
  int dropped = got.dropped_oldest;
  if (append) {
    std::string content;
    if (!engine::read_file(output, &content, &error)) {
      error.what = "cannot read: " + error.what;
      return bad_input(error);
    }
    engine::DayArrays history;
    if (!engine::parse_history(content, output, history, &error)) return bad_input(error);
    engine::HistoryDates known = engine::load_dates(dates_path, dates_path, history, output);
    if (!known.known()) {
      engine::Error why = known.present ? known.reason : engine::Error{dates_path, 0, "", "does not exist"};
      why.what += "; --append needs the dates of " + engine::printable(output) +
                  " (import the whole history once without --append to make them)";
      return bad_input(why);
    }
    engine::AppendedHistory merged;
    if (!engine::append_closes(engine::close_texts(content), history, known.days, got, output, &merged, &error)) {
      error.file = input;
      return bad_input(error);
    }
    if (merged.added == 0) {
      std::printf("Nothing to add: %s has no row after %s, the last date of %s\n", engine::printable(input).c_str(),
                  engine::iso_date(known.days.back()).c_str(), engine::printable(output).c_str());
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
  const bool regular = is_data_file(output);

  // Only a regular file has a dates partner to keep in step; reading a FIFO or
  // the standard output back would block.
  const Previous old_history = regular ? previous_of(output) : Previous{};
  if (!engine::replace_file(output, history_text, &error)) return write_failed(error);
  if (regular && !engine::replace_file(dates_path, engine::format_dates(dates, written, closes.back()), &error)) {
    const int status = write_failed(error);
    // Put the old history back so that the two files stay a pair.
    engine::Error ignored;
    if (old_history.existed) {
      engine::replace_file(output, old_history.content, &ignored);
    } else {
      ::unlink(output.c_str());
    }
    return status;
  }

  say_imported(got, output, regular ? dates_path : std::string(), dates, added, append);
  if (dropped > 0) {
    std::printf("The oldest %d %s left out: a history holds at most %d closes\n", dropped,
                plural(dropped, "close was", "closes were"), engine::kDays);
  }
  if (!regular) report({output, 0, "", "is not a regular file: no dates file written"});
  int status = kExitDone;
  if (regular && std::filesystem::path(output).filename() == engine::kHistoryFile) {
    if (const auto end = refresh_forecasts(output, written, append ? OldStream::kKeep : OldStream::kDiscard))
      status = *end;
  }
  // The files are written: standard output failing now loses a report, not data.
  errno = 0;
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
    report(engine::Error{"standard output", 0, {},
                         std::string("cannot write: ") + (errno != 0 ? std::strerror(errno) : "write error") +
                             " (the report is lost; " + engine::printable(output) + " was written)"});
    std::clearerr(stdout);
  }
  return status;
}

}  // namespace shell
