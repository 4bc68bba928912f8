#include <cstdio>

#include "shell/commands.h"

namespace shell {

int run_learn(int, char**) {
  std::fprintf(stderr, "velmora: not built yet\n");
  return 2;
}

}  // namespace shell
