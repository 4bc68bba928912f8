// velmora: the Dow Jones forecaster. The first argument may name a batch
// command; otherwise the interactive chart starts.
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "shell/command_line.h"
#include "shell/commands.h"
#include "shell/exit_status.h"

int main(int argc, char** argv) {
  struct Command {
    const char* name;
    int (*run)(int, char**);
  };
  static const Command commands[] = {
      {"update", shell::run_update},
      {"learn", shell::run_learn},
      {"backtest", shell::run_backtest},
      {"import", shell::run_import},
      {"print-preview", shell::run_print_preview},
      {"fetch", shell::run_fetch},
      {"undo", shell::run_undo},
  };
  int status = -1;
  if (argc > 1) {
    for (const Command& command : commands) {
      if (std::strcmp(argv[1], command.name) == 0) {
        status = command.run(argc - 1, argv + 1);
        break;
      }
    }
  }
  if (status < 0) status = shell::run_interactive(argc, argv);
  // What was printed must have arrived: a full disk or a closed pipe behind
  // standard output is a failed write like any other.
  errno = 0;
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
    shell::report("velmora", base::Error{"standard output", 0, {},
                                           std::string("cannot write: ") +
                                               (errno != 0 ? std::strerror(errno) : "write error")});
    if (status == shell::kExitDone) status = shell::kExitWriteFailed;
  }
  return status;
}
