// velmora: the Dow Jones forecaster. The first argument may name a batch
// command; otherwise the interactive chart starts.
#include <cstring>

#include "shell/commands.h"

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
  };
  if (argc > 1) {
    for (const Command& command : commands) {
      if (std::strcmp(argv[1], command.name) == 0) return command.run(argc - 1, argv + 1);
    }
  }
  return shell::run_interactive(argc, argv);
}
