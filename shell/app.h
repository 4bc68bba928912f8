// The interactive program as functions over one state struct, so that tests
// can run the start-up, the command loop and single commands on fixtures.
// Every way out of the run is a throw: the shell's EndRun or one of the
// display's signals; run_to_end (shell/exit_status.h) turns it into the status.
#pragma once

#include <string>
#include <vector>

#include "chart/chart.h"
#include "display/graphics.h"
#include "base/error.h"
#include "store/fileio.h"
#include "engine/forecast.h"
#include "engine/state.h"
#include "print/colour_page.h"
#include "print/printed_page.h"
#include "store/folder_watch.h"

namespace shell {

// The files the window follows, as they were when last loaded: the history
// and its dates (taken before reading them, so that a later change is seen)
// and the stream and its tie (as read or as just written).
struct FolderStamps {
  store::FileStamp history, dates, stream, tie, map;
  bool operator==(const FolderStamps&) const = default;
};

// The whole state of one run.
struct App {
  display::Graphics g;
  engine::Model model;
  chart::View view;
  std::string data_dir;         // folder of the three data files; "" is the current one
  std::string printer = "PRN";  // where `p` sends the screen dump
  print::Paper paper = print::Paper::kLetter;  // the sheet of a PDF or CUPS destination
  print::PageStyle page = print::PageStyle::kColour;  // the page of a PDF or CUPS destination
  int printer_timeout_s = 30;  // the longest wait for each answer of a CUPS scheduler
  FolderStamps stamps;              // the followed files as last loaded or written
  bool follow_folder = false;       // the window: what other programs write is shown
  store::FolderWatch watch;                // tells the window when the followed files may have changed
  bool folder_unsettled = true;     // the followed files may differ from those loaded
  std::vector<int> dates;       // date of each day when the history has them; else empty
};

// Path of a data file in app.data_dir.
std::string data_path(const App& app, const std::string& file_name);

// The distributor notice of the banner: name and two address lines.
extern const char* const kDistributor[3];

// The start-up screen: title, version, wait message and distributor notice.
void draw_banner(display::Graphics& g);
// Help text on a cleared screen, shown until a key is typed; the key stays
// queued for the command loop. (The 1 it returns, as the original's did, is
// read by no caller.)
int helpscreen(display::Graphics& g);
// Description text on a cleared screen, shown until a key is typed; the key
// stays queued, as with helpscreen. The look-ahead it names is the map's
// `flook` (30 for the original map).
int docscreen(display::Graphics& g, int flook = 30);

// The six-call redraw of the chart for app.view.hs; names the viewed day in
// the window's title.
void redraw(App& app);

// The window's title for a viewed day `days_back` trading days before the
// newest (negative: past it), with its date ("" when unknown):
// "Velmora Trendwarden — 1989-10-04, 60 trading days back". On the newest
// day a non-empty `accuracy` follows: "… 1989-12-29, the newest day — accuracy
// 86 % (no change 80 %, drift 84 %)".
std::string window_title(const std::string& date, int days_back, const std::string& accuracy = "");

// The closes the chart needs to fill its width: the viewed day and the 300 before it.
inline constexpr int kClosesToFillChart = chart::kDaysShown + 1;

// What the window says about a history of `closes` too short to fill the
// chart: "djia.dat holds 120 closes; the chart needs 301"; "" for 301 or more.
std::string short_history_notice(int closes);

// The accuracy figure of the model with its two yardsticks, the forecast of 0
// and drift on the same 400 days (engine::yardstick): "accuracy 86 % (no
// change 80 %, drift 84 %)"; "(no change 80 %)" when no day before the window
// is there to choose a drift on.
std::string accuracy_with_yardsticks(const engine::Model& model);
// "Velmora Trendwarden — " and `what`.
std::string window_title_with(const std::string& what);

// Everything from clearing the text screen to the first chart. Data errors:
// one line on stderr (graphics closed first if open), EndRun{kExitBadInput};
// no map block: "failed to allocate memory\n", EndRun{kExitQuit}; no
// graphics: "initgraph error: ...", a 3-second pause, then the display's
// NotInitialized from the first clear. A window (app.follow_folder) that
// opens while the folder's last fetch failed says so in its title for
// kFetchFailure_ms.
void startup(App& app);

// Carries out the command of key code `c`; true when the chart was redrawn.
// `x` ends the run (EndRun{kExitQuit}); a printer device or file that fails
// closes graphics, says "printer opening error" and ends it with
// kExitWriteFailed; a pdf: or cups destination that fails is said on stderr
// and in the window's title for kPrintFailure_ms, and the run goes on.
bool do_command(App& app, int c);

// Says on stderr what the back end could not do (open the window, switch to
// the full screen), if anything since last asked.
void report_backend_problem(display::Graphics& g);
// Carries out a key only the window gives (display::WindowKey): Left and
// Right as l and ;, Page Up and Page Down as L and :, End as t, Home to the
// oldest day the chart can show (as far as L goes). False for other codes.
bool do_window_key(App& app, int code);

// When another program has changed the history or the stream since they
// were loaded (app.follow_folder), reads the folder again under its lock
// (recomputing a stream of another history, as the start does) and redraws:
// today's view moves to the new newest day, any other keeps its day; the
// title says what came ("3 new closes, newest 2026-12-11") for a while.
// Nothing while another program holds the lock (it is still writing). True
// when the chart was redrawn.
bool follow_folder(App& app);

// The title's words after another program added closes: "3 new closes,
// newest 2026-12-11" (the day number when undated); other changes:
// "the data files changed; reloaded".
std::string new_closes_notice(int added, const std::string& newest);

// Takes keys one at a time for ever and carries out their commands; with
// app.follow_folder, follows the folder between keys (follow_folder) when
// app.watch says a followed file may have changed (at every look where
// inotify cannot watch, said once on stderr).
[[noreturn]] void command_loop(App& app);

// How long the window's title shows what just happened.
inline constexpr int kNotice_ms = 5000;
// How long it shows why p to a pdf: or cups destination printed nothing.
inline constexpr int kPrintFailure_ms = 10000;
// How long a window that starts while the folder's last fetch failed says so
// ("the nightly fetch has failed since 2026-12-10: REASON").
inline constexpr int kFetchFailure_ms = 10000;

// The notice after p printed to `dest` (a --printer destination):
// "Velmora Trendwarden — printed to PRN", "… printed to chart.pdf".
std::string printed_notice(const std::string& dest);

// The window's title while the pointer is at screen pixel (x, y): the day of
// the chart under it, with its date (when known), close and forecast; "" off
// the chart or where it shows no day of the history.
std::string pointer_title(const App& app, int x, int y);

// The chart's answer to the window's pointer: the title of the day under it,
// and drags and wheel notches as the one-day keys l (into the past) and ;.
class ChartPointer : public display::PointerHandler {
 public:
  explicit ChartPointer(const App& app) : app_(app) {}
  std::string title_at(int x, int y) override { return pointer_title(app_, x, y); }
  int drag_steps(int x_from, int y_from, int x_to) override;
  void push_steps(std::deque<int>& keys, int steps) override;

 private:
  const App& app_;
};

// The stream update with its readout over the chart, then the redraw: under
// the folder's lock it reads the history, its dates, the map and the stream
// afresh (another program may have changed them) and writes the stream with
// its tie (shell/folder_stream.h). A file that cannot be written, or one that
// cannot be read, is reported on row 4 of the chart and on stderr, and the
// stream file is left as it is; without the lock (another writer holds the
// folder) the forecasts are shown but not written. True when the forecasts
// were recomputed (written or not).
bool stream_update(App& app);

// The --keys text as key codes: each byte is one code; \r Enter (13), \e Esc
// (27), \0 a zero code, \\ a backslash, \xHH any code, and the window's
// keys by name: \{Left}, \{Right}, \{PageUp}, \{PageDown}, \{Home}, \{End}.
// False on a bad escape, with *error naming --keys.
bool parse_keys(const std::string& text, std::vector<int>* codes, base::Error* error);

}  // namespace shell
