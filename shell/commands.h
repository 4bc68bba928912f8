// The program's commands. `velmora` alone is the interactive chart; the
// others are batch tools for scripts. Each takes the arguments after its name
// (argv[0] is the command's own name) and returns the exit status.
#pragma once

#include <optional>
#include <string>

#include "base/error.h"
#include "engine/forecast.h"
#include "engine/learn.h"
#include "engine/state.h"
#include "shell/exit_status.h"

namespace shell {

int run_interactive(int argc, char** argv);    // velmora [options]
int run_update(int argc, char** argv);         // velmora update
int run_learn(int argc, char** argv);          // velmora learn
int run_backtest(int argc, char** argv);       // velmora backtest
int run_import(int argc, char** argv);         // velmora import
int run_print_preview(int argc, char** argv);  // velmora print-preview
int run_fetch(int argc, char** argv);          // velmora fetch
int run_undo(int argc, char** argv);           // velmora undo

// Why `velmora learn` cannot learn, in the words of its command line.
std::string describe(const engine::LearnProblem& problem, const engine::LearnOptions& options);

// What the user can do when `velmora fetch` got no answer (`reason`, the
// downloader's words) or an HTTP error (`http_status`); "" when nothing helps
// beyond trying again later.
std::string fetch_next_step(const std::string& reason, long http_status);

// Whether the stream update starts from the forecasts of the stream file
// (those of the days before the first computed day are kept) or afresh.
enum class OldStream { kKeep, kDiscard };

// Reads the pattern map of `folder` (and, to keep, its stream file) and
// computes the forecasts of model.days and model.accuracy, writing nothing.
// False with *error and, where the user can do something about it, *hint
// (said as `who`).
bool compute_forecasts(const std::string& folder, const std::string& who, engine::Model& model, OldStream old,
                       const engine::DayProgress& progress, base::Error* error, std::string* hint);

// The stream update of `velmora update` on the history in model.days, with
// the lock of `folder` held: reads the folder's pattern map (and, to keep,
// its stream file), recomputes the forecasts, writes maph30.prd and sets
// model.accuracy. Nothing when written; else the status to end with, after
// the reasons (and what to do about a missing map) as `who`.
std::optional<ExitStatus> update_stream(const std::string& folder, const std::string& who, engine::Model& model,
                                       OldStream old, const engine::DayProgress& progress);

}  // namespace shell
