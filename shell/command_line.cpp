#include "shell/command_line.h"

#include <algorithm>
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

std::string exit_status_help() {
  std::string text = "Exit status:";
  for (const ExitStatusMeaning& row : kExitStatusMeanings) {
    std::string status = row.status;
    status.resize(std::max<size_t>(status.size() + 2, 15), ' ');
    text += "\n  " + status + row.meaning;
  }
  return text;
}

ExitStatus failed(const engine::Error& error) {
  report(error);
  return exit_status_of(error.kind);
}

ExitStatus failed(std::string_view who, const engine::Error& error) {
  report(who, error);
  return exit_status_of(error.kind);
}

void report(const engine::Error& error) { std::fprintf(stderr, "%s\n", error.message().c_str()); }

void report(std::string_view who, const engine::Error& error) {
  std::fprintf(stderr, "%.*s: %s\n", static_cast<int>(who.size()), who.data(),
               error.message().c_str());
}

}  // namespace shell
