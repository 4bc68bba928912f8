// Generations: the folder's data files as they were before a command changed
// them, kept in DIR/generations/NAME/ with a small record of the command, so
// that `velmora undo` can bring any of them back. This part is the pure one:
// how generations are named, which ones go when the folder prunes them, and
// the record's text. The files are kept and restored by the shell through
// engine/fileio.
//
// A name is the time the generation was kept, in UTC, as YYYYMMDD-HHMMSS,
// with -2, -3, ... when several are kept in one second; names sort by time.
#pragma once

#include <ctime>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"

namespace store {

// The subfolder of a data folder that holds its generations.
inline constexpr char kGenerationsFolder[] = "generations";
// The record inside each generation's folder.
inline constexpr char kGenerationRecord[] = "generation.txt";
// At least this many of the newest generations are kept ...
inline constexpr int kKeptGenerations = 20;
// ... and every generation younger than this many days.
inline constexpr int kKeptGenerationDays = 30;

// A generation's name split: when it was kept (seconds since 1970, UTC) and
// its number within that second (1 for the first).
struct GenerationName {
  std::time_t when = 0;
  int sequence = 1;
};

// The name of a generation kept at `when`, unique among `existing`.
std::string generation_name(std::time_t when, const std::vector<std::string>& existing);

// False for a name that is not a generation's (a temporary folder, anything
// else a user put there).
bool parse_generation_name(std::string_view name, GenerationName* parsed);

// The generation names among `names`, oldest first (others are left out).
std::vector<std::string> sorted_generations(const std::vector<std::string>& names);

// Of the generation names in `names`, those to remove at `now`: all but the
// newest kKeptGenerations and those younger than kKeptGenerationDays.
std::vector<std::string> generations_to_prune(const std::vector<std::string>& names, std::time_t now);

// The same for generation names already in the order they were made, oldest
// first (by their serial, whatever the clock said when each was named): all
// but the newest kKeptGenerations and those whose names are younger than
// kKeptGenerationDays.
std::vector<std::string> ordered_generations_to_prune(const std::vector<std::string>& oldest_first, std::time_t now);

// What a generation holds: the command whose changes it came before, and the
// data files as they were, each present (kept in the generation) or absent
// (the folder did not have it then; undo removes it).
struct GenerationRecord {
  std::string command;               // "fetch", "import", "learn", "update", "window", "undo"
  std::vector<std::string> present;  // names of files kept
  std::vector<std::string> absent;   // names of files the folder did not have
  long serial = 0;                   // its place in the order they were made (1, 2, ...; 0: kept before serials)
};

std::string format_generation_record(const GenerationRecord& record);
// False with *error (naming `file`) for a record that is not one.
bool parse_generation_record(std::string_view text, const std::string& file, GenerationRecord* record,
                             base::Error* error);

// "2026-12-13 12:37:40 UTC"
std::string generation_time_text(std::time_t when);

}  // namespace store
