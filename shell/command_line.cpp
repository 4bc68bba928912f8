// Contents: names and the nearest of them; the command line of a command;
// the shared options; parsing; reporting.
#include "store/data_files.h"
#include "shell/command_line.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "store/fileio.h"
#include "engine/history.h"
#include "engine/learn.h"
#include "engine/pattern_map.h"
#include "engine/state.h"
#include "store/paths.h"
#include "shell/stop_signals.h"

namespace shell {

// --- Names and the nearest of them ----------------------------------------

const std::vector<std::string>& command_names() {
  // This order is the one listed in the "the commands are" message. nearest keeps the earlier of
  // two names at the same distance.
  static const std::vector<std::string> names = {"update", "learn", "backtest", "import", "print-preview", "fetch", "undo"};
  return names;
}

namespace {

// Edits (insert, delete, replace, swap two neighbours) from a to b.
size_t edit_distance(std::string_view a, std::string_view b) {
  // d[i][j] holds the distance between the first i characters of a and the first j of b. Example:
  // "updaet" to "update" costs 1, by one swap.
  std::vector<std::vector<size_t>> d(a.size() + 1, std::vector<size_t>(b.size() + 1));
  // The first column and row are all deletions and all insertions.
  for (size_t i = 0; i <= a.size(); ++i) d[i][0] = i;
  for (size_t j = 0; j <= b.size(); ++j) d[0][j] = j;
  for (size_t i = 1; i <= a.size(); ++i) {
    for (size_t j = 1; j <= b.size(); ++j) {
      const size_t cost = a[i - 1] == b[j - 1] ? 0 : 1;
      d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + cost});
      // Two neighbours swapped cost one edit instead of two replacements.
      if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
        d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
    }
  }
  return d[a.size()][b.size()];
}

}  // namespace

std::string nearest(std::string_view word, const std::vector<std::string>& candidates) {
  // Drops any "=value", so "--horzion=5" is compared as "--horzion".
  const std::string_view bare = word.substr(0, word.find('='));
  std::string best;
  size_t best_distance = 0;
  for (const std::string& candidate : candidates) {
    size_t distance = edit_distance(bare, candidate);
    // The start of a name, long enough to mean it: "--hor" for "--horizon".
    const size_t dashes = bare.find_first_not_of('-');
    // Needs at least three characters with two letters past the dashes: "--ho" counts as a prefix
    // of "--horizon", but "--h" does not.
    if (bare.size() >= 3 && dashes != std::string_view::npos && bare.size() - dashes >= 2 &&
        candidate.compare(0, bare.size(), bare) == 0)
      distance = 1;
    // Only a strictly smaller distance replaces the best, so ties go to the earlier candidate.
    if (best.empty() || distance < best_distance) {
      best = candidate;
      best_distance = distance;
    }
  }
  // The allowance is a third of the word's length, clamped to 1..2. For example, "lern" (4
  // characters) allows 1, and its distance to "learn" is 1, so "learn" is suggested; "updaet" (6)
  // allows 2.
  const size_t allowed = std::max<size_t>(1, std::min<size_t>(2, bare.size() / 3));
  return !best.empty() && best_distance <= allowed ? best : "";
}

// --- The command line of a command ----------------------------------------

CommandLine::CommandLine(std::string name, std::string description)
    : app(std::move(description), name), name_(std::move(name)) {
  // Every command gets the shared options, and its help ends with the exit statuses that apply to
  // it.
  add_common_options(app, common_);
  app.footer(exit_status_help(name_));
}

CLI::Option* CommandLine::add_folder(const std::string& help) {
  // The validator accepts an empty value as the current folder. It rejects a path that stat cannot
  // read (a missing folder is named as such) or one that is not a directory.
  folder_option_ = app.add_option("-C,--directory", folder, help)
                       ->option_text("DIR")
                       ->check(CLI::Validator(
                           [](std::string& value) -> std::string {
                             if (value.empty()) return {};  // the current folder
                             struct stat st;
                             if (::stat(value.c_str(), &st) != 0) {
                               return base::printable(value) +
                                      (errno == ENOENT ? ": the folder does not exist"
                                                       : std::string(": ") + std::strerror(errno));
                             }
                             if (!S_ISDIR(st.st_mode)) return base::printable(value) + ": is not a folder";
                             return {};
                           },
                           "DIR"));
  return folder_option_;
}

std::optional<ExitStatus> CommandLine::parse(int argc, char** argv) {
  if (const auto end = parse_options(app, argc, argv)) return *end;
  // Checked after parsing, because only then are both --user-data and the -C count known.
  if (common_.user_data && folder_option_ != nullptr && folder_option_->count() > 0) {
    report(name_, "--user-data and -C both name the data folder; give one of them");
    return kExitBadInput;
  }
  // use_user_data can set the folder, note that it made the folder, or end the run.
  if (const auto end = use_user_data(common_, &folder, &made_folder)) return end;
  // A write there cut short by a crash is undone before anything is read.
  if (!store::unit_pending(folder)) return std::nullopt;
  store::FolderLock lock;
  base::Error error;
  if (!lock.acquire(folder, store::kLockWait_ms, &error)) return failed(name_, error);
  report_put_back(name_, folder, lock.put_back());
  return std::nullopt;
}

void report_put_back(const std::string& who, const std::string& folder, const std::vector<std::string>& files) {
  if (files.empty()) return;
  std::string names;
  for (size_t i = 0; i < files.size(); ++i) {
    // Joins the names as "a", "a and b" or "a, b and c".
    names += (i == 0 ? "" : i + 1 == files.size() ? " and " : ", ") + base::printable(files[i]);
  }
  report(who, "a write in " + base::printable(folder.empty() ? "." : folder) +
                  " was cut short (a crash or a power cut) and is undone: " + names +
                  (files.size() == 1 ? " is" : " are") + " as before it");
}

std::optional<ExitStatus> CommandLine::start(int argc, char** argv) {
  // Stop signals are hooked only after parsing succeeded, so --help and bad input end without
  // them.
  if (const auto end = parse(argc, argv)) return end;
  end_on_stop_signals();
  return std::nullopt;
}

std::string CommandLine::path(const std::string& file) const { return store::in_folder(folder, file); }

std::optional<ExitStatus> CommandLine::load_history(engine::DayArrays& days, int* closes) const {
  base::Error error;
  const std::string history = path(engine::kHistoryFile);
  // The error line comes first; the hint follows it only when the file is plainly missing.
  if (!store::load_history(history, days, &error, closes)) {
    const ExitStatus status = failed(error);
    const std::string hint = missing_file_hint(name_, folder, engine::kHistoryFile, nullptr);
    if (!hint.empty()) report(name_, hint);
    return status;
  }
  return std::nullopt;
}

std::string missing_file_hint(const std::string& who, const std::string& folder, const std::string& file,
                              const engine::DayArrays* days) {
  struct stat st;
  // The hint is given only when lstat fails with ENOENT. A file that exists, even as a dangling
  // link, or any other error gives no hint.
  if (::lstat(store::in_folder(folder, file).c_str(), &st) == 0 || errno != ENOENT) return {};
  const std::string sample = sample_data_folder();
  const std::string where = sample.empty() ? "no sample data was found (looked in " + sample_data_search_path() + ")"
                                           : "the sample data is in " + base::printable(sample);
  if (file == engine::kMapFile) {
    // What the learner needs with its default options.
    engine::DayArrays none;
    engine::TrainingDays span;
    engine::LearnProblem problem;
    // Plans with a default-made DayArrays and default options only to learn how many closes are
    // needed (problem.need).
    engine::plan_training(none, engine::LearnOptions{}, &span, &problem);
    std::string text = "learn a pattern map from the history with `velmora learn" +
                       (folder.empty() ? std::string() : " -C " + base::printable(folder)) +
                       "` (it needs at least " + std::to_string(problem.need) + " closes";
    // Days run 0 to nod, so the history holds nod + 1 closes.
    if (days != nullptr) text += "; djia.dat holds " + std::to_string(days->nod + 1);
    text += "), or copy maphc30.map from the sample";
    return text + (sample.empty() ? "; " + where : " (" + base::printable(sample) + "/maphc30.map)");
  }
  if (file != engine::kHistoryFile) return {};
  return "to start with the sample data in your own data folder, run `" + who +
         " --user-data`; to use another folder, name it with -C DIR; " + where;
}

// --- Options that several commands take -----------------------------------

std::string out_of_range(std::string_view option, long low, long high, std::string_view value) {
  // The result reads "<option>: must be <low> to <high>, not <value>", with the value passed
  // through printable.
  return std::string(option) + ": must be " + std::to_string(low) + " to " + std::to_string(high) +
         ", not " + base::printable(value);
}

namespace {

CLI::Validator whole_number(std::string option, long low, long high) {
  return CLI::Validator(
      [option, low, high](std::string& value) -> std::string {
        char* end = nullptr;
        errno = 0;
        const long n = std::strtol(value.c_str(), &end, 10);
        // Rejects empty text, trailing characters ("12abc"), values strtol flags as out of range,
        // and numbers outside low..high.
        if (value.empty() || *end != '\0' || errno != 0 || n < low || n > high) {
          // CLI11 puts the option's name in front.
          return out_of_range(option, low, high, value).substr(option.size() + 2);
        }
        return {};
      },
      std::to_string(low) + ".." + std::to_string(high));
}

}  // namespace

CLI::Validator seconds_between(double low, double high, bool whole) {
  const auto shown = [](double v) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", v);
    return std::string(text);
  };
  return CLI::Validator(
      [=](std::string& value) -> std::string {
        char* end = nullptr;
        errno = 0;
        // With `whole` set, "1.5" is rejected, because strtol stops at the '.'. The test n != n
        // catches a NaN that strtod parses from "nan".
        const double n = whole ? static_cast<double>(std::strtol(value.c_str(), &end, 10))
                               : std::strtod(value.c_str(), &end);
        if (value.empty() || *end != '\0' || errno != 0 || n != n) {
          return base::printable(value) + (whole ? " is not a whole number of seconds" : " is not a number of seconds");
        }
        if (n < low || n > high) {
          return "must be " + shown(low) + " to " + shown(high) + " seconds, not " + base::printable(value);
        }
        return {};
      },
      "SECONDS");
}

CLI::Option* add_horizon_option(CLI::App& app, int* horizon, const std::string& help) {
  return app.add_option("--horizon", *horizon, help)
      ->option_text("N")
      ->check(whole_number("--horizon", 1, engine::kMaxHorizon));
}

CLI::Option* add_focus_option(CLI::App& app, int* focus, const std::string& help) {
  return app.add_option("--focus", *focus, help)
      ->option_text("F")
      ->check(whole_number("--focus", 0, engine::kMaxFocus));
}

CLI::Option* add_file_option(CLI::App& app, const std::string& names, std::string* file,
                             const std::string& help) {
  return app.add_option(names, *file, help)
      ->option_text("FILE")
      ->check(CLI::Validator(
          [](std::string& value) -> std::string { return value.empty() ? "the name is empty" : ""; },
          "FILE"));
}

CLI::Option* add_paper_option(CLI::App& app, print::Paper* paper, const std::string& help) {
  return app.add_option("--paper", *paper, help)
      ->option_text("SIZE")
      ->transform(CLI::Validator(
          [](std::string& value) -> std::string {
            print::Paper parsed;
            if (!print::parse_paper(value, &parsed)) return base::printable(value) + " is not a sheet; use letter or a4";
            // A transform, not a check: the text is replaced with the enum's integer, so CLI11
            // then stores that into print::Paper.
            value = std::to_string(static_cast<int>(parsed));
            return {};
          },
          "letter|a4"));
}

CLI::Option* add_date_format_option(CLI::App& app, engine::DayOrder* order, const std::string& help) {
  return app.add_option("--date-format", *order, help)
      ->option_text("mdy|dmy")
      ->transform(CLI::Validator(
          [](std::string& value) -> std::string {
            std::string f = value;
            for (char& ch : f) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
            engine::DayOrder parsed;
            // Matches after lowercasing, so "MDY" and "DD.MM.YYYY" are accepted too.
            if (f == "mdy" || f == "mm/dd/yyyy") {
              parsed = engine::DayOrder::month_first;
            } else if (f == "dmy" || f == "dd/mm/yyyy" || f == "dd.mm.yyyy") {
              parsed = engine::DayOrder::day_first;
            } else {
              return base::printable(value) + " is not a date format; use mdy or dmy";
            }
            value = std::to_string(static_cast<int>(parsed));
            return {};
          },
          "mdy|dmy"));
}

// --- Parsing ---------------------------------------------------------------

namespace {

std::vector<std::string> option_names(const CLI::App& cli) {
  std::vector<std::string> names;
  for (const CLI::Option* option : cli.get_options()) {
    // Long names get "--" and short names "-", to match what the user typed on the command line.
    for (const std::string& name : option->get_lnames()) names.push_back("--" + name);
    for (const std::string& name : option->get_snames()) names.push_back("-" + name);
  }
  return names;
}

void see_help(const CLI::App& cli) {
  std::fprintf(stderr, "See `%s --help` for the options.\n", cli.get_name().c_str());
}

}  // namespace

std::optional<ExitStatus> parse_options(CLI::App& cli, int argc, char** argv) {
  try {
    cli.parse(argc, argv);
    return std::nullopt;
  } catch (const CLI::CallForHelp& e) {
    // cli.exit prints the help. A result of 0 counts as done, and anything else as bad input.
    return cli.exit(e) == 0 ? kExitDone : kExitBadInput;
  } catch (const CLI::CallForAllHelp& e) {
    return cli.exit(e) == 0 ? kExitDone : kExitBadInput;
  } catch (const CLI::CallForVersion& e) {
    return cli.exit(e) == 0 ? kExitDone : kExitBadInput;
  } catch (const CLI::ParseError& e) {
    const std::string who = cli.get_name();
    const std::vector<std::string> extras = cli.remaining();
    // An unknown option first: whatever else went wrong may follow from it.
    for (const std::string& extra : extras) {
      // Only the first word that starts with '-' is reported; a lone "-" is skipped.
      if (extra.size() < 2 || extra.front() != '-') continue;
      const std::string guess = nearest(extra, option_names(cli));
      report(who, "unknown option " + base::printable(extra.substr(0, extra.find('='))) +
                      (guess.empty() ? "" : "; did you mean " + guess + "?"));
      see_help(cli);
      return kExitBadInput;
    }
    // Applies only to the top-level app named "velmora", not to a subcommand.
    if (!extras.empty() && cli.get_parent() == nullptr && who == "velmora") {
      // velmora alone takes no words: the first one was meant as a command.
      const std::string guess = nearest(extras.front(), command_names());
      report(who, base::quote_text(extras.front()) + " is not a command" +
                      (guess.empty() ? "" : "; did you mean " + guess + "?"));
      std::string list;
      for (const std::string& name : command_names()) list += (list.empty() ? "" : ", ") + name;
      report(who, "the commands are " + list + " (each has --help); with none, velmora opens the chart");
      return kExitBadInput;
    }
    if (!extras.empty()) {
      report(who, "unexpected argument " + base::quote_text(extras.front()));
    } else {
      report(who, base::printable(e.what()));
    }
    see_help(cli);
    return kExitBadInput;
  }
}

// --- Reporting -------------------------------------------------------------

std::string exit_status_help(std::string_view command) {
  // Filters the rows. "1" is kept only for commands that reserve a map, with a map-only meaning
  // outside the chart. "255" is kept only for the chart, and "4" only for fetch, with the text
  // after ": ".
  const bool chart = command == "velmora";
  // Batch commands that reserve a pattern map can run out of memory for it.
  const bool map_memory = chart || command == "velmora update" || command == "velmora import" ||
                          command == "velmora fetch";
  std::string text = "Exit status:";
  for (const ExitStatusMeaning& row : kExitStatusMeanings) {
    std::string status = row.status;
    std::string meaning = row.meaning;
    if (status == "1" && !map_memory) continue;
    if (status == "1" && !chart) meaning = "no memory for the pattern map";
    if (status == "255" && !chart) continue;
    if (status == "4") {
      if (command != "velmora fetch") continue;
      meaning = meaning.substr(meaning.find(": ") + 2);  // the help is fetch's own
    }
    // Pads the status to 15 columns, and always at least two spaces past it: "1" becomes "1" and
    // 14 spaces.
    status.resize(std::max<size_t>(status.size() + 2, 15), ' ');
    text += "\n  " + status + meaning;
  }
  return text;
}

namespace {
// The watches form a stack through outer_: each constructor pushes and each destructor pops. So
// watches must end in the reverse order they began.
FailureWatch* watching = nullptr;  // the innermost FailureWatch alive
}  // namespace

FailureWatch::FailureWatch() : outer_(watching) { watching = this; }
FailureWatch::~FailureWatch() { watching = outer_; }
void FailureWatch::saw(const base::Error& error) {
  // Only the first error seen is kept; later ones leave it as it is.
  if (first_.empty()) first_ = error.message();
}

// The innermost watch hears of the error before it is printed on stderr; its kind then picks the
// exit status.
ExitStatus failed(const base::Error& error) {
  if (watching != nullptr) watching->saw(error);
  report(error);
  return exit_status_of(error.kind);
}

ExitStatus failed(std::string_view who, const base::Error& error) {
  if (watching != nullptr) watching->saw(error);
  report(who, error);
  return exit_status_of(error.kind);
}

void report(const base::Error& error) { std::fprintf(stderr, "%s\n", error.message().c_str()); }

void report(std::string_view who, const base::Error& error) {
  std::fprintf(stderr, "%.*s: %s\n", static_cast<int>(who.size()), who.data(),
               error.message().c_str());
}

void report(std::string_view who, std::string_view text) {
  std::fprintf(stderr, "%.*s: %.*s\n", static_cast<int>(who.size()), who.data(),
               static_cast<int>(text.size()), text.data());
}

}  // namespace shell
