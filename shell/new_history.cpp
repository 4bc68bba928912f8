// Writing a new history together with the forecast stream that follows it.
#include "store/data_files.h"
#include "shell/new_history.h"

#include <memory>

#include "engine/dates.h"
#include "engine/history.h"
#include "engine/import.h"
#include "engine/learn.h"
#include "engine/pattern_map.h"
#include "engine/prd.h"
#include "engine/state.h"
#include "shell/command_line.h"
#include "shell/common_options.h"
#include "shell/folder_stream.h"
#include "store/generations.h"
#include "store/paths.h"
#include "shell/progress.h"

namespace shell {

namespace {

// Says on stderr when the stream found was not that of the history it
// replaces (closes added by hand, a stream copied from elsewhere).
void judge_old_stream(const std::string& who, const std::string& history_path, const StreamFiles& found) {
  if (!found.tie_exists) return;
  std::string text;
  base::Error unread;
  auto days = std::make_unique<engine::DayArrays>();
  if (!store::read_file(history_path, &text, &unread) || !engine::parse_history(text, history_path, *days, &unread)) {
    return;  // a history that cannot be read has no stream of its own
  }
  say_recomputed(who, found,
                 engine::judge_tie(true, found.tie_text, text, *days, found.stream_text, found.map_text), *days);
}

// Whose map forecasts a replaced history. The installed sample's map (byte
// for byte), learned from the 1980s, gives way to one learned from the new
// history as velmora learn learns it by default, when the history holds
// enough closes for that (*map_text is then the new map's file, model.pmap
// the map); with fewer it stays, and *outcome says how many a map needs. A
// map of the user's own stays: it was learned from the replaced history.
void choose_map(const std::string& folder, engine::Model& model, StreamOutcome* outcome, std::string* map_text) {
  using Map = StreamOutcome::Map;
  outcome->closes = model.days.nod + 1;
  std::string mine, sample;
  base::Error ignored;
  const bool is_sample = sample_file(folder, engine::kMapFile, &sample) &&
                         store::read_file(store::in_folder(folder, engine::kMapFile), &mine, &ignored) &&
                         mine == sample;
  if (!is_sample) {
    outcome->map = Map::kOfReplacedHistory;
    return;
  }
  outcome->map = Map::kSample;
  engine::TrainingDays span;
  engine::LearnProblem problem;
  engine::PatternMap learned;
  if (!engine::learn_map(model.days, engine::LearnOptions{}, learned, &span, &problem)) {
    outcome->closes_needed = problem.kind == engine::LearnProblem::Kind::too_short ? problem.need : 0;
    return;
  }
  model.pmap = std::move(learned);
  *map_text = engine::format_map(model.pmap);
  outcome->map = Map::kLearned;
}

}  // namespace

void say_map_outcome(FILE* said, const std::string& who, const std::string& folder, const StreamOutcome& outcome) {
  using Map = StreamOutcome::Map;
  const std::string map = base::printable(store::in_folder(folder, engine::kMapFile));
  const std::string c = folder.empty() ? std::string() : " -C " + base::printable(folder);
  switch (outcome.map) {
    case Map::kLearned: {
      const engine::LearnOptions learned;
      std::fprintf(said,
                   "Learned %s from the new history (%d closes) in place of the sample's map, as velmora learn "
                   "does (horizon %d, focus %d): the forecasts and their accuracy are the new map's\n",
                   map.c_str(), outcome.closes, learned.horizon, learned.focus);
      break;
    }
    case Map::kSample:
      if (outcome.closes_needed > 0) {
        report(who, map + " is the sample's map, learned from the 1980s: a map of this history's own needs at least " +
                        std::to_string(outcome.closes_needed) + " closes, it holds " + std::to_string(outcome.closes));
      } else {
        report(who, map + " is the sample's map, learned from the 1980s: `velmora learn" + c +
                        "` learns one from this history (" + std::to_string(outcome.closes) +
                        " closes), and `velmora backtest" + c + "` shows how a map fares on it");
      }
      break;
    case Map::kOfReplacedHistory:
      report(who, map + " was learned from the replaced history: `velmora learn" + c +
                      "` learns one from this history, and `velmora backtest" + c + "` shows how a map fares on it");
      break;
    case Map::kUnchanged:
      break;
  }
}

bool write_history_with_stream(const std::string& who, const NewHistory& history,
                               std::vector<store::FileContent> kept, StreamOutcome* outcome,
                               base::Error* error, std::string* hint) {
  const std::string folder = store::folder_of(history.history_path);
  StreamFiles found;
  if (!read_stream_files(folder, &found, error)) {
    // The stream of a replaced history is not read for its forecasts; a file
    // that cannot be read there is one that cannot be written either.
    if (history.old == OldStream::kKeep || error->file != found.prd_path) return false;
    found.stream_text.clear();
  }
  outcome->prd_path = found.prd_path;
  auto model = std::make_unique<engine::Model>();
  engine::fill_days(history.values, model->days);  // the closes as the history reader will read them
  // No map, no forecast: what to do about it is the hint.
  *hint = missing_file_hint(who, folder, engine::kMapFile, &model->days);
  outcome->computed = hint->empty();
  // The map as it is now: the tie covers it (read once, parsed below).
  const std::string map_path = store::in_folder(folder, engine::kMapFile);
  if (outcome->computed && !store::read_file(map_path, &found.map_text, error)) return false;
  // A unit cut short must leave a tie behind that tells its files apart; it
  // also decides which of the old forecasts the new stream keeps.
  judge_old_stream(who, history.history_path, found);
  const bool untied = !found.tie_exists;
  if (!tie_what_is_there(folder, &found, error)) return false;
  const std::string history_text = engine::format_history(history.closes);
  NewStream stream;
  std::string map_text;  // a map learned in place of the sample's; else ""
  if (outcome->computed) {
    if (!engine::reserve_map(model->pmap)) {
      *error = base::error_of(base::ErrorKind::resource, {}, "failed to allocate memory");
      return false;
    }
    engine::init_map(model->pmap);
    if (!engine::rd_cond_text(found.map_text, map_path, model->pmap, nullptr, error)) return false;
    if (history.old == OldStream::kDiscard) choose_map(folder, *model, outcome, &map_text);
    ProgressBar bar("Updating forecasts");
    engine::DayProgress progress;
    if (bar.active()) progress = [&bar](int, double percent) { bar.show(percent); };
    const std::string& computed_with = map_text.empty() ? found.map_text : map_text;
    const bool computed =
        recompute_stream_files(history_text, *model, computed_with, found, progress, &stream, error, hint);
    bar.finish();
    if (!computed) return false;
    outcome->accuracy = model->accuracy;
    outcome->yardstick = engine::yardstick(model->days, model->pmap.flook, model->pmap.focus);
  }
  const std::string dates_text = engine::format_dates(history.dates, model->days, history.closes.back());
  const bool remove_stream = !outcome->computed && history.old == OldStream::kDiscard;
  if (remove_stream) outcome->removed = store::file_stamp(outcome->prd_path).modified_s >= 0;
  // The history first, then its dates, a map learned from it, the stream and the tie last.
  std::vector<store::FileContent> unit = std::move(kept);
  unit.push_back({history.history_path, history_text});
  unit.push_back({history.dates_path, dates_text});
  if (!map_text.empty()) unit.push_back({store::in_folder(folder, engine::kMapFile), map_text});
  if (outcome->computed) {
    append_stream_unit(found, stream, &unit);
  } else if (remove_stream) {
    unit.push_back({found.prd_path, {}, true});
    unit.push_back({found.tie_path, {}, true});
  }
  // What the unit replaces is kept first, as the command's generation.
  const std::string command = who.substr(who.rfind(' ') + 1);
  const store::Commit done = store::commit(folder, command, unit, error);
  outcome->generation = done.generation;
  if (done.outcome == store::Commit::changed || done.outcome == store::Commit::unchanged) return true;
  // Nothing changed: neither does the tie made for the old files.
  bool removed = false;
  base::Error ignored;
  if (untied && done.outcome == store::Commit::refused) store::remove_file(found.tie_path, &removed, &ignored);
  return false;
}

bool is_sample_history(const std::string& folder, const std::string& content) {
  std::string sample;
  return sample_file(folder, engine::kHistoryFile, &sample) && sample == content;
}

void report_notes(std::string_view who, std::vector<base::Error> notes, const std::string& source) {
  for (base::Error& note : notes) {
    if (note.file.empty()) note.file = source;
    if (who.empty()) {
      report(note);
    } else {
      report(who, note);
    }
  }
}

}  // namespace shell
