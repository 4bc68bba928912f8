// Fuzz target: the index history reader. A good file leaves nod inside the
// day arrays (of kDays days or more) and every later day at 0; a bad one
// leaves the arrays untouched.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string_view>

#include "engine/history.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view content(reinterpret_cast<const char*>(data), size);
  auto days = std::make_unique<engine::DayArrays>();
  std::fill(days->p.begin(), days->p.end(), 7.0f);  // marks what a failed read must leave alone
  days->nod = 123;
  base::Error error;
  if (engine::parse_history(content, "djia.dat", *days, &error)) {
    if (days->nod < 0 || days->nod >= days->size() || days->size() < engine::kDays) abort();
    if (days->pred.size() != days->p.size()) abort();
    for (int d = 0; d <= days->nod; ++d) {
      if (!std::isfinite(days->p[d])) abort();
    }
    for (int d = days->nod + 1; d < days->size(); ++d) {
      if (days->p[d] != 0.0f) abort();
    }
  } else {
    if (days->nod != 123 || days->p[0] != 7.0f || days->p[engine::kDays - 1] != 7.0f) abort();
    if (error.message().rfind("djia.dat", 0) != 0) abort();
  }
  return 0;
}
