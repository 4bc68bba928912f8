// Fuzz target: the number reader on any bytes. Every value it hands out must
// be finite and must come from a token of the number form; errors must name
// the file; the walk must end.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "engine/dos_text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  // The first byte picks the reads: bit k set -> the k-th read is "%d".
  const uint8_t pattern = data[0];
  const std::string_view raw(reinterpret_cast<const char*>(data) + 1, size - 1);
  engine::DosNumberReader reader(raw, "fuzz.dat");
  base::Error error;
  const std::string content = engine::dos_content(raw);
  if (content.find('\r') != std::string::npos || content.find('\x1a') != std::string::npos) abort();
  for (size_t n = 0;; ++n) {
    if (n > raw.size() + 1) abort();  // more values than bytes: the walk does not advance
    engine::DosNumberReader::Status status;
    if (pattern & (1u << (n % 8))) {
      int32_t v = 0;
      status = reader.read_int(&v, &error);
    } else {
      float v = 0.0f;
      status = reader.read_float(&v, &error);
      if (status == engine::DosNumberReader::Status::value && !std::isfinite(v)) abort();
    }
    if (status == engine::DosNumberReader::Status::end) break;
    if (status == engine::DosNumberReader::Status::error) {
      if (error.message().rfind("fuzz.dat", 0) != 0) abort();
      break;
    }
    if (reader.last_text().empty()) abort();
  }
  (void)base::quote_text(raw);
  return 0;
}
