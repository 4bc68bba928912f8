// The one stream update: reading a folder's files, judging the stream found
// by its tie, recomputing, and the stream with its tie as one unit.
#include "store/data_files.h"
#include "shell/folder_stream.h"

#include <algorithm>

#include "engine/accuracy.h"
#include "engine/history.h"
#include "engine/pattern_map.h"
#include "engine/prd.h"
#include "shell/command_line.h"
#include "store/generations.h"
#include "shell/history_dates.h"
#include "store/paths.h"

namespace shell {

bool read_stream_files(const std::string& folder, StreamFiles* files, base::Error* error) {
  files->prd_path = store::in_folder(folder, engine::kPrdFile);
  files->tie_path = store::in_folder(folder, engine::kTieFile);
  // The tie is read first; if that read fails, && skips the stream read and stream_text is left
  // unread.
  return store::read_file_or_empty(files->tie_path, &files->tie_text, error, &files->tie_exists) &&
         store::read_file_or_empty(files->prd_path, &files->stream_text, error);
}

bool read_folder_map(const std::string& path, engine::PatternMap& pmap, const engine::ReadProgress& progress,
                     std::string* text, base::Error* error) {
  // The bytes that are parsed are the ones kept in *text, so the map the tie later covers is
  // exactly the map in pmap; a failed read skips the parse.
  return store::read_file(path, text, error) && engine::rd_cond_text(*text, path, pmap, progress, error);
}

bool recompute_stream_files(const std::string& history_text, engine::Model& model, std::string_view map_text,
                            const StreamFiles& found, const engine::DayProgress& progress, NewStream* out,
                            base::Error* error, std::string* hint) {
  engine::DayArrays& days = model.days;
  // The stream found is judged against found.map_text, the folder's map as it was, while the new
  // tie below uses map_text, the map actually computed with; the two differ when a new map
  // replaces the folder's.
  out->verdict =
      engine::judge_tie(found.tie_exists, found.tie_text, history_text, days, found.stream_text, found.map_text);
  // Zeroing comes first, so any day that the file does not supply stays 0.
  std::fill(days.pred.begin(), days.pred.end(), 0.0f);
  if (out->verdict.head_kept && !found.stream_text.empty()) {
    // Days 0 to 200 are kept from the file; the rest is computed again.
    const bool untied = out->verdict.state == engine::TieVerdict::untied;
    // An untied stream is parsed whole and a tied one only up to its head; either way
    // compute_stream below recomputes the computed days.
    const std::string_view kept = untied ? std::string_view(found.stream_text)
                                         : engine::stream_head_text(found.stream_text);
    if (!engine::parse_prd(kept, found.prd_path, days, error)) {
      if (untied) {
        // The file this command rewrites must not block it for good.
        *hint = "deleting " + base::printable(found.prd_path) +
                " starts the forecast stream afresh; the forecasts of the days before " +
                std::to_string(engine::kFirstComputedDay) + ", which update does not compute, are then lost";
        return false;
      }
      // A tied head that fails to parse is not an error: the zeroes are restored over whatever the
      // parse may have written, and the update carries on with a zero head.
      std::fill(days.pred.begin(), days.pred.end(), 0.0f);
    }
  }
  engine::compute_stream(days, model.pmap, progress);
  // Accuracy is taken from the finished forecasts, so it must come after compute_stream.
  engine::c_acc(model);
  out->prd_text = engine::format_prd(days);
  // The tie is built from the very prd text that will be written and from the map it was computed
  // with.
  out->tie_text = engine::format_tie(engine::tie_of(history_text, days, out->prd_text, map_text));
  return true;
}

// The two files are appended, so files already in the unit, such as the history or a map, are
// written before them.
void append_stream_unit(const StreamFiles& found, const NewStream& stream, std::vector<store::FileContent>* unit) {
  unit->push_back({found.prd_path, stream.prd_text});
  unit->push_back({found.tie_path, stream.tie_text});
}

void say_recomputed(const std::string& who, const StreamFiles& found, const engine::TieVerdict& verdict,
                    const engine::DayArrays& days) {
  if (verdict.state != engine::TieVerdict::foreign) return;
  std::string said = base::printable(found.prd_path) + " was not computed for " + engine::foreign_what(verdict) +
                     " beside it (" +
                     engine::foreign_reason(verdict, days) + "): its forecasts are recomputed";
  // When the head was not kept, recompute_stream_files left those days at 0, so the message says
  // so.
  if (!verdict.head_kept) {
    said += ", those of days 0 to " + std::to_string(engine::kFirstComputedDay - 1) + " (which no update computes) as 0";
  }
  report(who, said);
}

bool tie_what_is_there(const std::string& folder, StreamFiles* found, base::Error* error) {
  if (found->tie_exists) return true;
  const std::string history_path = store::in_folder(folder, engine::kHistoryFile);
  std::string history_text;
  auto days = std::make_unique<engine::DayArrays>();
  base::Error unread;
  // A history that is missing or unreadable does not stop the tie: its error is dropped and nod -1
  // marks that there are no closes.
  if (!store::read_file_or_empty(history_path, &history_text, &unread) ||
      !engine::parse_history(history_text, history_path, *days, &unread)) {
    days->nod = -1;  // no closes to keep forecasts for
  }
  const std::string tie =
      engine::format_tie(engine::tie_of(history_text, *days, found->stream_text, found->map_text));
  // found is updated only after the tie is on disk, so it never claims a tie that was not written.
  if (!store::replace_file(found->tie_path, tie, error)) return false;
  found->tie_text = tie;
  found->tie_exists = true;
  return true;
}

namespace {

// With `new_map` (velmora learn), the stream is computed with that map file
// and the map goes into the folder in the same unit, before the stream; the
// stream found is judged by the folder's map as it was (none: "").
bool read_and_update(const std::string& folder, const std::string& who, bool write, bool always,
                     const std::string* new_map, const engine::DayProgress& progress, StreamUpdate* update,
                     base::Error* error, std::string* hint) {
  // Each call starts from a fresh model, so nothing carries over from an earlier update.
  update->model = std::make_unique<engine::Model>();
  engine::Model& model = *update->model;
  FolderFiles& files = update->files;
  files.history_path = store::in_folder(folder, engine::kHistoryFile);
  if (!store::read_file(files.history_path, &files.history_text, error) ||
      !engine::parse_history(files.history_text, files.history_path, model.days, error, &files.closes)) {
    *hint = missing_file_hint(who, folder, engine::kHistoryFile, nullptr);
    return false;
  }
  // An empty history only warns; the update goes on.
  if (files.closes == 0) report(engine::empty_history_warning(files.history_path));
  files.dates = dates_beside(files.history_path, model.days);
  if (!engine::reserve_map(model.pmap)) {
    *error = base::error_of(base::ErrorKind::resource, {}, "failed to allocate memory");
    return false;
  }
  engine::init_map(model.pmap);
  const std::string map_path = store::in_folder(folder, engine::kMapFile);
  if (new_map != nullptr) {
    // With a new map, the folder's own map is read only for judging the stream found, and its
    // absence is not an error; the model is parsed from new_map.
    if (!store::read_file_or_empty(map_path, &files.stream.map_text, error) ||
        !engine::rd_cond_text(*new_map, map_path, model.pmap, nullptr, error)) {
      return false;
    }
  } else if (!read_folder_map(map_path, model.pmap, nullptr, &files.stream.map_text, error)) {
    *hint = missing_file_hint(who, folder, engine::kMapFile, &model.days);
    return false;
  }
  const std::string& computed_with = new_map != nullptr ? *new_map : files.stream.map_text;
  if (!read_stream_files(folder, &files.stream, error)) return false;
  // always is false only for reload_folder_files: a stream that is not foreign is parsed as it is,
  // accuracy is computed, and nothing is recomputed or written, so written stays false.
  if (!always) {
    update->stream.verdict = engine::judge_tie(files.stream.tie_exists, files.stream.tie_text, files.history_text,
                                               model.days, files.stream.stream_text, files.stream.map_text);
    if (update->stream.verdict.state != engine::TieVerdict::foreign) {
      // A failure here returns false with *error but sets no hint.
      if (!engine::parse_prd(files.stream.stream_text, files.stream.prd_path, model.days, error)) return false;
      engine::c_acc(model);
      return true;
    }
  }
  if (!recompute_stream_files(files.history_text, model, computed_with, files.stream, progress, &update->stream,
                              error, hint)) {
    return false;
  }
  // This comes after recompute, because foreign_reason reads the days just computed.
  say_recomputed(who, files.stream, update->stream.verdict, model.days);
  if (write) {
    std::vector<store::FileContent> unit;
    if (new_map != nullptr) unit.push_back({map_path, *new_map});
    append_stream_unit(files.stream, update->stream, &unit);
    // The files as they were are kept first, as the command's generation.
    const std::string command = who == "velmora" ? "window" : who.substr(who.rfind(' ') + 1);
    update->commit = store::commit(folder, command, unit, &update->write_error);
    // A failed write still returns true: the outcome is in commit and write_error, and written is
    // true only for changed or unchanged.
    update->written = update->commit.outcome == store::Commit::changed ||
                      update->commit.outcome == store::Commit::unchanged;
  }
  return true;
}

}  // namespace

bool update_folder_stream(const std::string& folder, const std::string& who, bool write,
                          const engine::DayProgress& progress, StreamUpdate* update, base::Error* error,
                          std::string* hint) {
  // Always recomputes, and writes only when asked.
  return read_and_update(folder, who, write, true, nullptr, progress, update, error, hint);
}

bool write_map_with_stream(const std::string& folder, const std::string& who, const std::string& map_text,
                           const engine::DayProgress& progress, StreamUpdate* update, base::Error* error,
                           std::string* hint) {
  // Always recomputes and always writes, with the given map text.
  return read_and_update(folder, who, true, true, &map_text, progress, update, error, hint);
}

bool reload_folder_files(const std::string& folder, const std::string& who, bool write, StreamUpdate* update,
                         base::Error* error, std::string* hint) {
  // Recomputes only a foreign stream, with no progress callback.
  return read_and_update(folder, who, write, false, nullptr, nullptr, update, error, hint);
}

}  // namespace shell
