// velmora fetch: today's closes from a data source on the network, added to
// the history as `import --append` adds them, and the forecast stream
// recomputed, for a daily timer. Sections: the source's address; words and
// numbers; the command line; getting the answer (the libcurl module); judging
// it; merging it with the history; writing it with its stream, every file or
// none; the command itself.
#include <CLI/CLI.hpp>
#include <cerrno>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "store/data_files.h"
#include "base/error.h"
#include "engine/dates.h"
#include "store/fileio.h"
#include "engine/history.h"
#include "engine/import.h"
#include "engine/merge.h"
#include "engine/pattern_map.h"
#include "engine/state.h"
#include "net/download.h"
#include "shell/backtest_report.h"
#include "shell/command_line.h"
#include "shell/commands.h"
#include "shell/common_options.h"
#include "shell/exit_status.h"
#include "store/fetch_log.h"
#include "shell/module_loader.h"
#include "shell/new_history.h"
#include "store/paths.h"
#include "shell/progress.h"
#include "shell/stop_signals.h"

namespace shell {
namespace {

constexpr char kWho[] = "velmora fetch";
constexpr int kMinReplacingCloses = 660;  // the shortest series --replace makes the history

// ---- The source's address -------------------------------------------------

// `text` with every byte that `keep` refuses written as %XX.
template <typename Keep>
std::string percent_encoded(const std::string& text, Keep keep) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : text) {
    if (keep(c)) {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

// `text` as a URL query value: letters, digits and -._~^ as they are.
std::string query_value(const std::string& text) {
  return percent_encoded(text, [](unsigned char c) {
    return std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~' || c == '^';
  });
}

// The user name and password of an address ("user:secret@" after the
// scheme), or "" when it has none.
std::string user_info(const std::string& url) {
  const size_t start = url.find("://");
  if (start == std::string::npos) return "";
  const size_t host = start + 3;
  const size_t end = url.find_first_of("/?#", host);
  const size_t at = url.rfind('@', end == std::string::npos ? std::string::npos : end);
  return at == std::string::npos || at < host ? "" : url.substr(host, at + 1 - host);
}

// `text` without the address's user name and password, wherever it holds them.
std::string without_user_info(std::string text, const std::string& url) {
  const std::string secret = user_info(url);
  if (secret.empty()) return text;
  for (size_t at = text.find(secret); at != std::string::npos; at = text.find(secret, at)) text.erase(at, secret.size());
  return text;
}

// A URL for a message: without its user name and password, which are never
// printed, and bytes that are not printable ASCII as %XX, so nothing from
// outside reaches the terminal raw.
std::string shown_url(const std::string& url) {
  return percent_encoded(without_user_info(url, url), [](unsigned char c) { return c > 0x20 && c < 0x7f; });
}

bool starts_with_nocase(const std::string& text, const char* prefix) {
  for (size_t i = 0; prefix[i] != '\0'; ++i) {
    if (i >= text.size() || std::tolower(static_cast<unsigned char>(text[i])) != prefix[i]) return false;
  }
  return true;
}

std::string source_url(const std::string& source, const std::string& series) {
  if (source == "stooq") {
    return "https://stooq.com/q/d/l/?s=" + query_value(series.empty() ? "^dji" : series) + "&i=d";
  }
  return "https://fred.stlouisfed.org/graph/fredgraph.csv?id=" + query_value(series.empty() ? "DJIA" : series);
}

// ---- Words and numbers ---------------------------------------------------------

// "48,123.45"
std::string grouped(double value) {
  char digits[64];
  std::snprintf(digits, sizeof digits, "%.2f", std::fabs(value));
  std::string whole(digits, std::strchr(digits, '.'));
  std::string out;
  for (size_t i = 0; i < whole.size(); ++i) {
    if (i > 0 && (whole.size() - i) % 3 == 0) out += ',';
    out += whole[i];
  }
  return (value < 0 ? "-" : "") + out + std::strchr(digits, '.');
}

const char* plural(long n, const char* one, const char* many) { return n == 1 ? one : many; }

// An error of `kind` about `file`, with the offending `text`.
base::Error fault(base::ErrorKind kind, std::string file, std::string what, std::string text = {}) {
  base::Error error = base::error_of(kind, std::move(file), std::move(what));
  error.text = std::move(text);
  return error;
}

// ---- The command line ----------------------------------------------------------

struct FetchRequest {
  std::string folder;
  std::string source = "fred";
  std::string series;
  std::string url;  // the address to fetch, once settled
  std::string ca_file;
  bool replace = false, dry_run = false, print_url = false;
  bool allow_gap = false, allow_jump = false, accept_revisions = false;
  bool last = false;  // --last: print the record of the last runs
  double timeout_s = 60;
};

std::optional<ExitStatus> read_command_line(int argc, char** argv, FetchRequest* request) {
  CommandLine cli{
      "velmora fetch",
      "Gets the daily closes of the Dow Jones index from a data source on the network and adds "
      "the days after the history's last date to djia.dat and djia.dates, as `velmora import "
      "--append` adds them, then recomputes the forecast stream (maph30.prd) when the pattern map "
      "is there. Every fetched row within the history's last ten dated days must agree with it to "
      "the cent, and there must be one (a day there that the history lacks is filled in; a revised "
      "close before them is named, the history keeping its own); a revised close, a hole of more "
      "than 10 days and a jump of more than 30% are refused unless allowed. Into an empty folder, "
      "or one still holding the "
      "sample history, the fetched series becomes the history (as with --replace).\n"
      "Exit status, in two classes: 4 only for what passes by itself, so try again later (the "
      "source cannot be reached, times out, cuts the answer or the TLS handshake short, answers "
      "408, 429 or 5xx or with its daily limit, or asked to wait with Retry-After and its time has "
      "not come (it is then not asked); another program is writing the folder); 2 or 3 "
      "where a person must act: 2 bad options, a malformed address or a port out of range, a "
      "--cacert without a certificate, a certificate that cannot be verified (an issuer not "
      "trusted, another host name, expired), an answer 404 or 410 (check --series or --url), a "
      "redirect loop or from https to http, a body that is not a usable series, a revision, hole "
      "or jump, an undated history the source cannot date, an unreadable data file; 3 a file "
      "could not be written, or velmora-fetch.so is missing or stale (install velmora again). 0 "
      "done, or nothing new. Nothing is written on any failure.\n"
      "Every run but --dry-run and --print-url is recorded in fetch.log beside the data files (the "
      "last 30: time in UTC, exit status, what was added and what else was done, or why it failed, "
      "with the time a source that asked to wait may be asked again); --last prints it."};
  CLI::App& app = cli.app;
  cli.add_folder("Folder holding the data files (default: the current one)");
  CLI::Option* source_option =
      app.add_option("--source", request->source,
                     "fred (the default: FRED's daily DJIA series, about the last ten years) or stooq "
                     "(Stooq's ^dji, the whole history)")
          ->check(CLI::IsMember({"fred", "stooq"}))
          ->option_text("fred|stooq");
  CLI::Option* series_option =
      app.add_option("--series", request->series, "Another series of the source (FRED's id, Stooq's symbol)")
          ->option_text("ID");
  CLI::Option* url_option =
      app.add_option("--url", request->url, "Fetch this http or https address instead, a CSV in a layout import reads")
          ->option_text("URL")
          ->excludes(source_option)
          ->excludes(series_option);
  app.add_flag("--last", request->last,
               "Print the record of the folder's last fetches (fetch.log), the newest last, and end; status 2 "
               "when there is none")
      ->excludes(source_option)
      ->excludes(series_option)
      ->excludes(url_option);
  app.add_flag("--replace", request->replace,
               "Make the fetched series the whole history (at least 660 closes unless the folder has "
               "none yet); the old files are kept as a generation, which velmora undo brings back");
  app.add_flag("--allow-gap", request->allow_gap,
               "Add the new days even when more than 10 calendar days pass between two of them");
  app.add_flag("--allow-jump", request->allow_jump,
               "Add the new days even when a close lies more than 30% from the one before it");
  app.add_flag("--accept-revisions", request->accept_revisions,
               "Take the source's closes where it revised one of the history's last ten dated days");
  app.add_flag("--dry-run", request->dry_run, "Print the rows that would be added and write nothing");
  app.add_flag("--print-url", request->print_url, "Print the address that would be fetched and end");
  app.add_option("--timeout", request->timeout_s, "Give up on the whole transfer after this long (default 60)")
      ->check(seconds_between(0.1, 86400.0, false))
      ->option_text("SECONDS");
  app.add_option("--cacert", request->ca_file, "Trust the certificates in FILE (PEM) instead of the system's")
      ->check(CLI::ExistingFile)
      ->option_text("FILE");
  cli.settle_cut_unit_later();  // in the run, to be recorded
  if (const auto end = cli.parse(argc, argv)) return end;
  request->folder = cli.folder;
  return std::nullopt;
}

// Settles the address to fetch: the source's, or a --url that must be http or https.
std::optional<ExitStatus> settle_url(FetchRequest* request) {
  std::string& url = request->url;
  if (url.empty()) {
    url = source_url(request->source, request->series);
  } else if ((!starts_with_nocase(url, "http://") && !starts_with_nocase(url, "https://")) ||
             std::any_of(url.begin(), url.end(), [](char c) { return c <= ' ' || c == 0x7f; })) {
    return failed(kWho, fault(base::ErrorKind::option, "--url", "is not an http:// or https:// address", url));
  }
  return std::nullopt;
}

}  // namespace

// ---- Getting the answer ------------------------------------------------------------

std::string fetch_next_step(net::DownloadRemedy remedy, const std::string& ca_file, long http_status) {
  using net::DownloadRemedy;
  if (http_status == 404 || http_status == 410) {
    return "the source has no such series or file: check --series (FRED's id such as DJIA, Stooq's symbol such "
           "as ^dji) or --url";
  }
  switch (remedy) {
    case DownloadRemedy::kNone:
      return {};
    case DownloadRemedy::kNetwork:
      return "check the network connection (and the proxy, if one is set), or give another address with --url";
    case DownloadRemedy::kCaCert:
      if (!ca_file.empty()) {
        return "the certificates in --cacert " + base::printable(ca_file) +
               " do not vouch for the server's: name the CA that issued it (PEM) with --cacert FILE";
      }
      return "the server's certificate is not one this system trusts (self-signed, or from a CA of your own): if "
             "you trust it, name the CA's certificate (PEM) with --cacert FILE";
    case DownloadRemedy::kClock:
      return "check that this computer's clock is right (it says " + store::utc_now() +
             "); if it is, the source must renew its certificate before it can be fetched";
    case DownloadRemedy::kAddress:
      return "correct the address given with --url (a port is 1 to 65535)";
    case DownloadRemedy::kHostName:
      return "the address's host name is not one the certificate names: give --url the host name the certificate "
             "is for";
    case DownloadRemedy::kHttps:
      return "the source sends https requests on to plain http, which is not followed: give --url its https "
             "address (or, to accept an unencrypted download, the http address itself)";
  }
  return {};
}

namespace {

// The answer of the source, through the downloader module; a long download
// shows a bar. Nothing when an answer came; else the status to end with.
std::optional<ExitStatus> download(const FetchRequest& request, const std::string& shown, net::DownloadResult* got) {
  std::string why;
  auto factory = load_module<net::DownloaderFactory>("fetch", &why);
  if (factory == nullptr) {
    const ExitStatus status = failed(kWho, fault(base::ErrorKind::installation, "", "cannot load the downloader: " + why));
    report(kWho, "install velmora again: its downloader, velmora-fetch.so, must come with the program");
    return status;
  }
  const std::unique_ptr<net::Downloader> downloader(factory());
  net::DownloadRequest asked;
  asked.url = request.url;
  asked.ca_file = request.ca_file;
  asked.timeout_ms = std::lround(request.timeout_s * 1000.0);
  asked.max_body_bytes = store::kMaxReadBytes;
  asked.user_agent = "velmora/" + version_line().substr(version_line().rfind(' ') + 1) + " (Velmora Trendwarden)";
  ProgressBar bar("Downloading");
  const auto started = std::chrono::steady_clock::now();
  if (bar.active()) {
    // Only a download that takes a while gets a bar.
    asked.progress = [&bar, started](long long received, long long total) {
      if (total <= 0 || std::chrono::steady_clock::now() - started < std::chrono::seconds(1)) return;
      bar.show(100.0 * static_cast<double>(received) / static_cast<double>(total));
    };
  }
  end_on_stop_signals();
  downloader->get(asked, got);
  bar.clear();  // whatever is said next, an error too, has the line to itself
  got->reason = without_user_info(got->reason, request.url);
  if (got->failure == net::DownloadFailure::kRefused || got->failure == net::DownloadFailure::kUnreachable) {
    // Only what passes by itself is tried again later.
    const base::ErrorKind kind = got->failure == net::DownloadFailure::kUnreachable ? base::ErrorKind::unreachable
                                                                                    : base::ErrorKind::parse;
    const ExitStatus status = failed(kWho, fault(kind, shown, got->reason));
    const std::string next = fetch_next_step(got->remedy, request.ca_file, 0);
    if (!next.empty()) report(kWho, next);
    return status;
  }
  if (got->failure == net::DownloadFailure::kTooLarge) {
    return failed(kWho, fault(base::ErrorKind::parse, shown, got->reason + ", too large for a daily series"));
  }
  return std::nullopt;
}

// ---- Judging the answer ------------------------------------------------------------

// The first line of `body` that holds more than blanks, without its line end.
std::string first_line(const std::string& body) {
  size_t start = 0;
  while (start < body.size()) {
    size_t end = body.find('\n', start);
    if (end == std::string::npos) end = body.size();
    std::string line = body.substr(start, end - start);
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t')) line.pop_back();
    size_t lead = 0;
    while (lead < line.size() && (line[lead] == ' ' || line[lead] == '\t')) ++lead;
    if (lead < line.size()) return line.substr(lead);
    start = end + 1;
  }
  return "";
}

bool looks_like_html(const net::DownloadResult& got, const std::string& line) {
  if (got.content_type.find("html") != std::string::npos) return true;
  return !line.empty() && line.front() == '<';
}


// The last line of `body` that holds anything, without its line end.
std::string last_line(const std::string& body) {
  size_t end = body.size();
  while (end > 0 && (body[end - 1] == '\n' || body[end - 1] == '\r')) --end;
  const size_t start = body.find_last_of("\r\n", end == 0 ? 0 : end - 1);
  return body.substr(start == std::string::npos ? 0 : start + 1, end - (start == std::string::npos ? 0 : start + 1));
}

// "2026-12-13T20:40:02Z" for a time in seconds since 1970.
std::string utc_time(long long seconds) {
  const std::time_t when = static_cast<std::time_t>(seconds);
  std::tm parts{};
  ::gmtime_r(&when, &parts);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &parts);
  return text;
}

// The longest wait a source's Retry-After holds the fetch back for: a
// mistaken header must not stop the nightly fetch for weeks.
constexpr long long kLongestWait_s = 24 * 3600;

// The closes of a good answer; else the status to end with, after saying what
// came instead (and in *retry_after the time a source that asked to wait
// may be asked again, "" when it did not).
std::optional<ExitStatus> judge_answer(const net::DownloadResult& got, const std::string& shown,
                                       engine::ImportedCloses* fetched, std::string* retry_after) {
  const std::string line = first_line(got.body);
  if (got.http_status < 200 || got.http_status > 299) {
    std::string what = "answered with HTTP status " + std::to_string(got.http_status);
    if (!line.empty()) what += ": " + base::quote_text(line);
    // Only a status that passes by itself is tried again later.
    const long code = got.http_status;
    const bool passes = code == 408 || code == 429 || (code >= 500 && code <= 599);
    const long long now = static_cast<long long>(std::time(nullptr));
    if (passes && got.retry_at > now) {
      const bool capped = got.retry_at - now > kLongestWait_s;
      *retry_after = utc_time(capped ? now + kLongestWait_s : got.retry_at);
      what += "; it asks not to be asked again before " + *retry_after + " (Retry-After: " +
              base::quote_text(got.retry_after) + (capped ? "; a day at most is waited" : "") +
              "), and velmora fetch waits until then";
    }
    const ExitStatus status =
        failed(kWho, fault(passes ? base::ErrorKind::unreachable : base::ErrorKind::parse, shown, what));
    const std::string next = fetch_next_step(net::DownloadRemedy::kNone, "", got.http_status);
    if (!next.empty()) report(kWho, next);
    return status;
  }
  // A body that ends only with the connection, in the middle of a row, was
  // cut short: its last close may have lost digits.
  if (!got.end_confirmed && !got.body.empty() && got.body.back() != '\n' && got.body.back() != '\r') {
    return failed(kWho, fault(base::ErrorKind::unreachable, shown,
                              "is where the answer ended with the connection, in the middle of a row and without "
                              "a length to check it against: cut short, so nothing of it is taken",
                              last_line(got.body)));
  }
  if (line.empty()) return failed(kWho, fault(base::ErrorKind::parse, shown, "answered with an empty body, not a CSV"));
  if (line.find("Exceeded the daily hits limit") != std::string::npos) {
    return failed(kWho, fault(base::ErrorKind::unreachable, shown,
                              "is the source's daily limit of downloads, used up for today; try again tomorrow", line));
  }
  if (looks_like_html(got, line)) {
    return failed(kWho, fault(base::ErrorKind::parse, shown, "is the start of an HTML page, not a CSV", line));
  }
  if (const std::string kind = engine::kind_of_bytes(got.body); !kind.empty()) {
    return failed(kWho, fault(base::ErrorKind::parse, shown, "is " + kind + ", not a CSV"));
  }
  if (line.find_first_of(",;\t") == std::string::npos) {
    return failed(kWho, fault(base::ErrorKind::parse, shown, "is what the source answered, not a CSV", line));
  }
  base::Error error;
  if (!engine::parse_price_csv(got.body, engine::ImportOptions{}, fetched, &error)) {
    error.file = shown;
    return failed(kWho, error);
  }
  return std::nullopt;
}

// ---- Merging with the history -------------------------------------------------

// The history as it is on disk, read under the lock.
struct OldHistory {
  bool exists = false;
  std::string content;      // djia.dat
  bool dates_exist = false;
  std::string dates_content;  // djia.dates
  engine::DayArrays days;
  int closes = 0;
  engine::HistoryDates dates;
  bool unreadable = false;  // there, but not a history (replaced all the same)
};

// The folder's history, read under the lock.
// With `replacing`, a history that cannot be parsed is no obstacle: it is
// what replacing is for (its files are kept as a generation as they are).
std::optional<ExitStatus> read_old_history(const NewHistory& paths, bool replacing, OldHistory* old) {
  base::Error error;
  if (!store::read_file_or_empty(paths.history_path, &old->content, &error, &old->exists)) return failed(kWho, error);
  if (old->exists && !engine::parse_history(old->content, paths.history_path, old->days, &error, &old->closes)) {
    if (!replacing) return failed(kWho, error);
    old->unreadable = true;
    old->closes = 0;
    return std::nullopt;
  }
  old->dates_exist = store::read_file(paths.dates_path, &old->dates_content, &error);
  // Dates of the first closes are enough: the source dates the rest.
  if (old->closes > 0) {
    old->dates = store::load_dates(paths.dates_path, paths.dates_path, old->days, paths.history_path,
                                    engine::DatesMatch::leading);
  }
  return std::nullopt;
}

// What a run did beyond adding closes, for its record: each a short phrase
// with the days it concerns (the first three).
std::vector<std::string> what_else(const engine::AppendedHistory& merged, int dated_history) {
  const auto listed = [](const std::vector<std::string>& items) {
    std::string list;
    for (size_t n = 0; n < items.size() && n < 3; ++n) list += (n == 0 ? "" : ", ") + items[n];
    if (items.size() > 3) list += ", and " + std::to_string(items.size() - 3) + " more";
    return list;
  };
  std::vector<std::string> said;
  if (merged.revised > 0) {
    said.push_back("took the source's revised " + std::string(plural(merged.revised, "close", "closes")) + " for " +
                   merged.revisions_taken);
  }
  if (!merged.filled.empty()) {
    std::vector<std::string> days;
    for (const int date : merged.filled) days.push_back(engine::iso_date(date));
    said.push_back("filled " + std::to_string(days.size()) + plural(static_cast<long>(days.size()), " day", " days") +
                   " the source had no close for before (" + listed(days) + ")");
  }
  if (!merged.kept_revisions.empty()) {
    const long n = static_cast<long>(merged.kept_revisions.size());
    said.push_back("kept the history's " + std::string(plural(n, "close", "closes")) + " where the source revised " +
                   std::to_string(n) + plural(n, " older day", " older days") + " (" +
                   listed(merged.kept_revisions) + ")");
  }
  if (dated_history > 0) said.push_back("dated the history's " + std::to_string(dated_history) + " closes");
  if (merged.dated_again > 0) {
    said.push_back("dated " + std::to_string(merged.dated_again) +
                   plural(merged.dated_again, " close added without a date", " closes added without dates"));
  }
  return said;
}

std::string joined(const std::vector<std::string>& parts) {
  std::string out;
  for (const std::string& part : parts) out += "; " + part;
  return out;
}

// The history with the fetched days after its last date in *history (its
// paths set), by the merge rules of an unattended run: added, or, without
// anything to write, the status to end with. A history without usable dates
// is dated from the source first, when its last closes are the source's.
// *did: what it did beyond adding closes, for the record.
std::optional<ExitStatus> add_to_history(const FetchRequest& request, const net::DownloadResult& got,
                                         const engine::ImportedCloses& fetched, const std::string& shown,
                                         const OldHistory& old, NewHistory* history, int* added,
                                         std::string* done, std::vector<std::string>* did) {
  const std::string& history_path = history->history_path;
  const std::vector<std::string> texts = engine::close_texts(old.content);
  std::vector<int> known = old.dates.days;
  std::vector<base::Error> notes;
  base::Error error;
  if (!old.dates.known()) {
    if (!engine::date_history_from(old.days, old.closes, fetched, history_path, &known, &error)) {
      error.file = shown;
      return failed(kWho, error);
    }
    const std::string why = old.dates.present ? "its dates did not fit it (" + old.dates.reason.message() + ")"
                                              : "it had no dates";
    notes.push_back(base::Error{history_path, 0, "",
                                why + "; dated its " + std::to_string(old.closes) + " closes " +
                                    engine::iso_date(known.front()) + " to " + engine::iso_date(known.back()) +
                                    " from the source's rows, whose last " +
                                    std::to_string(std::min(old.closes, engine::kOverlapDays)) +
                                    " agree with them to the cent"});
  }
  engine::AppendedHistory merged;
  const engine::MergePolicy policy =
      engine::fetch_policy(request.allow_gap, request.allow_jump, request.accept_revisions);
  if (!engine::append_from_csv(got.body, engine::ImportOptions{}, texts, old.days, known, history_path, &merged,
                               &error, policy)) {
    if (error.file.empty()) error.file = shown;
    return failed(kWho, error);
  }
  notes.insert(notes.end(), merged.notes.begin(), merged.notes.end());
  report_notes(kWho, std::move(notes), shown);
  const bool dated = !old.dates.known() || merged.dated_again > 0;
  *did = what_else(merged, old.dates.known() ? 0 : old.closes);
  if (merged.added == 0 && merged.revised == 0 && merged.filled.empty() && !dated) {
    std::printf("Nothing new: %s has no close after %s, the last date of %s\n", shown.c_str(),
                engine::iso_date(known.back()).c_str(), base::printable(history_path).c_str());
    *done = "nothing new after " + engine::iso_date(known.back()) + joined(*did);
    return kExitDone;
  }
  history->closes = std::move(merged.closes);
  history->dates = std::move(merged.dates);
  history->values = std::move(merged.values);
  *added = merged.added;
  return std::nullopt;
}

// ---- Writing it with its stream ------------------------------------------------------

// Every file or none: the history, its dates and the stream that follows them;
// the old files are kept as a generation first.
std::optional<ExitStatus> write_all(const NewHistory& history, StreamOutcome* stream, std::string* hint) {
  base::Error error;
  if (!write_history_with_stream(kWho, history, {}, stream, &error, hint)) {
    const ExitStatus status = failed(kWho, error);
    if (!hint->empty()) report(kWho, *hint);
    return status;
  }
  return std::nullopt;
}

// The one line of what was done; gives the line of the record: what was
// added, and what else the run did (`did`, and a map learned).
std::string say_written(const NewHistory& history, const StreamOutcome& stream, const std::string& shown,
                        const std::string& map_path, int added, std::vector<std::string> did) {
  const std::vector<int>& dates = history.dates;
  const size_t count = history.closes.size();
  const size_t first_new = count - std::min(count, static_cast<size_t>(added));
  const std::string range =
      engine::iso_date(dates[std::min(first_new, count - 1)]) + " to " + engine::iso_date(dates.back());
  const std::string newest = "; newest close " + grouped(static_cast<double>(history.values.back()));
  std::string done;
  if (added == 0) {
    done = "no new close; the history written again";
  } else if (history.old == OldStream::kDiscard) {
    done = "wrote " + std::to_string(count) + (count == 1 ? " close, " : " closes, ") + range + " as the history";
  } else {
    done = "added " + std::to_string(added) + (added == 1 ? " close, " : " closes, ") + range;
  }
  if (added == 0) {
    std::printf("No new close; %s written again as said above", base::printable(history.history_path).c_str());
  } else if (history.old == OldStream::kDiscard) {
    std::printf("Wrote %zu %s, %s, from %s to %s", count, plural(static_cast<long>(count), "close", "closes"),
                range.c_str(), shown.c_str(), base::printable(history.history_path).c_str());
    if (!stream.generation.empty()) {
      std::printf(" (the old files kept as generation %s: velmora undo brings them back)", stream.generation.c_str());
    }
  } else {
    std::printf("Added %d %s, %s", added, plural(added, "close", "closes"), range.c_str());
  }
  std::printf("%s", newest.c_str());
  if (stream.computed) {
    std::printf("; last 400 days %s\n", accuracy_words(stream.accuracy, stream.yardstick).c_str());
  } else {
    std::printf("; no forecasts (no %s)%s\n", base::printable(map_path).c_str(),
                stream.removed ? ", the replaced history's stream removed" : "");
  }
  if (stream.map == StreamOutcome::Map::kLearned) {
    did.push_back("learned " + base::printable(map_path) + " from the new history in place of the sample's map");
  }
  return done + newest + joined(did);
}

// --last: the folder's record, the newest last.
int print_last(const std::string& folder) {
  const std::vector<store::FetchRecord> records = store::read_fetch_log(folder);
  if (records.empty()) {
    return failed(kWho, fault(base::ErrorKind::option, store::in_folder(folder, store::kFetchLogFile),
                              "no fetch recorded yet: each run of velmora fetch in this folder records there what came "
                              "of it"));
  }
  for (const store::FetchRecord& record : records) std::printf("%s\n", store::fetch_log_line(record).c_str());
  return kExitDone;
}

// The time before which the source at `shown` asked not to be asked again,
// as the folder's record holds it from the last run that asked it; "" when
// that time has passed or none was asked for.
std::string waiting_until(const std::string& folder, const std::string& shown, std::string* asked_at) {
  const std::vector<store::FetchRecord> records = store::read_fetch_log(folder);
  for (auto r = records.rbegin(); r != records.rend(); ++r) {
    if (r->line.rfind(shown + ": ", 0) != 0) continue;  // a run that asked another source, or succeeded
    if (r->retry_after.empty() || r->retry_after <= store::utc_now()) return "";
    *asked_at = r->time;
    return r->retry_after;
  }
  return "";
}

// Checks a --cacert before the source is asked: a file without a PEM
// certificate trusts nothing.
std::optional<ExitStatus> check_ca_file(const std::string& ca_file) {
  if (ca_file.empty()) return std::nullopt;
  std::string text;
  base::Error error;
  if (!store::read_file(ca_file, &text, &error)) return failed(kWho, error);
  if (text.find("-----BEGIN CERTIFICATE-----") == std::string::npos) {
    return failed(kWho, fault(base::ErrorKind::option, "--cacert",
                              "holds no certificate: give it the CA's certificate in PEM (a block that begins "
                              "-----BEGIN CERTIFICATE-----)",
                              ca_file));
  }
  return std::nullopt;
}

// What a run came to beyond its status: its record's line on success, and
// the time a source that asked to wait may be asked again.
struct RunOutcome {
  std::string done;
  std::string retry_after;
};

// The fetch itself, once the folder is known: the status it ends with, and
// in *outcome what its record says.
int fetch_into_folder(FetchRequest& request, RunOutcome* outcome) {
  std::string* done = &outcome->done;
  if (const auto end = settle_url(&request)) return *end;
  const std::string shown = shown_url(request.url);
  if (request.print_url) {
    std::printf("%s\n", shown.c_str());
    return kExitDone;
  }
  if (const auto end = check_ca_file(request.ca_file)) return *end;
  // A source that asked to wait is not asked again before its time.
  std::string asked_at;
  if (const std::string until = waiting_until(request.folder, shown, &asked_at); !until.empty()) {
    outcome->retry_after = until;
    return failed(kWho, fault(base::ErrorKind::unreachable, shown,
                              "asked at " + asked_at + " not to be asked again before " + until +
                                  " (its Retry-After, recorded in " + store::kFetchLogFile +
                                  "), so it is not asked now: fetch again after that time"));
  }
  net::DownloadResult got;
  if (const auto end = download(request, shown, &got)) return *end;
  engine::ImportedCloses fetched;
  if (const auto end = judge_answer(got, shown, &fetched, &outcome->retry_after)) return *end;

  // Merging with the history, under the lock from reading it to writing.
  NewHistory history;
  history.history_path = store::in_folder(request.folder, engine::kHistoryFile);
  history.dates_path = engine::dates_path_for(history.history_path);
  store::FolderLock lock;
  base::Error error;
  if (!request.dry_run && !lock.acquire(store::folder_of(history.history_path), store::kLockWait_ms, &error)) {
    if (error.kind == base::ErrorKind::write) error.file = history.history_path;  // the file it could not write
    if (lock.busy()) error.kind = base::ErrorKind::unreachable;  // another writer: it passes by itself
    return failed(kWho, error);
  }
  OldHistory old;
  if (const auto end = read_old_history(history, request.replace, &old)) return *end;
  const bool sample = old.exists && is_sample_history(request.folder, old.content);
  // A series too short to learn or judge a map never replaces a history by a slip.
  if (request.replace && old.exists && (old.closes > 0 || old.unreadable) &&
      fetched.closes.size() < static_cast<size_t>(kMinReplacingCloses)) {
    return failed(kWho, fault(base::ErrorKind::parse, shown,
                              "holds " + std::to_string(fetched.closes.size()) + " closes, too few to replace " +
                                  base::printable(history.history_path) + " (--replace needs at least " +
                                  std::to_string(kMinReplacingCloses) +
                                  ", enough to learn and judge a map; without --replace the new days are added)"));
  }
  int added = 0;
  std::vector<std::string> did;  // what the run did beyond adding closes
  if (request.replace || old.closes == 0 || sample) {
    history.closes = fetched.closes;
    history.dates = fetched.dates;
    history.values = fetched.values;
    added = static_cast<int>(history.closes.size());
  } else {
    history.old = OldStream::kKeep;
    if (const auto end = add_to_history(request, got, fetched, shown, old, &history, &added, done, &did)) {
      return *end;
    }
  }
  const bool as_new = history.old == OldStream::kDiscard;
  if (request.dry_run) {
    const size_t count = history.closes.size();
    for (size_t i = count - std::min(count, static_cast<size_t>(added)); i < count; ++i) {
      std::printf("%s,%s\n", engine::iso_date(history.dates[i]).c_str(), history.closes[i].c_str());
    }
    std::printf("Dry run: %d %s from %s would be %s %s; nothing written\n", added, plural(added, "close", "closes"),
                shown.c_str(), as_new ? "the history in" : "added to", base::printable(history.history_path).c_str());
    return kExitDone;
  }
  StreamOutcome stream;
  std::string hint;
  if (const auto end = write_all(history, &stream, &hint)) return *end;
  // A map learned comes before the figures it produced; what to do about a
  // map that stays, after them.
  const bool learned = stream.map == StreamOutcome::Map::kLearned;
  if (learned) say_map_outcome(stdout, kWho, request.folder, stream);
  *done = say_written(history, stream, shown, store::in_folder(request.folder, engine::kMapFile), added,
                      std::move(did));
  if (!stream.computed && !hint.empty()) report(kWho, hint);  // how to get forecasts, as import says it
  if (!learned) say_map_outcome(stdout, kWho, request.folder, stream);
  return kExitDone;
}

}  // namespace

int run_fetch(int argc, char** argv) {
  FetchRequest request;
  if (const auto end = read_command_line(argc, argv, &request)) return *end;
  if (request.last || request.dry_run || request.print_url) {
    if (const auto end = settle_cut_unit(kWho, request.folder, true)) return *end;
    if (request.last) return print_last(request.folder);
    RunOutcome outcome;
    return fetch_into_folder(request, &outcome);
  }
  // Every run that may write is recorded, whatever came of it (a unit cut
  // short that cannot be put back, or a folder kept busy, included); a
  // record that cannot be written changes nothing of the run's own outcome.
  FailureWatch watch;
  store::FetchRecord record;
  RunOutcome outcome;
  const auto settled = settle_cut_unit(kWho, request.folder, true);
  record.status = settled ? *settled : fetch_into_folder(request, &outcome);
  record.time = store::utc_now();
  record.line = record.status == kExitDone ? outcome.done : watch.first();
  record.retry_after = outcome.retry_after;
  if (record.line.empty()) record.line = "ended with status " + std::to_string(record.status);
  base::Error error;
  if (!store::record_fetch(request.folder, record, &error)) {
    report(kWho, error.message() + "; this run is not recorded there (its status stands)");
  }
  return record.status;
}

}  // namespace shell
