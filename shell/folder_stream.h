// The forecast stream of a data folder, kept in step with its history: the
// one path by which the window (at start-up and on u), velmora update,
// import and fetch recompute the stream and write it with its tie
// (engine/stream_tie.h), the stream first and the tie last.
//
// Who writes a new history writes it in the same unit as the stream and the
// tie (write_history_with_stream, shell/new_history.h); who only recomputes
// the stream rereads the folder's files under its lock first
// (update_folder_stream), so that what it computes is never older than what
// another program wrote meanwhile.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/error.h"
#include "store/fileio.h"
#include "store/generations.h"
#include "engine/forecast.h"
#include "engine/pattern_map.h"
#include "engine/state.h"
#include "engine/stream_tie.h"

namespace shell {

// The stream file of a folder and its tie, as found.
struct StreamFiles {
  std::string prd_path, tie_path;
  std::string stream_text;  // "" when there is no stream file
  std::string tie_text;
  bool tie_exists = false;
  // The folder's pattern map file as its reader read it ("" when there is
  // none): the tie covers it. Set by whoever reads the map (read_folder_map).
  std::string map_text;
};

// Reads the tie of `folder` and its stream file (missing: empty); when only
// the stream cannot be read, the tie has been.
bool read_stream_files(const std::string& folder, StreamFiles* files, base::Error* error);

// Reads the pattern map file `path` into the reserved, cleared pmap, its
// text into *text (read once: the map the tie covers is the map computed with).
bool read_folder_map(const std::string& path, engine::PatternMap& pmap, const engine::ReadProgress& progress,
                     std::string* text, base::Error* error);

// A recomputed stream, to be written as stream_unit().
struct NewStream {
  engine::TieVerdict verdict;  // how the stream found stood to the history
  std::string prd_text;        // the new stream file
  std::string tie_text;        // and its tie
};

// Recomputes the forecasts of model.days (the closes of `history_text`) with
// model.pmap (read already from the map file `map_text`, which the new tie
// covers; the stream found is judged by found.map_text): days 0 to 200 from the stream found when they
// belong to these closes (engine::TieVerdict::head_kept), else 0; days 201
// to nod computed; model.accuracy set. False (with *error, and *hint naming
// the way out) only when an untied stream file that is to be kept does not
// parse.
bool recompute_stream_files(const std::string& history_text, engine::Model& model, std::string_view map_text,
                            const StreamFiles& found, const engine::DayProgress& progress, NewStream* out,
                            base::Error* error, std::string* hint);

// The stream file and its tie as the last two files of a unit (the tie last).
void append_stream_unit(const StreamFiles& found, const NewStream& stream, std::vector<store::FileContent>* unit);

// Says on stderr, as `who`, that the stream found was of another history or
// another map and was recomputed (nothing when it was not foreign).
void say_recomputed(const std::string& who, const StreamFiles& found, const engine::TieVerdict& verdict,
                    const engine::DayArrays& days);

// A folder without a tie gets one for the history, stream and map (found->map_text) it holds now,
// written on its own before a unit that changes the history, so that a unit
// cut short (by a crash or a power cut) leaves a tie that tells its files
// apart. Nothing when it has one. False with *error (kind write).
bool tie_what_is_there(const std::string& folder, StreamFiles* found, base::Error* error);

// The folder's files as the stream update reads them.
struct FolderFiles {
  std::string history_path;
  std::string history_text;
  int closes = 0;
  std::vector<int> dates;  // the dates of the closes, when the folder has them
  StreamFiles stream;
};

// What one update of a folder's stream did.
struct StreamUpdate {
  std::unique_ptr<engine::Model> model;  // the history, map and forecasts read and computed
  FolderFiles files;
  NewStream stream;
  bool written = false;
  store::Commit commit;     // what writing did
  base::Error write_error;  // when not written
};

// The stream update of `folder`: reads the history, its dates, the map and
// the stream afresh, recomputes the stream (saying on stderr, as `who`, when
// the one found was another history's) and, with `write` (the caller holds
// the folder's lock), writes it with its tie as one unit. False when a file
// cannot be read, with *error and, for a missing file, *hint; a file that
// cannot be written is not a failure here: written false and write_error.
bool update_folder_stream(const std::string& folder, const std::string& who, bool write,
                          const engine::DayProgress& progress, StreamUpdate* update, base::Error* error,
                          std::string* hint);

// velmora learn's write of the folder's own map: the stream update of
// `folder` (the caller holds its lock) with the pattern map file `map_text`
// in place of the folder's, which goes into the folder with the stream and
// its tie as one unit, so that the folder's forecasts are always its map's.
// As update_folder_stream, but written false with write_error when the unit
// could not be written.
bool write_map_with_stream(const std::string& folder, const std::string& who, const std::string& map_text,
                           const engine::DayProgress& progress, StreamUpdate* update, base::Error* error,
                           std::string* hint);

// What reload_folder_files read: the model as the folder's files hold it.
// Like update_folder_stream, but the stream is recomputed (and, with
// `write`, written) only when it is another history's; else its forecasts
// are read as they are (written false, nothing to write).
bool reload_folder_files(const std::string& folder, const std::string& who, bool write, StreamUpdate* update,
                         base::Error* error, std::string* hint);

}  // namespace shell
