// Getting one document over HTTP or HTTPS for `velmora fetch`. The transfer
// itself lives in the loadable module velmora-fetch.so (net/module/), the only
// code that links libcurl, so that every other command starts without it. The
// shell opens the module when it fetches and takes the factory below from it.
#pragma once

#include <cstddef>
#include <functional>
#include <string>

namespace net {

struct DownloadRequest {
  std::string url;               // http:// or https:// only
  std::string ca_file;           // trusted certificates instead of the system's; "" for the system's
  long connect_timeout_ms = 10000;
  long timeout_ms = 60000;       // the whole transfer
  size_t max_body_bytes = 16u << 20;
  std::string user_agent;
  // Called now and then while the body arrives: bytes so far and the whole
  // size when the server said it (else 0). Empty: not called.
  std::function<void(long long received, long long total)> progress;
};

// Why a transfer gave no usable answer.
enum class DownloadFailure {
  kNone,         // an answer came (which may still be an HTTP error status)
  kUnreachable,  // no answer for now: name, connection, TLS, timeout, cut short
  kRefused,      // an answer that trying again will not change: a redirect loop, https redirected to http
  kTooLarge,     // the body is larger than max_body_bytes
};

struct DownloadResult {
  DownloadFailure failure = DownloadFailure::kNone;
  std::string reason;        // what failed, in words, when failure is not kNone
  long http_status = 0;      // the final answer's status
  std::string content_type;  // its Content-Type, "" when none
  std::string final_url;     // where the redirects, if any, ended
  std::string body;          // decoded (gzip undone)
};

class Downloader {
 public:
  virtual ~Downloader() = default;
  // Gets `request.url`: certificates and host names verified, redirects
  // followed (at most five, https never to http), proxies from the usual
  // environment (http_proxy, https_proxy, no_proxy), gzip accepted. Fills
  // *result; its failure says whether an answer came.
  virtual void get(const DownloadRequest& request, DownloadResult* result) = 0;
};

// The factory of module "fetch" (module/contract.h): a new downloader the
// caller owns, never null.
using DownloaderFactory = Downloader* (*)();

}  // namespace net
