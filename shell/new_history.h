// A new history for a folder, as `velmora import` and `velmora fetch` write
// it: the closes, their dates and the forecast stream that follows them,
// changed as one unit.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "base/error.h"
#include "engine/backtest.h"
#include "store/fileio.h"
#include "shell/commands.h"

namespace shell {

struct NewHistory {
  std::string history_path;  // the folder's djia.dat
  std::string dates_path;
  std::vector<std::string> closes;  // as written, oldest first
  std::vector<int> dates;           // day number of each close
  std::vector<float> values;        // each close as the history reader reads it
  OldStream old = OldStream::kDiscard;  // kKeep: the history was extended, not replaced
};

// What became of the forecast stream beside a new history.
struct StreamOutcome {
  std::string prd_path;
  bool computed = false;  // the folder has a pattern map: the stream was recomputed
  float accuracy = 0;     // then: the last 400 days' accuracy
  engine::Yardstick yardstick;  // and what a forecast of 0 and drift score on those days
  bool removed = false;   // no map: the stream of the replaced history was removed
  // The map that forecasts a replaced history: one learned from it in place
  // of the installed sample's (in the same unit), the sample's still (too
  // few closes to learn one), or the user's own, learned from the replaced
  // history.
  enum class Map { kUnchanged, kLearned, kSample, kOfReplacedHistory } map = Map::kUnchanged;
  int closes = 0;        // the new history's closes
  int closes_needed = 0;  // kSample: the closes a map of its own needs, when it holds fewer; else 0
  std::string generation;  // the generation the old files were kept as; "" when there were none
};

// Whose map forecasts a replaced history: a map learned from it on `said`;
// the sample's or the user's own map, and what the user can do about it, on
// stderr as `who`; nothing for an extended history.
void say_map_outcome(FILE* said, const std::string& who, const std::string& folder, const StreamOutcome& outcome);

// Writes the history, its dates and the folder's forecast stream as one unit
// (the caller holds the folder's lock), after `kept` (copies of what they
// replace, which go into place first so that no moment loses the old history).
// With a pattern map in the folder the stream is recomputed first, as
// velmora update does (a replaced history whose folder holds the installed
// sample's map gets a map learned from it first, in the same unit, when it
// holds enough closes); without one, the stream of a replaced history goes
// (it would show another history's forecasts) and that of an extended one
// stays. True when written; else false with *error (kind write when the files
// could not be written, all of them then as they were) and, where the user can
// do something about it, *hint. Written without a map, *hint says how to get one.
bool write_history_with_stream(const std::string& who, const NewHistory& history,
                               std::vector<store::FileContent> kept, StreamOutcome* outcome,
                               base::Error* error, std::string* hint);

// True when `content`, the history of `folder`, is byte for byte the
// installed sample's (a folder that still holds it has no history of its own
// yet); never for the installed sample's own folder.
bool is_sample_history(const std::string& folder, const std::string& content);

// The notes of an appended history (engine::AppendedHistory::notes), one line
// each on stderr as `who`; a note without a file is about `source`.
void report_notes(std::string_view who, std::vector<base::Error> notes, const std::string& source);

}  // namespace shell
