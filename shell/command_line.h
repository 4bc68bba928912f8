// What every command shares: its command line (the options all commands take,
// each option checked in one place with one message), the opening every batch
// command goes through, and saying what went wrong. Every message of the
// program goes to stderr as one line through report(), so each is formed,
// escaped and cut the same way (base::Error::message()).
#pragma once

#include <CLI/CLI.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "engine/import.h"
#include "engine/state.h"
#include "print/printed_page.h"
#include "shell/common_options.h"
#include "shell/exit_status.h"

namespace shell {

// The names of the batch commands, in the order the help lists them.
const std::vector<std::string>& command_names();

// Of `candidates`, the one `word` was most likely meant to be (a slip of one
// or two letters, or its start); "" when none is close.
std::string nearest(std::string_view word, const std::vector<std::string>& candidates);

// What the user can do about the missing data file `file` (djia.dat or
// maphc30.map) of `folder`, said as command `who`; "" when the file is there
// (something else is wrong with it). `days` is the loaded history, if any.
std::string missing_file_hint(const std::string& who, const std::string& folder, const std::string& file,
                              const engine::DayArrays* days);

// One command's command line: the CLI11 parser with --version and --user-data,
// and, when added, -C. `name` is how the command is typed ("velmora update").
class CommandLine {
 public:
  CommandLine(std::string name, std::string description);

  CLI::App app;
  std::string folder;  // -C DIR, or the user's data folder with --user-data; "" the current one
  std::string made_folder;  // what was said when --user-data made the folder; else ""

  // Adds -C,--directory DIR: an existing folder ("" the current one).
  CLI::Option* add_folder(const std::string& help);

  // Parses the command line and settles --user-data. Nothing when the command
  // goes on; else the status to end with, everything said: kExitDone after
  // --help or --version, kExitBadInput for a bad option.
  std::optional<ExitStatus> parse(int argc, char** argv);

  // parse() leaves a unit cut short in the folder to the command, which
  // then calls settle_cut_unit itself (fetch: to record the outcome).
  void settle_cut_unit_later() { settle_later_ = true; }

  // A batch command's opening: parse(), then the stop signals (an interrupted
  // command leaves no temporary file behind).
  std::optional<ExitStatus> start(int argc, char** argv);

  // `file` inside the folder; an absolute name stays as it is.
  std::string path(const std::string& file) const;
  const std::string& name() const { return name_; }
  bool user_data() const { return common_.user_data; }

  // Loads the folder's djia.dat into `days`. Nothing on success; else the
  // status to end with after the reason and, for a missing file, what to do.
  std::optional<ExitStatus> load_history(engine::DayArrays& days, int* closes = nullptr) const;

 private:
  std::string name_;
  CommonOptions common_;
  CLI::Option* folder_option_ = nullptr;
  bool settle_later_ = false;
};

// Puts back a unit a crash cut short in `folder`, under its lock, saying so
// on stderr as `who`, before anything there is read. Nothing when there was
// none or it is back; else the status to end with, said: a folder another
// writer kept busy is status 4 with `busy_passes`.
std::optional<ExitStatus> settle_cut_unit(const std::string& who, const std::string& folder, bool busy_passes);

// Says on stderr, as `who`, which files of `folder` a write cut short had
// changed and are back as they were (FolderLock::put_back); nothing when none.
void report_put_back(const std::string& who, const std::string& folder, const std::vector<std::string>& files);

// --- Options that several commands take, each checked here alone ----------
// --horizon N (1..kMaxHorizon) and --focus F (0..kMaxFocus).
CLI::Option* add_horizon_option(CLI::App& app, int* horizon, const std::string& help);
CLI::Option* add_focus_option(CLI::App& app, int* focus, const std::string& help);
// "--horizon: must be 1 to 5800, not 0": the one wording of a number out of range.
std::string out_of_range(std::string_view option, long low, long high, std::string_view value);
// A number of seconds from `low` to `high` (whole seconds when `whole`):
// "--timeout: abc is not a number of seconds", "--timeout: must be 0.1 to
// 86400 seconds, not 0".
CLI::Validator seconds_between(double low, double high, bool whole);
// An option naming a file to write: an empty name is refused.
CLI::Option* add_file_option(CLI::App& app, const std::string& names, std::string* file,
                             const std::string& help);
// --paper letter|a4, any case.
CLI::Option* add_paper_option(CLI::App& app, print::Paper* paper, const std::string& help);
// --date-format mdy|dmy (also MM/DD/YYYY, DD/MM/YYYY, DD.MM.YYYY).
CLI::Option* add_date_format_option(CLI::App& app, engine::DayOrder* order, const std::string& help);

// Parses the command line into `cli`. Nothing when the command goes on; else
// the status to end with: kExitDone after --help, kExitBadInput for a bad
// option (after one line saying what is wrong and, for an unknown option or
// command, the nearest that exists).
std::optional<ExitStatus> parse_options(CLI::App& cli, int argc, char** argv);

// `<message>` on stderr; with `who`, `<who>: <message>`.
void report(const base::Error& error);
void report(std::string_view who, const base::Error& error);
// `<who>: <text>`, the text as it stands (any name in it made printable first).
void report(std::string_view who, std::string_view text);

// Reports `error` as report() does and gives the status it ends the command
// with (exit_status_of its kind).
ExitStatus failed(const base::Error& error);
ExitStatus failed(std::string_view who, const base::Error& error);

// While one lives, the message of the first error failed() reports is kept in
// it, as the user read it (for a command that records why it failed, as fetch
// does in its log). Watches nest; the innermost one sees the errors.
class FailureWatch {
 public:
  FailureWatch();
  ~FailureWatch();
  FailureWatch(const FailureWatch&) = delete;
  FailureWatch& operator=(const FailureWatch&) = delete;
  // "" while no error has been reported.
  const std::string& first() const { return first_; }
  void saw(const base::Error& error);

 private:
  std::string first_;
  FailureWatch* outer_;
};

}  // namespace shell
