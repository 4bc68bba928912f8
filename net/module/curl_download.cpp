// The downloader of velmora-fetch.so on libcurl: one easy handle per
// transfer, every limit of the contract set on it, and libcurl's result
// turned into a reason a user can act on.
#include <curl/curl.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>

#include "module/contract.h"
#include "net/download.h"

namespace {

// State shared by the header, body and progress callbacks through their user pointer; it lives on
// get's stack for the duration of curl_easy_perform.
struct Transfer {
  const net::DownloadRequest* request;
  net::DownloadResult* result;
  // Set by on_body when it ends the transfer, so get can tell the size limit from any other write
  // error.
  bool too_large = false;
  bool chunked = false;  // the last answer's body came in chunks
};

// Each header line of every answer (the redirects' too): what the last
// answer says of its body's end and of when to ask again.
size_t on_header(char* data, size_t size, size_t count, void* user) {
  auto* transfer = static_cast<Transfer*>(user);
  // libcurl passes size * count bytes; returning any other count would abort the transfer.
  const size_t bytes = size * count;
  std::string line(data, bytes);
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
  // Each status line resets the answer's state, so after redirects only the final answer's values
  // remain: a 301 with Retry-After followed by a 200 without one leaves retry_after empty.
  if (line.rfind("HTTP/", 0) == 0) {  // a new answer begins
    transfer->chunked = false;
    transfer->result->retry_after.clear();
    return bytes;
  }
  const size_t colon = line.find(':');
  // The blank line that ends the headers, and any other line without a colon, is passed over.
  if (colon == std::string::npos) return bytes;
  std::string name = line.substr(0, colon);
  // Header names are matched case-insensitively.
  for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  size_t start = colon + 1;
  while (start < line.size() && (line[start] == ' ' || line[start] == '\t')) ++start;
  std::string value = line.substr(start);
  while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) value.pop_back();
  if (name == "transfer-encoding") {
    for (char& c : value) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // A substring test, so "gzip, chunked" counts as chunked.
    transfer->chunked = value.find("chunked") != std::string::npos;
  } else if (name == "retry-after") {
    // Capped at 100 characters.
    transfer->result->retry_after = value.substr(0, 100);
  }
  return bytes;
}

// The time a Retry-After names: a number of seconds from now, or an HTTP
// date; 0 when it is neither.
long long retry_time(const std::string& value) {
  if (value.empty()) return 0;
  // All digits: a delay in seconds, so "120" names now plus 120.
  if (value.find_first_not_of("0123456789") == std::string::npos) {
    // Nine digits is at most 999999999 seconds; refusing longer values also keeps std::stoll
    // within range.
    if (value.size() > 9) return 0;  // beyond thirty years: not a wait
    return static_cast<long long>(std::time(nullptr)) + std::stoll(value);
  }
  // Anything else, "-5" or "1.5" included, goes to curl_getdate as an HTTP date; a failed parse
  // gives a result <= 0, which is taken as none.
  const time_t when = curl_getdate(value.c_str(), nullptr);
  return when <= 0 ? 0 : static_cast<long long>(when);
}

// OpenSSL's verification results (CURLINFO_SSL_VERIFYRESULT) that a person
// mends other than by trusting a CA.
constexpr long kUnspecified = 1;       // X509_V_ERR_UNSPECIFIED
constexpr long kCertNotYetValid = 9;   // X509_V_ERR_CERT_NOT_YET_VALID
constexpr long kCertHasExpired = 10;   // X509_V_ERR_CERT_HAS_EXPIRED
constexpr long kHostMismatch = 62;     // X509_V_ERR_HOSTNAME_MISMATCH
constexpr long kAddressMismatch = 64;  // X509_V_ERR_IP_ADDRESS_MISMATCH

// A malformed address or a port no server listens on, in words; "" when
// the address is one libcurl can use.
std::string address_problem(const std::string& url) {
  CURLU* parts = curl_url();
  // Without a URL handle the check is skipped and the transfer itself reports any fault.
  if (parts == nullptr) return "";
  std::string problem;
  const CURLUcode code = curl_url_set(parts, CURLUPART_URL, url.c_str(), 0);
  if (code != CURLUE_OK) {
    // A URL that does not parse is described in libcurl's own words.
    problem = curl_url_strerror(code);
  } else {
    char* port = nullptr;
    // An absent port is not an error: the get does not return CURLUE_OK and leaves port null.
    if (curl_url_get(parts, CURLUPART_PORT, &port, 0) == CURLUE_OK && port != nullptr &&
        std::string(port) == "0") {
      problem = "port 0 is no port a server answers on";
    }
    curl_free(port);
  }
  curl_url_cleanup(parts);
  return problem;
}

size_t on_body(char* data, size_t size, size_t count, void* user) {
  auto* transfer = static_cast<Transfer*>(user);
  const size_t bytes = size * count;
  std::string& body = transfer->result->body;
  // Checked before appending, so the body never exceeds max_body_bytes. For example, with 100
  // bytes arriving and 10 left below the limit, nothing is kept and the transfer ends. The limit
  // counts decoded bytes.
  if (body.size() + bytes > transfer->request->max_body_bytes) {
    transfer->too_large = true;
    return 0;  // ends the transfer with CURLE_WRITE_ERROR
  }
  body.append(data, bytes);
  return bytes;
}

// Registered only when progress is set, so the function is never empty here. libcurl gives the
// download total before the bytes so far, and the order is swapped for the callback.
int on_progress(void* user, curl_off_t total, curl_off_t received, curl_off_t, curl_off_t) {
  const auto* transfer = static_cast<Transfer*>(user);
  transfer->request->progress(static_cast<long long>(received), static_cast<long long>(total));
  return 0;
}

// Whole MiB rounded down: 16u << 20 gives "16 MiB".
std::string mebibytes(size_t bytes) { return std::to_string(bytes >> 20) + " MiB"; }

// "0.5 s", "60 s": a time as it was given.
std::string seconds(long ms) {
  char text[32];
  // %g drops needless zeros: 10000 ms gives "10 s", 500 gives "0.5 s".
  std::snprintf(text, sizeof text, "%g s", static_cast<double>(ms) / 1000.0);
  return text;
}

// True when `url` begins with https: in any case.
bool is_https(const std::string& url) {
  static const char kScheme[] = "https:";
  // sizeof kScheme counts the NUL, so six characters are compared; only the URL is lower-cased, as
  // kScheme already is.
  if (url.size() < sizeof kScheme - 1) return false;
  for (size_t i = 0; i + 1 < sizeof kScheme; ++i) {
    if (std::tolower(static_cast<unsigned char>(url[i])) != kScheme[i]) return false;
  }
  return true;
}

// What a failed transfer comes to: its class, its remedy, and a reason
// that says what kind of failure it is, then libcurl's words.
void classify(CURLcode code, const char* detail, long verify_result, const net::DownloadRequest& request,
              net::DownloadResult* result) {
  using net::DownloadFailure;
  using net::DownloadRemedy;
  // The error buffer's text when libcurl wrote one, else its generic text for the code.
  const std::string words = detail[0] != '\0' ? detail : curl_easy_strerror(code);
  const auto set = [result](DownloadFailure failure, DownloadRemedy remedy, std::string reason) {
    result->failure = failure;
    result->remedy = remedy;
    result->reason = std::move(reason);
  };
  switch (code) {
    case CURLE_COULDNT_RESOLVE_HOST:
      return set(DownloadFailure::kUnreachable, DownloadRemedy::kNetwork, "cannot find the host (DNS): " + words);
    case CURLE_COULDNT_RESOLVE_PROXY:
      return set(DownloadFailure::kUnreachable, DownloadRemedy::kNetwork, "cannot find the proxy (DNS): " + words);
    case CURLE_COULDNT_CONNECT:
      return set(DownloadFailure::kUnreachable, DownloadRemedy::kNetwork, "cannot connect: " + words);
    case CURLE_OPERATION_TIMEDOUT:
      // No remedy: the reason names both limits and the option that sets them.
      return set(DownloadFailure::kUnreachable, DownloadRemedy::kNone,
                 "timed out (connecting may take " + seconds(request.connect_timeout_ms) + ", the whole transfer " +
                     seconds(request.timeout_ms) + "; see --timeout): " + words);
    case CURLE_PARTIAL_FILE:
    case CURLE_RECV_ERROR:
    case CURLE_SEND_ERROR:
    case CURLE_GOT_NOTHING:
    case CURLE_BAD_CONTENT_ENCODING:
      // Cut or garbled answers are kUnreachable because trying again may succeed.
      return set(DownloadFailure::kUnreachable, DownloadRemedy::kNone, "the answer was cut short or garbled: " + words);
    case CURLE_SSL_CONNECT_ERROR:  // the handshake failed: a connection cut during it, too
      return set(DownloadFailure::kUnreachable, DownloadRemedy::kNone, "TLS: the handshake failed: " + words);
    case CURLE_URL_MALFORMAT:
      return set(DownloadFailure::kRefused, DownloadRemedy::kAddress, "is not an address that can be used: " + words);
    case CURLE_TOO_MANY_REDIRECTS:
      return set(DownloadFailure::kRefused, DownloadRemedy::kNone, "more than 5 redirects: " + words);
    // Protocols are limited to http and https, and a redirect from https to https only, so this
    // code means a redirect to a scheme outside those.
    case CURLE_UNSUPPORTED_PROTOCOL:
      if (is_https(request.url)) {
        std::string to = result->final_url;
        // final_url may be empty or still the https address; generic words stand in for it.
        if (to.empty() || is_https(to)) to = "an address that is not https";
        return set(DownloadFailure::kRefused, DownloadRemedy::kHttps,
                   "redirected from https to " + to + ", which is refused: a redirect never leaves https");
      }
      return set(DownloadFailure::kRefused, DownloadRemedy::kNone,
                 "redirected to " + (result->final_url.empty() ? std::string("an address") : result->final_url) +
                     ", which is not http or https and is refused");
    case CURLE_SSL_CACERT_BADFILE:
      // A named --cacert gets the kCaCert remedy; unusable environment or system stores get none.
      if (!request.ca_file.empty()) {
        return set(DownloadFailure::kRefused, DownloadRemedy::kCaCert,
                   "TLS: --cacert " + request.ca_file + " holds no certificate that can be used: " + words);
      }
      return set(DownloadFailure::kRefused, DownloadRemedy::kNone,
                 "TLS: the trusted certificates (CURL_CA_BUNDLE, SSL_CERT_FILE or the system's store) cannot be "
                 "read: " + words);
    case CURLE_PEER_FAILED_VERIFICATION:
      if (verify_result == kCertHasExpired || verify_result == kCertNotYetValid) {
        return set(DownloadFailure::kRefused, DownloadRemedy::kClock,
                   std::string("TLS: the server's certificate ") +
                       (verify_result == kCertHasExpired ? "has expired" : "is not valid yet") + ": " + words);
      }
      // A chain OpenSSL found good, or no result of its own (libcurl checks
      // the host name itself, after the chain, leaving X509_V_ERR_UNSPECIFIED):
      // what failed is the host name.
      if (verify_result == 0 || verify_result == kUnspecified || verify_result == kHostMismatch ||
          verify_result == kAddressMismatch) {
        return set(DownloadFailure::kRefused, DownloadRemedy::kHostName,
                   "TLS: the server's certificate is for another host name: " + words);
      }
      // Any other verification result, such as an untrusted issuer, points to naming the CA.
      return set(DownloadFailure::kRefused, DownloadRemedy::kCaCert,
                 "TLS: the server's certificate cannot be verified: " + words);
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS:
    case CURLE_SSL_CRL_BADFILE:
    case CURLE_SSL_ENGINE_INITFAILED:
      return set(DownloadFailure::kRefused, DownloadRemedy::kNone, "TLS: " + words);
    default:
      // Any code not listed is taken as kUnreachable, the class that trying again may change.
      return set(DownloadFailure::kUnreachable, DownloadRemedy::kNone, words);
  }
}

class CurlDownloader final : public net::Downloader {
 public:
  CurlDownloader() { curl_global_init(CURL_GLOBAL_DEFAULT); }

  void get(const net::DownloadRequest& request, net::DownloadResult* result) override {
    *result = net::DownloadResult{};
    CURL* curl = curl_easy_init();
    if (curl == nullptr) {
      result->failure = net::DownloadFailure::kUnreachable;
      result->reason = "libcurl cannot start a transfer";
      return;
    }
    // Checked before the transfer so that a malformed address or port 0 gets kAddress with a
    // precise message.
    if (const std::string problem = address_problem(request.url); !problem.empty()) {
      curl_easy_cleanup(curl);
      result->failure = net::DownloadFailure::kRefused;
      result->remedy = net::DownloadRemedy::kAddress;
      result->reason = "is not an address that can be used: " + problem;
      return;
    }
    Transfer transfer{&request, result};
    // Must hold CURL_ERROR_SIZE bytes; starting empty lets classify tell whether libcurl wrote to
    // it.
    char detail[CURL_ERROR_SIZE] = "";
    const bool secure = is_https(request.url);
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, detail);
    curl_easy_setopt(curl, CURLOPT_URL, request.url.c_str());
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    // Once on https, a redirect may not leave it.
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, secure ? "https" : "http,https");
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 5L);
    // Keeps libcurl from using signals for its timeouts.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, request.connect_timeout_ms);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, request.timeout_ms);
    // Refuses a declared Content-Length over the limit before any body arrives; on_body covers
    // bodies without one.
    curl_easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(request.max_body_bytes));
    curl_easy_setopt(curl, CURLOPT_USERAGENT, request.user_agent.c_str());
    curl_easy_setopt(curl, CURLOPT_ACCEPT_ENCODING, "gzip");
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    // 2 requires the certificate to match the host name.
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    // The trusted certificates: --cacert, else those the curl tool's
    // environment names, else the system's store (libcurl's default).
    const char* bundle = std::getenv("CURL_CA_BUNDLE");
    // SSL_CERT_FILE is used only when CURL_CA_BUNDLE is unset or empty.
    if (bundle == nullptr || bundle[0] == '\0') bundle = std::getenv("SSL_CERT_FILE");
    const char* folder = std::getenv("SSL_CERT_DIR");
    // --cacert replaces both environment settings, SSL_CERT_DIR included.
    if (!request.ca_file.empty()) {
      curl_easy_setopt(curl, CURLOPT_CAINFO, request.ca_file.c_str());
    } else {
      if (bundle != nullptr && bundle[0] != '\0') curl_easy_setopt(curl, CURLOPT_CAINFO, bundle);
      if (folder != nullptr && folder[0] != '\0') curl_easy_setopt(curl, CURLOPT_CAPATH, folder);
    }
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, on_body);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &transfer);
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, on_header);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, &transfer);
    // Progress reporting is turned on only with a callback to receive it.
    if (request.progress) {
      curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
      curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, on_progress);
      curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &transfer);
    }

    const CURLcode code = curl_easy_perform(curl);
    long status = 0;
    // Read even after a failure; it stays 0 when no answer came.
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    result->http_status = status;
    const char* type = nullptr;
    if (curl_easy_getinfo(curl, CURLINFO_CONTENT_TYPE, &type) == CURLE_OK && type != nullptr) {
      result->content_type = type;
    }
    const char* effective = nullptr;
    if (curl_easy_getinfo(curl, CURLINFO_EFFECTIVE_URL, &effective) == CURLE_OK && effective != nullptr) {
      result->final_url = effective;
    }
    if (code == CURLE_OK) {
      curl_off_t length = -1;
      long version = 0;
      curl_easy_getinfo(curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
      curl_easy_getinfo(curl, CURLINFO_HTTP_VERSION, &version);
      // The end is confirmed by a known Content-Length (-1 when there is none), a chunked final
      // answer, or HTTP/2 framing; a body that ended only when the connection closed gets false.
      result->end_confirmed = length >= 0 || transfer.chunked || version >= CURL_HTTP_VERSION_2_0;
      // retry_at is only set on success; after a failure retry_after may hold text while retry_at
      // stays 0.
      result->retry_at = retry_time(result->retry_after);
    }
    // CURLE_FILESIZE_EXCEEDED comes from a declared length, and the write error with too_large
    // from on_body; any other write error goes to classify.
    if (code == CURLE_FILESIZE_EXCEEDED || (code == CURLE_WRITE_ERROR && transfer.too_large)) {
      result->failure = net::DownloadFailure::kTooLarge;
      result->reason = "the answer is larger than " + mebibytes(request.max_body_bytes);
      // A failed transfer never returns a partial body.
      result->body.clear();
    } else if (code != CURLE_OK) {
      long verify_result = 0;
      curl_easy_getinfo(curl, CURLINFO_SSL_VERIFYRESULT, &verify_result);
      classify(code, detail, verify_result, request, result);
      result->body.clear();
    }
    curl_easy_cleanup(curl);
  }
};

// The caller owns the new downloader.
net::Downloader* make_downloader() { return new CurlDownloader; }

}  // namespace

extern "C" __attribute__((visibility("default"))) velmora::ModuleEntry velmora_module_entry() {
  // Registered under "fetch", the name the loader checks along with the interface version.
  return velmora::module_entry<net::DownloaderFactory>("fetch", &make_downloader);
}
