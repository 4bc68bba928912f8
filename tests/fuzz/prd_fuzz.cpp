// Fuzz target: the forecast stream reader, and the program reading back what
// it writes: whatever the reader accepted, format_prd must give text that
// parses again to the same six-decimal values.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string_view>

#include "engine/prd.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  auto days = std::make_unique<engine::DayArrays>();
  days->nod = (data[0] | (data[1] << 8)) % engine::kDays;
  const std::string_view content(reinterpret_cast<const char*>(data) + 2, size - 2);
  std::fill(days->pred.begin(), days->pred.end(), -3.0f);
  base::Error error;
  if (!engine::parse_prd(content, "maph30.prd", *days, &error)) {
    if (days->pred[0] != -3.0f || days->pred[engine::kDays - 1] != -3.0f) abort();
    if (error.message().rfind("maph30.prd", 0) != 0) abort();
    return 0;
  }
  for (float v : days->pred) {
    if (!std::isfinite(v)) abort();
  }
  const std::string text = engine::format_prd(*days);
  auto again = std::make_unique<engine::DayArrays>();
  again->nod = days->nod;
  if (!engine::parse_prd(text, "maph30.prd", *again, &error)) abort();
  if (engine::format_prd(*again) != text) abort();
  return 0;
}
