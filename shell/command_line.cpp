#include "shell/command_line.h"

#include <cstdio>

namespace shell {

std::optional<ExitStatus> parse_options(CLI::App& cli, int argc, char** argv) {
  try {
    cli.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    return cli.exit(e) == 0 ? kExitDone : kExitBadInput;
  }
  return std::nullopt;
}

void report(const engine::Error& error) { std::fprintf(stderr, "%s\n", error.message().c_str()); }

void report(std::string_view who, const engine::Error& error) {
  std::fprintf(stderr, "%.*s: %s\n", static_cast<int>(who.size()), who.data(),
               error.message().c_str());
}

}  // namespace shell
