// The record of the last runs of `velmora fetch`, kept beside the data files
// in fetch.log so that a failing daily timer is seen: by `velmora fetch
// --last`, by `velmora update` and by a window that starts. One run a line,
// the newest last, the last kFetchLogRecords kept:
//
//   2026-12-13T04:10:02Z 0 added 2 closes, 2026-12-11 to 2026-12-12; newest close 48,123.45
//   2026-12-14T04:10:05Z 4 https://fred.stlouisfed.org/…: answered with HTTP status 503
//
// the time in UTC, the exit status, and what came of it: what was added and
// what else the run did, or the first line of what the failure said, escaped
// as every message is. A run whose source asked it to wait (Retry-After)
// holds the time it may be asked again after the status:
//
//   2026-12-14T04:10:05Z 4 retry-after=2026-12-14T06:10:05Z https://…: answered with HTTP status 429: …
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"

namespace store {

inline constexpr char kFetchLogFile[] = "fetch.log";
inline constexpr int kFetchLogRecords = 30;

struct FetchRecord {
  std::string time;  // "2026-12-13T04:10:02Z"
  int status = 0;    // the exit status of the run
  std::string line;  // what came of it, one printable line
  std::string retry_after;  // the time the source asked not to be asked again before, as `time`; "" none
};

// The records of a log's text, oldest first; a line not in the layout above is passed over.
std::vector<FetchRecord> parse_fetch_log(std::string_view text);

// `old` (a log's text) with `record` added last, as the new text of the log:
// the records of `old` that parse, less the oldest beyond kFetchLogRecords.
// The record's line is made one printable line, and cut at 400 bytes.
std::string with_fetch_record(std::string_view old, const FetchRecord& record);

// The record as a line of the log, without its line end.
std::string fetch_log_line(const FetchRecord& record);

// The time now in UTC, as the log holds it.
std::string utc_now();

// Adds `record` to the fetch.log of `folder` ("" the current one), through
// the one safe writer, one process at a time but without the folder's lock
// (a fetch that found the folder busy is recorded too). False with *error.
bool record_fetch(const std::string& folder, const FetchRecord& record, base::Error* error);

// The records of the fetch.log of `folder`, oldest first; none when there is
// no log or it cannot be read.
std::vector<FetchRecord> read_fetch_log(const std::string& folder);

// "the nightly fetch has failed since 2026-12-10: REASON" when the newest of
// `records` is a failure: the date of the first failure since the last
// success, the line of the newest. "" when it succeeded, or when there is none.
std::string fetch_failure_notice(const std::vector<FetchRecord>& records);

}  // namespace store
