// Fuzz target: the CSV import. A good result holds one date per close, dates
// strictly oldest first, closes the history reader takes; the history text it
// makes must load.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string_view>

#include "engine/history.h"
#include "engine/import.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  engine::ImportOptions options;
  // The first byte picks the column asked for.
  static const char* const kColumns[] = {"Close", "Adj Close", "adjusted close", "Open", ""};
  options.column = kColumns[data[0] % 5];
  options.day_order = static_cast<engine::DayOrder>(data[0] / 5 % 3);
  const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
  engine::ImportedCloses c;
  base::Error error;
  if (!engine::parse_price_csv(text, options, &c, &error)) {
    if (error.message().size() > 300) abort();  // messages stay short whatever the input
    return 0;
  }
  if (c.closes.size() != c.dates.size() || c.closes.empty()) abort();
  for (size_t i = 0; i < c.closes.size(); ++i) {
    if (!engine::is_close_number(c.closes[i])) abort();
    if (i > 0 && c.dates[i] <= c.dates[i - 1]) abort();
  }
  {
    auto days = std::make_unique<engine::DayArrays>();
    if (!engine::parse_history(engine::format_history(c.closes), "djia.dat", *days, &error)) abort();
    // The values the import hands on are the ones the history reader reads back.
    if (c.values.size() != c.closes.size()) abort();
    for (size_t i = 0; i < c.values.size(); ++i) {
      if (std::memcmp(&c.values[i], &days->p[i], sizeof(float)) != 0) abort();
    }
  }
  return 0;
}
