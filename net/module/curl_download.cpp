// The downloader of velmora-fetch.so on libcurl: one easy handle per
// transfer, every limit of the contract set on it, and libcurl's result
// turned into a reason a user can act on.
#include <curl/curl.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "module/contract.h"
#include "net/download.h"

namespace {

struct Transfer {
  const net::DownloadRequest* request;
  net::DownloadResult* result;
  bool too_large = false;
};

size_t on_body(char* data, size_t size, size_t count, void* user) {
  auto* transfer = static_cast<Transfer*>(user);
  const size_t bytes = size * count;
  std::string& body = transfer->result->body;
  if (body.size() + bytes > transfer->request->max_body_bytes) {
    transfer->too_large = true;
    return 0;  // ends the transfer with CURLE_WRITE_ERROR
  }
  body.append(data, bytes);
  return bytes;
}

int on_progress(void* user, curl_off_t total, curl_off_t received, curl_off_t, curl_off_t) {
  const auto* transfer = static_cast<Transfer*>(user);
  transfer->request->progress(static_cast<long long>(received), static_cast<long long>(total));
  return 0;
}

std::string mebibytes(size_t bytes) { return std::to_string(bytes >> 20) + " MiB"; }

// "0.5 s", "60 s": a time as it was given.
std::string seconds(long ms) {
  char text[32];
  std::snprintf(text, sizeof text, "%g s", static_cast<double>(ms) / 1000.0);
  return text;
}

// True when `url` begins with https: in any case.
bool is_https(const std::string& url) {
  static const char kScheme[] = "https:";
  if (url.size() < sizeof kScheme - 1) return false;
  for (size_t i = 0; i + 1 < sizeof kScheme; ++i) {
    if (std::tolower(static_cast<unsigned char>(url[i])) != kScheme[i]) return false;
  }
  return true;
}

// The reason for a failed transfer: what kind of failure, then libcurl's words.
std::string reason_of(CURLcode code, const char* detail, const net::DownloadRequest& request,
                      const std::string& final_url) {
  const std::string words = detail[0] != '\0' ? detail : curl_easy_strerror(code);
  switch (code) {
    case CURLE_COULDNT_RESOLVE_HOST:
      return "cannot find the host (DNS): " + words;
    case CURLE_COULDNT_RESOLVE_PROXY:
      return "cannot find the proxy (DNS): " + words;
    case CURLE_COULDNT_CONNECT:
      return "cannot connect: " + words;
    case CURLE_OPERATION_TIMEDOUT:
      return "timed out (connecting may take " + seconds(request.connect_timeout_ms) + ", the whole transfer " +
             seconds(request.timeout_ms) + "; see --timeout): " + words;
    case CURLE_PARTIAL_FILE:
    case CURLE_RECV_ERROR:
    case CURLE_GOT_NOTHING:
    case CURLE_BAD_CONTENT_ENCODING:
      return "the answer was cut short or garbled: " + words;
    case CURLE_TOO_MANY_REDIRECTS:
      return "more than 5 redirects: " + words;
    case CURLE_UNSUPPORTED_PROTOCOL:
      if (is_https(final_url) || is_https(request.url)) {
        return "redirected from https to an address that is not https, which is refused: " + words;
      }
      return "not an http or https address: " + words;
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS:
    case CURLE_SSL_CRL_BADFILE:
    case CURLE_SSL_ENGINE_INITFAILED:
      return "TLS: " + words;
    default:
      return words;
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
    Transfer transfer{&request, result};
    char detail[CURL_ERROR_SIZE] = "";
    const bool secure = is_https(request.url);
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, detail);
    curl_easy_setopt(curl, CURLOPT_URL, request.url.c_str());
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    // Once on https, a redirect may not leave it.
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, secure ? "https" : "http,https");
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 5L);
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, request.connect_timeout_ms);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, request.timeout_ms);
    curl_easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(request.max_body_bytes));
    curl_easy_setopt(curl, CURLOPT_USERAGENT, request.user_agent.c_str());
    curl_easy_setopt(curl, CURLOPT_ACCEPT_ENCODING, "gzip");
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    // The trusted certificates: --cacert, else those the curl tool's
    // environment names, else the system's store (libcurl's default).
    const char* bundle = std::getenv("CURL_CA_BUNDLE");
    if (bundle == nullptr || bundle[0] == '\0') bundle = std::getenv("SSL_CERT_FILE");
    const char* folder = std::getenv("SSL_CERT_DIR");
    if (!request.ca_file.empty()) {
      curl_easy_setopt(curl, CURLOPT_CAINFO, request.ca_file.c_str());
    } else {
      if (bundle != nullptr && bundle[0] != '\0') curl_easy_setopt(curl, CURLOPT_CAINFO, bundle);
      if (folder != nullptr && folder[0] != '\0') curl_easy_setopt(curl, CURLOPT_CAPATH, folder);
    }
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, on_body);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &transfer);
    if (request.progress) {
      curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
      curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, on_progress);
      curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &transfer);
    }

    const CURLcode code = curl_easy_perform(curl);
    long status = 0;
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
    if (code == CURLE_FILESIZE_EXCEEDED || (code == CURLE_WRITE_ERROR && transfer.too_large)) {
      result->failure = net::DownloadFailure::kTooLarge;
      result->reason = "the answer is larger than " + mebibytes(request.max_body_bytes);
      result->body.clear();
    } else if (code != CURLE_OK) {
      result->failure = code == CURLE_TOO_MANY_REDIRECTS || code == CURLE_UNSUPPORTED_PROTOCOL
                            ? net::DownloadFailure::kRefused
                            : net::DownloadFailure::kUnreachable;
      result->reason = reason_of(code, detail, request, result->final_url);
      result->body.clear();
    }
    curl_easy_cleanup(curl);
  }
};

net::Downloader* make_downloader() { return new CurlDownloader; }

}  // namespace

extern "C" __attribute__((visibility("default"))) velmora::ModuleEntry velmora_module_entry() {
  return velmora::module_entry<net::DownloaderFactory>("fetch", &make_downloader);
}
