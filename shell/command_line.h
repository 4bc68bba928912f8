// What every command shares: reading its options, and saying what went wrong.
// Every message of the program goes to stderr as one line through report(),
// so each is formed, escaped and cut the same way (engine::Error::message()).
#pragma once

#include <CLI/CLI.hpp>
#include <optional>
#include <string_view>

#include "engine/error.h"
#include "shell/exit_status.h"

namespace shell {

// Parses the command line into `cli`. Nothing when the command goes on; else
// the status to end with: kExitDone after --help, kExitBadInput for a bad
// option (CLI11 has printed its own message and the usage).
std::optional<ExitStatus> parse_options(CLI::App& cli, int argc, char** argv);

// `<message>` on stderr; with `who`, `<who>: <message>`.
void report(const engine::Error& error);
void report(std::string_view who, const engine::Error& error);

// Reports `error` as report() does and gives the status it ends the command
// with (exit_status_of its kind).
ExitStatus failed(const engine::Error& error);
ExitStatus failed(std::string_view who, const engine::Error& error);

}  // namespace shell
