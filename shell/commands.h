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
#include "net/download.h"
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

// What the user can do when `velmora fetch` got no answer (`remedy`, the
// downloader's word for it; `ca_file`, the --cacert given or "") or an HTTP
// error (`http_status`); "" when nothing helps beyond trying again later.
std::string fetch_next_step(net::DownloadRemedy remedy, const std::string& ca_file, long http_status);

// Whether a new history extends the old one (without a map to recompute it,
// the old stream stays) or replaces it (the old stream then goes).
enum class OldStream { kKeep, kDiscard };

}  // namespace shell
