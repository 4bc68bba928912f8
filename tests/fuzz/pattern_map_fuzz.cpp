// Fuzz target: the pattern map reader. Raw bytes (first byte even) or, to reach
// the odd corners faster, a file made of tokens picked by the bytes: values,
// zero runs with huge, negative and fractional counts, the marker anywhere or
// nowhere, parameters in and out of range. A good read leaves the block whole,
// the marker in a cell, focus in 0..201 and flook at least 0; progress shows
// only whole percents 0..100.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "engine/pattern_map.h"

namespace {

const char* const kTokens[] = {
    "0",      "0.000000", "22222",   "22222.0", "1",       "-5",      "3.9",      "20000",
    "20199",  "20200",    "20201",   "1e9",     "-1e9",    "1e38",    "-1e38",    "1e39",
    "3.4e38", "1e-45",    "1e-40",   "0.5",     "201",     "202",     "-1",       "32767",
    "32768",  "2147483647", "2147483648", "nan", "inf",    "\x1a",    "-0",       "99.99",
    "4294967296", "1.5e4", "0.9999999", "1.0000001", "30",  "",        "x",        "0e5",
};
constexpr size_t kTokenCount = sizeof kTokens / sizeof kTokens[0];

std::string token_file(const uint8_t* data, size_t size) {
  std::string text;
  for (size_t i = 0; i < size; ++i) {
    text += kTokens[data[i] % kTokenCount];
    text += (data[i] & 0x80) ? " " : "\r\n";
  }
  return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const std::string text = (data[0] & 1)
                               ? token_file(data + 1, size - 1)
                               : std::string(reinterpret_cast<const char*>(data) + 1, size - 1);
  static engine::PatternMap pmap;
  if (pmap.map.empty() && !engine::reserve_map(pmap)) abort();
  engine::init_map(pmap);
  pmap.focus = 0;
  pmap.flook = 10;
  int last_pct = -1;
  const auto progress = [&last_pct](int ipct) {
    if (ipct < 0 || ipct > 100 || ipct % 5 != 0 || ipct < last_pct) abort();
    last_pct = ipct;
  };
  base::Error error;
  const bool ok = engine::rd_cond_text(text, "maphc30.map", pmap, progress, &error);
  if (pmap.map.size() != static_cast<size_t>(engine::kCells)) abort();
  if (ok) {
    // The marker ends the cells: one cell of the block holds it.
    if (std::find(pmap.map.begin(), pmap.map.end(), engine::kEndMarker) == pmap.map.end()) abort();
    if (pmap.focus < 0 || pmap.focus > engine::kMaxFocus || pmap.flook < 0) abort();
  } else {
    if (error.message().rfind("maphc30.map", 0) != 0) abort();
  }
  return 0;
}
