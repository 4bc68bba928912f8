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
  kUnreachable,  // no answer for now: name, connection, timeout, a handshake or answer cut short
  // What trying again will not change, a person must act: a malformed
  // address or a port out of range, an unusable file of trusted
  // certificates, a certificate that cannot be verified, a redirect loop,
  // https redirected to http.
  kRefused,
  kTooLarge,     // the body is larger than max_body_bytes
};

// What a person can do about a failed transfer, beyond trying again.
enum class DownloadRemedy {
  kNone,
  kNetwork,  // check the network (or the proxy), or give another address
  kCaCert,   // the certificate's issuer is not trusted (or --cacert is unusable): name the CA with --cacert
  kClock,    // the certificate has expired or is not yet valid: check the clock
  kAddress,  // the address is malformed, or its port out of range
  kHostName, // the certificate is for another host name than the address's
  kHttps,    // redirected from https to http: ask for the https address
};

struct DownloadResult {
  DownloadFailure failure = DownloadFailure::kNone;
  DownloadRemedy remedy = DownloadRemedy::kNone;
  std::string reason;        // what failed, in words, when failure is not kNone
  long http_status = 0;      // the final answer's status
  std::string content_type;  // its Content-Type, "" when none
  std::string final_url;     // where the redirects, if any, ended
  std::string body;          // decoded (gzip undone)
  // The transfer itself confirmed where the body ends: a Content-Length, the
  // last chunk of a chunked body, or HTTP/2's framing. False when the body
  // ended only because the connection closed, which a cut connection does too.
  bool end_confirmed = false;
  // The final answer's Retry-After as the source wrote it ("" when none),
  // and the time it names (seconds since 1970 UTC; 0 when none or unreadable).
  std::string retry_after;
  long long retry_at = 0;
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
