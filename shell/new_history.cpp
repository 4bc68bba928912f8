// Writing a new history together with the forecast stream that follows it.
#include "shell/new_history.h"

#include <memory>

#include "engine/dates.h"
#include "engine/history.h"
#include "engine/import.h"
#include "engine/pattern_map.h"
#include "engine/prd.h"
#include "engine/state.h"
#include "shell/command_line.h"
#include "shell/common_options.h"
#include "shell/generations.h"
#include "shell/paths.h"
#include "shell/progress.h"

namespace shell {

bool write_history_with_stream(const std::string& who, const NewHistory& history,
                               std::vector<engine::FileContent> kept, StreamOutcome* outcome,
                               base::Error* error, std::string* hint) {
  const std::string folder = engine::folder_of(history.history_path);
  outcome->prd_path = in_folder(folder, engine::kPrdFile);
  auto model = std::make_unique<engine::Model>();
  engine::fill_days(history.values, model->days);  // the closes as the history reader will read them
  // No map, no forecast: what to do about it is the hint.
  *hint = missing_file_hint(who, folder, engine::kMapFile, &model->days);
  outcome->computed = hint->empty();
  if (outcome->computed) {
    if (!engine::reserve_map(model->pmap)) {
      *error = base::error_of(base::ErrorKind::resource, {}, "failed to allocate memory");
      return false;
    }
    ProgressBar bar("Updating forecasts");
    engine::DayProgress progress;
    if (bar.active()) progress = [&bar](int16_t, double percent) { bar.show(percent); };
    const bool computed = compute_forecasts(folder, who, *model, history.old, progress, error, hint);
    bar.finish();
    if (!computed) return false;
    outcome->accuracy = model->accuracy;
    outcome->yardstick = engine::yardstick(model->days, model->pmap.flook, model->pmap.focus);
  }
  const std::string history_text = engine::format_history(history.closes);
  const std::string dates_text = engine::format_dates(history.dates, model->days, history.closes.back());
  const std::string prd_text = outcome->computed ? engine::format_prd(model->days) : std::string();
  const bool remove_stream = !outcome->computed && history.old == OldStream::kDiscard;
  if (remove_stream) outcome->removed = engine::file_stamp(outcome->prd_path).modified_s >= 0;
  std::vector<engine::FileContent> unit = std::move(kept);
  unit.push_back({history.history_path, history_text});
  unit.push_back({history.dates_path, dates_text});
  if (outcome->computed || remove_stream) unit.push_back({outcome->prd_path, prd_text, remove_stream});
  // What the unit replaces is kept first, as the command's generation.
  const std::string command = who.substr(who.rfind(' ') + 1);
  if (!keep_generation(folder, command, error, &outcome->generation)) return false;
  if (engine::replace_files(unit, error)) return true;
  drop_generation(folder, outcome->generation);
  outcome->generation.clear();
  return false;
}

bool is_sample_history(const std::string& content) {
  std::string folders = sample_data_search_path();
  size_t start = 0;
  while (start <= folders.size()) {
    size_t end = folders.find(':', start);
    if (end == std::string::npos) end = folders.size();
    const std::string folder = folders.substr(start, end - start);
    start = end + 1;
    if (folder.empty()) continue;
    std::string sample;
    base::Error ignored;
    if (engine::read_file(folder + "/" + engine::kHistoryFile, &sample, &ignored)) return sample == content;
  }
  return false;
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
