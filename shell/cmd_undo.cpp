// velmora undo: brings back a generation of the folder's data files (the
// files as they were before a command changed them), as one unit through the
// safe writer; the state it replaces is kept as a generation first, so an
// undo can itself be undone. --list shows the generations.
#include <CLI/CLI.hpp>
#include <cstdio>
#include <string>
#include <vector>

#include "base/error.h"
#include "store/fileio.h"
#include "engine/history.h"
#include "shell/command_line.h"
#include "shell/commands.h"
#include "shell/exit_status.h"
#include "store/generations.h"
#include "store/paths.h"

namespace shell {
namespace {

// Reports use this fixed name instead of cli.name().
constexpr char kWho[] = "velmora undo";

// A negative count is printed as a dash.
std::string closes_text(const store::GenerationInfo& g) {
  return g.closes < 0 ? "-" : std::to_string(g.closes);
}

// Rows come in the order of the vector, broken generations included; the caller reports those
// separately after the table.
void list(const std::vector<store::GenerationInfo>& generations) {
  std::printf("%-18s %-23s %-8s %7s  %-10s  %s\n", "GENERATION", "KEPT", "BEFORE", "CLOSES", "FIRST", "LAST");
  for (const store::GenerationInfo& g : generations) {
    std::printf("%-18s %-23s %-8s %7s  %-10s  %s\n", g.name.c_str(), store::generation_time_text(g.when.when).c_str(),
                base::printable(g.record.command).c_str(), closes_text(g).c_str(), g.first.empty() ? "-" : g.first.c_str(),
                g.last.empty() ? "-" : g.last.c_str());
  }
}

}  // namespace

int run_undo(int argc, char** argv) {
  CommandLine cli{
      "velmora undo",
      "Brings back the data files (djia.dat, djia.dates, maphc30.map, maph30.prd) as they were "
      "before a command changed them. Every command that changes them (import, fetch, learn, "
      "update, the window's u, undo itself) first keeps them as a generation in the folder's "
      "generations/ subfolder; at least the newest 20 and every one of the last 30 days are kept. "
      "Without GENERATION the newest comes back. The files it replaces become a generation "
      "themselves, so an undo can be undone."};
  bool want_list = false;
  std::string wanted;
  cli.add_folder("Folder holding the data files (default: the current one)");
  cli.app.add_flag("--list", want_list,
                   "List the generations, oldest first: name, when kept (UTC), the command that "
                   "changed the files next, the history's closes, first and last date");
  cli.app.add_option("GENERATION", wanted, "The generation to bring back (a name from --list; default the newest)");
  if (const auto end = cli.start(argc, argv)) return *end;

  base::Error error;
  // How the user named the folder, for the commands a message suggests.
  const std::string where_given = cli.user_data()       ? " --user-data"
                                  : cli.folder.empty() ? std::string()
                                                       : " -C " + base::printable(cli.folder);
  // Tells an explicitly empty GENERATION argument from none given, since both leave `wanted`
  // empty.
  if (cli.app.get_option("GENERATION")->count() > 0 && wanted.empty()) {
    report(kWho, "GENERATION is empty; `velmora undo" + where_given + " --list` shows the generations");
    return kExitBadInput;
  }
  // Only a restore takes the lock; --list reads the generations without it. The lock object lives
  // until run_undo returns, across the read and the commit.
  store::FolderLock lock;
  if (!want_list && !lock.acquire(store::folder_of(cli.path(engine::kHistoryFile)), store::kLockWait_ms, &error)) {
    return failed(kWho, error);
  }
  std::vector<store::GenerationInfo> generations;
  // The reverse walk below depends on this list running oldest first, so its last entry is the
  // newest.
  if (!store::list_generations(cli.folder, &generations, &error)) return failed(kWho, error);
  const std::string where = store::generations_folder(cli.folder);
  // An empty list fails even with --list, before the check that --list was given no name.
  if (generations.empty()) {
    return failed(kWho, base::error_of(base::ErrorKind::option, where,
                                       "no generation is kept there: nothing to undo (a generation is kept "
                                       "each time import, fetch, learn, update or the window's u changes the files)"));
  }
  if (want_list) {
    if (!wanted.empty()) {
      report(kWho, "--list takes no GENERATION");
      return kExitBadInput;
    }
    list(generations);
    for (const store::GenerationInfo& g : generations) {
      if (g.broken) report(kWho, "generation " + base::printable(g.name) + " is broken and is passed over: " + g.problem);
    }
    return kExitDone;
  }
  // The generation and its files, read before anything changes: the one
  // named, or the newest whole one that differs from the folder's files.
  const store::GenerationInfo* chosen = nullptr;
  std::vector<std::string> contents;
  if (!wanted.empty()) {
    // There is no break, so if two entries had the same name the later one would be chosen.
    for (const store::GenerationInfo& g : generations) {
      if (g.name == wanted) chosen = &g;
    }
    if (chosen == nullptr) {
      return failed(kWho, base::error_of(base::ErrorKind::option, where + "/" + wanted,
                                         "is not a generation; `velmora undo" + where_given + " --list` shows them"));
    }
    if (chosen->broken) {
      return failed(kWho, base::error_of(base::ErrorKind::parse, where + "/" + wanted,
                                         "is broken and cannot be brought back: " + chosen->problem));
    }
    // `contents` comes back parallel to record.present, and the unit below pairs the two by index.
    if (!store::read_generation(cli.folder, *chosen, &contents, &error)) return failed(kWho, error);
  } else {
    // From newest to oldest, it stops at the first generation that is not broken, reads whole and
    // differs from the folder's files. `contents` is overwritten on each try, so it ends up
    // holding the chosen generation's files.
    for (auto g = generations.rbegin(); g != generations.rend() && chosen == nullptr; ++g) {
      base::Error unread;
      if (g->broken) {
        report(kWho, "generation " + base::printable(g->name) + " is broken and is passed over: " + g->problem);
      } else if (!store::read_generation(cli.folder, *g, &contents, &unread)) {
        report(kWho, "generation " + base::printable(g->name) + " is passed over: " + unread.message());
      } else if (!store::folder_matches(cli.folder, *g, contents)) {
        chosen = &*g;
      }
    }
    if (chosen == nullptr) {
      return failed(kWho, base::error_of(base::ErrorKind::option, where,
                                         "every generation kept there holds the files as they are now: nothing to "
                                         "undo"));
    }
  }
  // A copy, so the messages below do not read through `chosen` into the vector.
  const store::GenerationInfo restored = *chosen;  // the list may change below

  // The history first: it is the file of record of the unit.
  std::vector<store::FileContent> unit;
  // Each file the record lists as present gets the content read at the same index. Files listed as
  // absent enter with empty content and the third field set.
  for (size_t i = 0; i < restored.record.present.size(); ++i) {
    unit.push_back({cli.path(restored.record.present[i]), contents[i]});
  }
  for (const std::string& file : restored.record.absent) unit.push_back({cli.path(file), {}, true});
  // Moves the history entry to the front and keeps the order of the rest, e.g. [map, prd, dat]
  // becomes [dat, map, prd].
  std::stable_partition(unit.begin(), unit.end(),
                        [&](const store::FileContent& f) { return f.path == cli.path(engine::kHistoryFile); });
  // A record that names more files than one unit may hold is treated as broken, and nothing is
  // written.
  if (unit.size() > store::kMaxUnitFiles) {
    return failed(kWho, base::error_of(base::ErrorKind::parse, where + "/" + restored.name + "/" + store::kGenerationRecord,
                                       "names more files than one unit changes"));
  }

  // Every file name the record mentions, present or absent, is passed to commit as well as the
  // unit.
  std::vector<std::string> also = restored.record.present;
  also.insert(also.end(), restored.record.absent.begin(), restored.record.absent.end());
  const store::Commit done = store::commit(cli.folder, "undo", unit, &error, also);
  // Any outcome other than refused or pending counts as done.
  if (done.outcome == store::Commit::refused || done.outcome == store::Commit::pending) return failed(kWho, error);
  // This can be empty; the line offering to bring the replaced files back is then left out.
  const std::string kept = done.generation;

  // The record's command "window" stands for the window's update; any other command is shown as a
  // velmora command.
  const std::string before = restored.record.command == "window" ? "the window's update"
                                                                 : "velmora " + restored.record.command;
  std::printf("Brought back generation %s, the files as they were before %s on %s", restored.name.c_str(),
              base::printable(before).c_str(),
              store::generation_time_text(restored.when.when).c_str());
  // A negative count means the closes are not known, so the count and the dates are left out.
  if (restored.closes >= 0) {
    std::printf(": %d closes", restored.closes);
    if (!restored.first.empty()) std::printf(", %s to %s", restored.first.c_str(), restored.last.c_str());
  }
  std::printf("\n");
  if (!kept.empty()) {
    std::printf("The files it replaced are generation %s (`velmora undo%s %s` brings them back)\n", kept.c_str(),
                where_given.c_str(), kept.c_str());
  }
  return kExitDone;
}

}  // namespace shell
