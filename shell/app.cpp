// The start-up sequence and the command loop of the interactive chart.
// Contents: files and errors; start-up; stream update; commands; the window's
// keys, titles and pointer; --keys text.
#include "store/data_files.h"
#include "shell/app.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "engine/accuracy.h"
#include "engine/backtest.h"
#include "engine/dates.h"
#include "store/fileio.h"
#include "engine/forecast.h"
#include "engine/history.h"
#include "engine/pattern_map.h"
#include "engine/prd.h"
#include "engine/stream_tie.h"
#include "print/gdump.h"
#include "print/page_printer.h"
#include "shell/backtest_report.h"
#include "shell/command_line.h"
#include "shell/exit_status.h"
#include "store/fetch_log.h"
#include "shell/folder_stream.h"
#include "shell/history_dates.h"
#include "store/paths.h"
#include "shell/printing.h"

namespace shell {

std::string data_path(const App& app, const std::string& file_name) {
  return store::in_folder(app.data_dir, file_name);
}

namespace {

// A data file fault: graphics (if open) is closed first so the line lands on
// the text console, then the one line goes to stderr, with what to do when
// the data file `file` is missing, and the run ends.
[[noreturn]] void data_failure(App& app, const base::Error& error, const char* file) {
  if (app.g.open) display::closegraph(app.g);
  const ExitStatus status = failed(error);
  const std::string hint = missing_file_hint("velmora", app.data_dir, file, &app.model.days);
  if (!hint.empty()) report("velmora", hint);
  throw EndRun{status};
}

}  // namespace

void report_backend_problem(display::Graphics& g) {
  if (g.backend == nullptr) return;
  const std::string problem = g.backend->take_problem();
  if (!problem.empty()) report("velmora", problem);
}

namespace {

// The closes of the history loaded (the one day of an empty history is none).
int closes_loaded(const engine::DayArrays& days) { return days.nod == 0 && days.p[0] == 0.0f ? 0 : days.nod + 1; }

}  // namespace

void redraw(App& app) {
  chart::redraw(app.g, app.model, app.view);
  if (app.g.backend) {
    const int days_back = app.view.hs;
    const engine::DayArrays& days = app.model.days;
    std::string newest = short_history_notice(closes_loaded(days));  // the accuracy of too short a history means nothing
    if (newest.empty() && days_back == 0) newest = accuracy_with_yardsticks(app.model);
    app.g.backend->set_title(
        window_title(engine::date_of_day(app.dates, days.nod - days_back), days_back, days_back == 0 ? newest : ""));
  }
}

std::string window_title(const std::string& date, int days_back, const std::string& accuracy) {
  std::string title = "Velmora Trendwarden";
  const bool judged = days_back == 0 && !accuracy.empty();
  if (date.empty() && days_back == 0 && !judged) return title;
  title += " \u2014 ";
  if (!date.empty()) title += date + ", ";
  if (days_back == 0) return title + "the newest day" + (judged ? " \u2014 " + accuracy : "");
  const int n = days_back < 0 ? -days_back : days_back;
  title += std::to_string(n) + (n == 1 ? " trading day " : " trading days ");
  return title + (days_back < 0 ? "past the newest day" : "back");
}

std::string short_history_notice(int closes) {
  if (closes >= kClosesToFillChart) return {};
  return std::string(engine::kHistoryFile) + " holds " + std::to_string(closes) + (closes == 1 ? " close" : " closes") +
         "; the chart needs " + std::to_string(kClosesToFillChart);
}

std::string accuracy_with_yardsticks(const engine::Model& model) {
  return accuracy_words(model.accuracy, engine::yardstick(model.days, model.pmap.flook, model.pmap.focus));
}

namespace {

// The history and its dates as they are now: taken before they are read.
FolderStamps history_stamps(const App& app) {
  const std::string history = data_path(app, engine::kHistoryFile);
  FolderStamps now;
  now.history = store::file_stamp(history);
  now.dates = store::file_stamp(engine::dates_path_for(history));
  return now;
}

// `before` with the stream, its tie and the map it was computed with as they
// are now: as read or just written.
FolderStamps with_stream_stamps(const App& app, FolderStamps before) {
  before.stream = store::file_stamp(data_path(app, engine::kPrdFile));
  before.tie = store::file_stamp(data_path(app, engine::kTieFile));
  before.map = store::file_stamp(data_path(app, engine::kMapFile));
  return before;
}

// Puts what a stream update read and computed in place of the app's model.
void take_update(App& app, StreamUpdate& update, const FolderStamps& before) {
  app.model = std::move(*update.model);
  app.dates = std::move(update.files.dates);
  app.stamps = with_stream_stamps(app, before);
}

// A stream found to be of another history is recomputed before the first
// chart, and written when the folder can be (else shown and said).
void recompute_foreign_stream(App& app) {
  base::Error error;
  std::string hint;
  store::FolderLock lock;
  const bool locked = lock.acquire(store::folder_of(data_path(app, engine::kPrdFile)), store::kLockWait_ms, &error);
  report_put_back("velmora", app.data_dir, lock.put_back());
  const FolderStamps before = history_stamps(app);
  StreamUpdate update;
  if (!update_folder_stream(app.data_dir, "velmora", locked, nullptr, &update, &error, &hint)) {
    if (app.g.open) display::closegraph(app.g);
    const ExitStatus status = failed(error);
    if (!hint.empty()) report("velmora", hint);
    throw EndRun{status};
  }
  take_update(app, update, before);
  if (!update.written) {
    if (locked) error = update.write_error;
    error.what += "; the recomputed forecasts are shown";
    report(error);
  }
}

}  // namespace

void startup(App& app) {
  display::Graphics& g = app.g;
  base::Error error;
  display::clrscr(g);
  const std::string history = data_path(app, engine::kHistoryFile);
  app.stamps = with_stream_stamps(app, history_stamps(app));  // before reading: a later change is seen
  int closes = 0;
  std::string history_text;
  if (!store::read_file(history, &history_text, &error) ||
      !engine::parse_history(history_text, history, app.model.days, &error, &closes)) {
    data_failure(app, error, engine::kHistoryFile);
  }
  if (closes == 0) report(engine::empty_history_warning(history));
  if (closes < kClosesToFillChart) {
    report("velmora", base::printable(history) + " holds " + std::to_string(closes) + (closes == 1 ? " close" : " closes") +
                          "; the chart needs " + std::to_string(kClosesToFillChart) +
                          " to fill its width (the viewed day and the 300 before it): add older closes with "
                          "`velmora import` or `velmora fetch --replace`");
  }
  app.dates = dates_beside(history, app.model.days);
  if (!engine::reserve_map(app.model.pmap)) {
    display::cprintf(g, "failed to allocate memory\n");
    throw EndRun{kExitQuit};
  }
  const int result = chart::opengraph(g);
  report_backend_problem(g);
  if (result < 0) {
    // Said on the text console, and time to read it before the end.
    display::cprintf(g, "initgraph error: %s.\n", display::grapherrormsg(result));
    display::delay(g, 3000);
  }
  chart::setup_screen(g);  // without graphics, the run ends here (NotInitialized)
  chart::mk_box(g);
  draw_banner(g);
  engine::init_map(app.model.pmap);
  const auto progress = [&g](int ipct) {
    display::gotoxy(g, 24, 11);
    display::cprintf(g, "%d percent complete reading files.", ipct);
  };
  StreamFiles found;
  if (!read_folder_map(data_path(app, engine::kMapFile), app.model.pmap, progress, &found.map_text, &error)) {
    data_failure(app, error, engine::kMapFile);
  }
  if (!read_stream_files(app.data_dir, &found, &error)) data_failure(app, error, engine::kPrdFile);
  const engine::TieVerdict verdict = engine::judge_tie(found.tie_exists, found.tie_text, history_text, app.model.days,
                                                       found.stream_text, found.map_text);
  if (verdict.state == engine::TieVerdict::foreign) {
    recompute_foreign_stream(app);
  } else {
    if (!engine::parse_prd(found.stream_text, found.prd_path, app.model.days, &error)) {
      data_failure(app, error, engine::kPrdFile);
    }
    engine::c_acc(app.model);
  }
  app.view.hs = 0;
  redraw(app);
  // A window that opens while the daily fetch fails says so for a while.
  if (app.follow_folder && app.g.backend != nullptr) {
    const std::string fetch_failure = store::fetch_failure_notice(store::read_fetch_log(app.data_dir));
    if (!fetch_failure.empty()) app.g.backend->show_notice(window_title_with(fetch_failure), kFetchFailure_ms);
  }
}

namespace {

// Says why the stream file was left as it is, where the user looks and in the log.
void report_on_chart(display::Graphics& g, const base::Error& error) {
  display::gotoxy(g, 2, 4);
  display::cprintf(g, "%s", error.message().c_str());
  report(error);
}

}  // namespace

bool stream_update(App& app) {
  display::Graphics& g = app.g;
  base::Error error;
  std::string hint;
  store::FolderLock lock;
  const std::string prd = data_path(app, engine::kPrdFile);
  const bool locked = lock.acquire(store::folder_of(prd), store::kLockWait_ms, &error);
  if (!locked) error = base::error_of(base::ErrorKind::write, prd, error.what);
  report_put_back("velmora", app.data_dir, lock.put_back());
  const FolderStamps before = history_stamps(app);
  display::gotoxy(g, 2, 3);
  display::cprintf(g, "UPDATING...Percent done =");
  const auto progress = [&g](int, double percent) {
    display::gotoxy(g, 29, 3);
    display::cprintf(g, "%3.0f\n", percent);
  };
  // Another writer holding the folder: the forecasts are shown, its files left alone.
  StreamUpdate update;
  base::Error read_error;
  if (!update_folder_stream(app.data_dir, "velmora", locked, progress, &update, &read_error, &hint)) {
    read_error.what += " (forecast stream not updated)";
    report_on_chart(g, read_error);
    if (!hint.empty()) report("velmora", hint);
    return false;
  }
  lock.release();
  take_update(app, update, before);
  redraw(app);
  if (!update.written) {
    // The old file is still whole; say so where the user looks and in the log.
    if (locked) error = update.write_error;
    // What a failed write left is in its own words; another writer's lock is not.
    if (!locked) error.what += " (old file kept)";
    report_on_chart(g, error);
  }
  return true;
}

bool do_command(App& app, int c) {
  const int nod = app.model.days.nod;
  int& hs = app.view.hs;
  // The oldest view: the oldest day with 300 days before it.
  const int upper = nod - 301;
  switch (c) {
    case 'p': {
      const int day = nod - hs;
      std::string why;
      const bool printed = print_chart(app.g, app.printer, app.paper, app.page,
                                       page_caption(engine::date_of_day(app.dates, day), day, hs, app.data_dir,
                                                    accuracy_with_yardsticks(app.model)),
                                       app.printer_timeout_s, &why);
      // Where the page went, or why not, where the user looks (a failed
      // printer device has ended the run).
      if (app.g.backend) {
        if (printed) {
          app.g.backend->show_notice(printed_notice(app.printer), kNotice_ms);
        } else {
          app.g.backend->show_notice(window_title_with("not printed: " + why), kPrintFailure_ms);
        }
      }
      return false;
    }
    case 'u':
    case 'U':
      if (stream_update(app) && app.g.backend) {
        // The accuracy in the title's words, with its yardsticks.
        const std::string too_short = short_history_notice(closes_loaded(app.model.days));
        app.g.backend->show_notice(
            window_title_with(too_short.empty() ? "forecasts updated, last 400 days " + accuracy_with_yardsticks(app.model)
                                                : "forecasts updated; " + too_short),
            kNotice_ms);
      }
      return true;
    case 'h':
    case 'H':
      helpscreen(app.g);
      break;
    case 'd':
    case 'D':
      docscreen(app.g, app.model.pmap.flook);
      break;
    case 'x':
    case 'X':
      display::closegraph(app.g);
      throw EndRun{kExitQuit};
    case 'L':
      hs = hs + 30;
      if (hs > upper) hs = upper;
      break;
    case ':':
      hs = hs - 30;
      if (hs < 0) hs = 0;
      break;
    case 'l':
      hs = hs + 1;
      if (hs > upper) hs = upper;
      break;
    case ';':
      hs = hs - 1;
      if (hs < 0) hs = 0;
      break;
    case 't':
    case 'T':
      hs = 0;
      break;
    default:
      return false;
  }
  redraw(app);
  return true;
}

bool do_window_key(App& app, int code) {
  switch (code) {
    case display::kKeyLeft: return do_command(app, 'l');
    case display::kKeyRight: return do_command(app, ';');
    case display::kKeyPageUp: return do_command(app, 'L');
    case display::kKeyPageDown: return do_command(app, ':');
    case display::kKeyEnd: return do_command(app, 't');
    case display::kKeyHome:
      // Where L stops: the oldest day with 300 days before it.
      app.view.hs = app.model.days.nod - 301;
      redraw(app);
      return true;
    default:
      return false;
  }
}

bool follow_folder(App& app) {
  if (with_stream_stamps(app, history_stamps(app)) == app.stamps) return false;
  base::Error error;
  store::FolderLock lock;
  if (!lock.acquire(store::folder_of(data_path(app, engine::kPrdFile)), 0, &error)) return false;  // being written
  report_put_back("velmora", app.data_dir, lock.put_back());
  const FolderStamps before = history_stamps(app);
  StreamUpdate update;
  std::string hint;
  if (!reload_folder_files(app.data_dir, "velmora", true, &update, &error, &hint)) {
    // Said once for this version of the files; the chart stays as it was.
    app.stamps = with_stream_stamps(app, before);
    report(error);
    if (!hint.empty()) report("velmora", hint);
    return false;
  }
  lock.release();
  const int old_nod = app.model.days.nod;
  int viewed = old_nod - app.view.hs;
  const std::vector<int> old_dates = std::move(app.dates);
  take_update(app, update, before);
  if (!update.written && update.stream.verdict.state == engine::TieVerdict::foreign) report(update.write_error);
  const int nod = app.model.days.nod;
  const std::vector<int>& dates = app.dates;
  const bool dated = !old_dates.empty() && !dates.empty();
  if (app.view.hs != 0) {
    // Elsewhere than today the viewed date stays (or the first day after
    // it), else the viewed day by its number, as far as the limits allow.
    if (dated && viewed >= 0 && static_cast<size_t>(viewed) < old_dates.size()) {
      viewed = static_cast<int>(std::lower_bound(dates.begin(), dates.end(), old_dates[static_cast<size_t>(viewed)]) -
                                dates.begin());
    }
    app.view.hs = std::clamp(nod - viewed, 0, std::max(nod - 301, 0));
  }
  // New closes are those after the old newest day: closes that came before
  // the history's first day are none.
  const int added = dated ? static_cast<int>(dates.end() - std::upper_bound(dates.begin(), dates.end(), old_dates.back()))
                          : nod - old_nod;
  redraw(app);
  if (app.g.backend) {
    app.g.backend->show_notice(
        window_title_with(new_closes_notice(added, engine::date_of_day(app.dates, nod).empty()
                                                               ? "day " + std::to_string(nod)
                                                               : engine::date_of_day(app.dates, nod))),
        kNotice_ms);
  }
  return true;
}

std::string new_closes_notice(int added, const std::string& newest) {
  if (added <= 0) return "the data files changed; reloaded";
  return std::to_string(added) + (added == 1 ? " new close, newest " : " new closes, newest ") + newest;
}

namespace {

// How often the waiting window looks for keys (and for the watch's news).
constexpr int kFollowTick_ms = 40;

// Shows the screen as it is now (a frame is shown at most every 16 ms).
void show_screen(App& app) {
  app.g.backend->sleep_ms(20);
  app.g.backend->offer_frame(app.g.screen);
}

// Starts the watch on the followed files once; where inotify cannot be had,
// says so and the stamps are looked at every time instead.
void watch_folder(App& app) {
  if (app.watch.tried()) return;
  std::string why;
  const std::vector<std::string> names = {engine::kHistoryFile, engine::kDatesFile, engine::kPrdFile, engine::kTieFile,
                                          engine::kMapFile};
  if (!app.watch.start(app.data_dir, names, &why)) {
    report("velmora", "cannot watch " + base::printable(app.data_dir.empty() ? "." : app.data_dir) +
                          " for changes: " + why + "; the window looks at its files every " +
                          std::to_string(kFollowTick_ms) + " ms instead");
  }
}

// Waits for a key, following the folder meanwhile: the files are looked at
// when the watch says one of them may have changed, and again at every tick
// until they are loaded as they are (a writer may still hold the folder).
// The screen is shown again only when it changed, so that an idle window
// costs next to nothing.
void wait_following(App& app) {
  display::Backend* backend = app.g.backend;
  if (backend == nullptr || !app.g.open) return;
  backend->poll(app.g.keys);
  if (!app.g.keys.empty()) return;
  watch_folder(app);
  show_screen(app);
  for (;;) {
    backend->poll(app.g.keys);
    if (!app.g.keys.empty()) return;
    if (app.watch.changed()) app.folder_unsettled = true;
    if (app.folder_unsettled) {
      if (follow_folder(app)) show_screen(app);
      app.folder_unsettled = with_stream_stamps(app, history_stamps(app)) != app.stamps;
    }
    backend->sleep_ms(kFollowTick_ms);
  }
}

}  // namespace

void command_loop(App& app) {
  for (;;) {
    if (app.follow_folder) wait_following(app);
    const int key = display::getch(app.g);
    if (key > 0xFF) {
      do_window_key(app, key);
    } else {
      do_command(app, key & 0xFF);
    }
    report_backend_problem(app.g);
  }
}

// --- The window's titles and pointer ---------------------------------------------

std::string window_title_with(const std::string& what) { return "Velmora Trendwarden \u2014 " + what; }

std::string printed_notice(const std::string& dest) {
  const std::string target = print::page_destination_target(dest);
  switch (print::page_destination_kind(dest)) {
    case print::PageDestination::kPdfFile:
      return window_title_with("printed to " + target);
    case print::PageDestination::kCups:
      return window_title_with(target.empty() ? "sent to the default CUPS printer"
                                              : "sent to the CUPS printer " + target);
    case print::PageDestination::kStream:
      break;
  }
  if (!dest.empty() && dest[0] == '|') return window_title_with("printed through " + dest.substr(1));
  return window_title_with("printed to " + dest);
}

std::string pointer_title(const App& app, int x, int y) {
  const int column = chart::column_at(x, y);
  if (column < 0) return "";
  const engine::DayArrays& days = app.model.days;
  const int day = days.nod - app.view.hs - column;
  if (day < 0 || day > days.nod || day >= days.size()) return "";
  const std::string date = engine::date_of_day(app.dates, day);
  char text[128];
  const float close = days.p[static_cast<size_t>(day)];
  const int n = std::snprintf(text, sizeof text, "%s: ",
                              date.empty() ? ("day " + std::to_string(day)).c_str() : date.c_str());
  if (close == 0.0f) {
    std::snprintf(text + n, sizeof text - static_cast<size_t>(n), "no close, forecast %+.2f%%",
                  static_cast<double>(days.pred[static_cast<size_t>(day)]));
  } else {
    std::snprintf(text + n, sizeof text - static_cast<size_t>(n), "close %.2f, forecast %+.2f%%",
                  static_cast<double>(close), static_cast<double>(days.pred[static_cast<size_t>(day)]));
  }
  return window_title_with(text);
}

int ChartPointer::drag_steps(int x_from, int y_from, int x_to) {
  if (chart::column_at(x_from, y_from) < 0) return 0;  // a drag that began off the chart
  return (x_to - x_from) / chart::kPixelsPerDay;
}

void ChartPointer::push_steps(std::deque<int>& keys, int steps) {
  for (int i = 0; i < std::abs(steps); ++i) keys.push_back(steps > 0 ? 'l' : ';');
}

bool parse_keys(const std::string& text, std::vector<int>* codes, base::Error* error) {
  auto hex = [](char ch) {
    if (ch >= '0' && ch <= '9') return ch - '0';
    if (ch >= 'a' && ch <= 'f') return ch - 'a' + 10;
    if (ch >= 'A' && ch <= 'F') return ch - 'A' + 10;
    return -1;
  };
  codes->clear();
  for (size_t i = 0; i < text.size(); ++i) {
    const unsigned char ch = static_cast<unsigned char>(text[i]);
    if (ch != '\\') {
      codes->push_back(ch);
      continue;
    }
    if (i + 1 >= text.size()) {
      *error = base::error_of(base::ErrorKind::option, "--keys", "a backslash ends the text (write \\\\ for a backslash)");
      return false;
    }
    const char what = text[++i];
    switch (what) {
      case 'r': codes->push_back(13); break;
      case 'e': codes->push_back(27); break;
      case '0': codes->push_back(0); break;
      case '\\': codes->push_back('\\'); break;
      case '{': {
        static const struct {
          const char* name;
          int code;
        } named[] = {{"Left}", display::kKeyLeft},     {"Right}", display::kKeyRight},
                     {"PageUp}", display::kKeyPageUp}, {"PageDown}", display::kKeyPageDown},
                     {"Home}", display::kKeyHome},     {"End}", display::kKeyEnd}};
        bool found = false;
        for (const auto& key : named) {
          const std::string name = key.name;
          if (text.compare(i + 1, name.size(), name) == 0) {
            codes->push_back(key.code);
            i += name.size();
            found = true;
            break;
          }
        }
        if (!found) {
          *error = base::Error{"--keys", 0, {},
                                 "unknown key name after \\{ (known: Left, Right, PageUp, PageDown, Home, End)"};
          return false;
        }
        break;
      }
      case 'x': {
        const int high = i + 1 < text.size() ? hex(text[i + 1]) : -1;
        const int low = i + 2 < text.size() ? hex(text[i + 2]) : -1;
        if (high < 0 || low < 0) {
          *error = base::error_of(base::ErrorKind::option, "--keys", "\\x needs two hex digits");
          return false;
        }
        codes->push_back(high * 16 + low);
        i += 2;
        break;
      }
      default:
        *error = base::error_of(base::ErrorKind::option, "--keys", std::string("unknown escape \\") + what);
        return false;
    }
  }
  return true;
}

}  // namespace shell
