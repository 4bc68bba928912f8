// One PDF job to a CUPS queue through libcups' destination API. The
// scheduler is the one libcups reaches (CUPS_SERVER, client.conf, the local
// default); every refusal comes back as a sentence for the user.
#include <cups/cups.h>

#include "print/module/module.h"

namespace print::module {
namespace {

constexpr char kJobTitle[] = "Velmora Trendwarden";

std::string last_cups_error() {
  const char* text = cupsLastErrorString();
  return text != nullptr && *text != '\0' ? text : "unknown CUPS error";
}

// libcups asks this when the scheduler has not answered within the timeout:
// give up (0) and remember why.
int give_up(http_t*, void* timed_out) {
  *static_cast<bool*>(timed_out) = true;
  return 0;
}

}  // namespace

bool submit_to_cups(std::string_view pdf, const std::string& queue, int timeout_s,
                    base::Error* error) {
  // One connection for the whole job, opened first so that a scheduler that
  // is not there is told apart from a queue that is not there. A scheduler
  // that takes the connection but never answers is given timeout_s seconds
  // for each answer.
  const std::string silent = "the CUPS scheduler did not answer in " + std::to_string(timeout_s) + " s";
  http_t* http = httpConnect2(cupsServer(), ippPort(), nullptr, AF_UNSPEC, cupsEncryption(), 1,
                              timeout_s * 1000, nullptr);
  if (http == nullptr) {
    error->what = std::string("cannot reach the CUPS scheduler at ") + cupsServer() + " (" +
                  last_cups_error() + "); start it (sudo systemctl start cups) or print to a file with "
                  "--printer pdf:FILE";
    return false;
  }
  bool timed_out = false;
  httpSetTimeout(http, timeout_s, give_up, &timed_out);
  // A first question on this connection: looking the queue up falls back to
  // connections of libcups' own, with its own long waits, when it is not
  // answered.
  ippDelete(cupsDoRequest(http, ippNewRequest(IPP_OP_CUPS_GET_DEFAULT), "/"));
  if (timed_out) {
    httpClose(http);
    error->what = silent;
    return false;
  }
  const char* name = queue.empty() ? nullptr : queue.c_str();
  cups_dest_t* dest = cupsGetNamedDest(http, name, nullptr);
  if (dest == nullptr) {
    httpClose(http);
    if (timed_out) {
      error->what = silent;
      return false;
    }
    const std::string why = last_cups_error();
    error->what = (queue.empty() ? std::string("no default CUPS destination")
                                 : "no CUPS queue \"" + queue + "\"") +
                  " (" + why + ")";
    return false;
  }
  cups_dinfo_t* info = cupsCopyDestInfo(http, dest);
  bool ok = false;
  int job_id = 0;
  if (info == nullptr) {
    error->what = "cannot ask the queue: " + last_cups_error();
  } else if (cupsCreateDestJob(http, dest, info, &job_id, kJobTitle, 0, nullptr) !=
             IPP_STATUS_OK) {
    error->what = "job refused: " + last_cups_error();
  } else if (cupsStartDestDocument(http, dest, info, job_id, kJobTitle,
                                   CUPS_FORMAT_PDF, 0, nullptr, 1) != HTTP_STATUS_CONTINUE) {
    error->what = "document refused: " + last_cups_error();
    cupsCancelDestJob(http, dest, job_id);
  } else {
    const bool sent = cupsWriteRequestData(http, pdf.data(), pdf.size()) ==
                      HTTP_STATUS_CONTINUE;
    // Finishing reads the scheduler's answer; it is needed even after a failed write.
    const bool finished = cupsFinishDestDocument(http, dest, info) == IPP_STATUS_OK;
    if (sent && finished) {
      ok = true;
    } else {
      error->what = "document not accepted: " + last_cups_error();
      cupsCancelDestJob(http, dest, job_id);
    }
  }
  if (!ok && timed_out) error->what = silent;
  if (info != nullptr) cupsFreeDestInfo(info);
  cupsFreeDests(1, dest);
  httpClose(http);
  return ok;
}

}  // namespace print::module
