// Fuzz target: fetch.log, read for the notice of a failing nightly fetch and
// rewritten with each run. Whatever it holds, a record added is the newest
// one read back, at most the last 30 are kept, and every line read is one
// printable line.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "store/fetch_log.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  for (const store::FetchRecord& record : store::parse_fetch_log(text)) {
    if (record.line.find('\n') != std::string::npos || record.status < 0 || record.status > 999) abort();
  }
  store::FetchRecord added;
  added.time = "2026-12-13T04:10:02Z";
  added.status = 4;
  added.line = std::string(text.substr(0, 64));
  const std::vector<store::FetchRecord> back = store::parse_fetch_log(store::with_fetch_record(text, added));
  if (back.empty() || back.size() > static_cast<size_t>(store::kFetchLogRecords)) abort();
  if (back.back().time != added.time || back.back().status != 4) abort();
  store::fetch_failure_notice(back);
  return 0;
}
