// The record of the last runs of velmora fetch: its layout, the notice of a
// failing run, and reading and writing it beside the data files.
#include "store/fetch_log.h"

#include <cctype>
#include <ctime>

#include "store/fileio.h"
#include "store/paths.h"

namespace store {
namespace {

// Limits a stored message so that one record stays one short line; one_line cuts longer text and
// adds "...".
constexpr size_t kMaxLineBytes = 400;

// "2026-12-13T04:10:02Z": digits where digits go.
bool is_utc_time(std::string_view text) {
  static constexpr std::string_view kShape = "dddd-dd-ddTdd:dd:ddZ";
  if (text.size() != kShape.size()) return false;
  for (size_t i = 0; i < text.size(); ++i) {
    const bool digit = std::isdigit(static_cast<unsigned char>(text[i])) != 0;
    if (kShape[i] == 'd' ? !digit : text[i] != kShape[i]) return false;
  }
  return true;
}

// `line` printable, on one line, at most kMaxLineBytes (not cutting a UTF-8 character).
std::string one_line(std::string_view line) {
  std::string out = base::printable(line);
  if (out.size() > kMaxLineBytes) {
    size_t end = kMaxLineBytes;
    while (end > 0 && (static_cast<unsigned char>(out[end]) & 0xC0) == 0x80) --end;
    out.resize(end);
    out += "...";
  }
  return out;
}

}  // namespace

std::vector<FetchRecord> parse_fetch_log(std::string_view text) {
  std::vector<FetchRecord> records;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    start = end + 1;
    const size_t space = line.find(' ');
    // A line is kept only when it starts with a time of the exact shape, then a space, then 1 to 3
    // digits. Any other line, blank or hand-written, is skipped silently and is lost the next time
    // with_fetch_record rewrites the log.
    if (space == std::string_view::npos || !is_utc_time(line.substr(0, space))) continue;
    const size_t digits_end = line.find(' ', space + 1);
    const std::string_view digits =
        line.substr(space + 1, digits_end == std::string_view::npos ? std::string_view::npos : digits_end - space - 1);
    if (digits.empty() || digits.size() > 3) continue;
    int status = 0;
    bool number = true;
    for (char c : digits) {
      if (!std::isdigit(static_cast<unsigned char>(c))) number = false;
      // The digits are added up before they are checked, but a line with any non-digit is dropped
      // at the next step. Three digits keep status at most 999.
      status = status * 10 + (c - '0');
    }
    if (!number) continue;
    FetchRecord record;
    record.time = std::string(line.substr(0, space));
    record.status = status;
    if (digits_end != std::string_view::npos) {
      std::string_view rest = line.substr(digits_end + 1);
      static constexpr std::string_view kRetryAfter = "retry-after=";
      if (rest.substr(0, kRetryAfter.size()) == kRetryAfter) {
        const std::string_view time = rest.substr(kRetryAfter.size(), 20);
        // The retry time is taken only when it is exactly 20 bytes and a space follows it.
        // Otherwise retry_after stays empty and the whole rest, "retry-after=" included, becomes
        // the message. Skipping 12 + 21 bytes drops the key, the time and its space.
        if (is_utc_time(time) && rest.size() > kRetryAfter.size() + 20 && rest[kRetryAfter.size() + 20] == ' ') {
          record.retry_after = std::string(time);
          rest.remove_prefix(kRetryAfter.size() + 21);
        }
      }
      record.line = one_line(rest);
    }
    records.push_back(std::move(record));
  }
  return records;
}

std::string fetch_log_line(const FetchRecord& record) {
  // retry_after is written only when it has the time shape, so every line written here parses back
  // into the same fields.
  const std::string wait = is_utc_time(record.retry_after) ? "retry-after=" + record.retry_after + " " : "";
  return record.time + " " + std::to_string(record.status) + " " + wait + one_line(record.line);
}

std::string with_fetch_record(std::string_view old, const FetchRecord& record) {
  std::vector<FetchRecord> records = parse_fetch_log(old);
  const size_t keep = kFetchLogRecords - 1;
  // The oldest records are dropped, leaving room for the new one, so the log holds at most
  // kFetchLogRecords records.
  if (records.size() > keep) records.erase(records.begin(), records.end() - static_cast<long>(keep));
  records.push_back(record);
  std::string text;
  for (const FetchRecord& r : records) text += fetch_log_line(r) + "\n";
  return text;
}

std::string utc_now() {
  const std::time_t now = std::time(nullptr);
  std::tm parts{};
  ::gmtime_r(&now, &parts);
  char text[32];
  // This is UTC in the same shape that is_utc_time accepts, so a time made here is never rejected
  // when read back.
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &parts);
  return text;
}

bool record_fetch(const std::string& folder, const FetchRecord& record, base::Error* error) {
  // amend_file hands the current text to the lambda and writes what it returns, waiting up to
  // kLockWait_ms for the lock.
  return store::amend_file(
      in_folder(folder, kFetchLogFile), [&record](const std::string& old) { return with_fetch_record(old, record); },
      store::kLockWait_ms, error);
}

std::vector<FetchRecord> read_fetch_log(const std::string& folder) {
  std::string text;
  base::Error error;
  // Its newest records only: a log grown large by hand still tells of the last run.
  if (!store::read_own_file(in_folder(folder, kFetchLogFile), &text, &error, nullptr, kAmendedTail)) return {};
  return parse_fetch_log(text);
}

std::string fetch_failure_notice(const std::vector<FetchRecord>& records) {
  if (records.empty() || records.back().status == 0) return {};
  size_t first = records.size() - 1;
  while (first > 0 && records[first - 1].status != 0) --first;
  return "the nightly fetch has failed since " + records[first].time.substr(0, 10) + ": " + records.back().line;
}

}  // namespace store
