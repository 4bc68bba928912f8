// Fuzz target: the merge of fetched rows into a history. The input is a
// history and a CSV, split at the first NUL byte: the history's closes one a
// line, dated from 2024-01-01 on one day apart with a day left out where a
// close is "-", and the CSV the source's answer; the first byte picks the
// options of the unattended run (or a person's import). A good merge holds
// one date per close, dates strictly oldest first, each value the history
// reader's value of its close; it keeps the history's closes but those it
// revised, and its counts add up.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/dates.h"
#include "engine/history.h"
#include "engine/import.h"
#include "engine/merge.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const uint8_t flags = data[0];
  const std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);
  const size_t split = rest.find('\0');
  if (split == std::string_view::npos) return 0;
  const std::string_view history_part = rest.substr(0, split);
  const std::string_view csv = rest.substr(split + 1);

  // The history: at most 60 closes that the history reader takes.
  std::vector<std::string> texts;
  std::vector<int> dates;
  int day = engine::days_from_civil(2024, 1, 1);
  size_t start = 0;
  while (start <= history_part.size() && texts.size() < 60) {
    size_t end = history_part.find('\n', start);
    if (end == std::string_view::npos) end = history_part.size();
    const std::string_view line = history_part.substr(start, end - start);
    start = end + 1;
    if (line == "-") {
      ++day;  // a day the history lacks
      continue;
    }
    if (line.empty() || line.size() > 12 || !engine::is_close_number(line)) continue;
    texts.emplace_back(line);
    dates.push_back(day++);
  }
  if (texts.empty()) return 0;
  auto days = std::make_unique<engine::DayArrays>();
  base::Error error;
  if (!engine::parse_history(engine::format_history(texts), "djia.dat", *days, &error)) return 0;
  // Some closes left undated, as by closes added by hand.
  const size_t undated = (flags >> 4) % 4;
  if (undated < dates.size()) dates.resize(dates.size() - undated);

  const engine::MergePolicy policy = (flags & 8) != 0 ? engine::import_policy()
                                                      : engine::fetch_policy(flags & 1, flags & 2, flags & 4);
  engine::ImportOptions options;
  options.today = engine::days_from_civil(2026, 12, 31);
  engine::AppendedHistory merged;
  if (!engine::append_from_csv(csv, options, texts, *days, dates, "djia.dat", &merged, &error, policy)) {
    if (error.message().size() > 2000) abort();  // messages stay bounded whatever the input
    return 0;
  }
  const size_t n = merged.closes.size();
  if (merged.dates.size() != n || merged.values.size() != n) abort();
  for (size_t i = 0; i < n; ++i) {
    if (i > 0 && merged.dates[i] <= merged.dates[i - 1]) abort();
    const float read = engine::close_value(merged.closes[i]);
    if (!(read == merged.values[i] || (read != read && merged.values[i] != merged.values[i]))) abort();
  }
  // Nothing is lost: the history's closes, the days filled and the closes added.
  if (n != texts.size() + merged.filled.size() + static_cast<size_t>(merged.added)) {
    abort();
  }
  if (!policy.unattended && (!merged.filled.empty() || !merged.kept_revisions.empty())) abort();
  if (!policy.accept_revisions && merged.revised != 0) abort();
  // Every close of the history is there on its date, as it was unless revised.
  {
    int changed = 0;
    for (size_t i = 0; i < dates.size(); ++i) {
      size_t at = 0;
      while (at < n && merged.dates[at] != dates[i]) ++at;
      if (at == n) abort();
      if (merged.closes[at] != texts[i]) ++changed;
    }
    if (changed > merged.revised) abort();
  }
  return 0;
}
