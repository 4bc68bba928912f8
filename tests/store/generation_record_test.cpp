// Generations' names, their order and which ones the folder prunes.
#include "store/generation_record.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace store {
namespace {

constexpr std::time_t kDay = 86400;
constexpr std::time_t k2026_12_13_123740 = 1797165460;  // 2026-12-13 12:37:40 UTC

TEST(Generations, NamesSortByTimeAndReadBack) {
  // With no names taken yet, the name is just the UTC date and time of the given moment, with no
  // sequence suffix.
  EXPECT_EQ(generation_name(k2026_12_13_123740, {}), "20261213-123740");
  // When the plain name and its "-2" form are both taken, the next free sequence is 3.
  EXPECT_EQ(generation_name(k2026_12_13_123740, {"20261213-123740", "20261213-123740-2"}), "20261213-123740-3");
  GenerationName parsed;
  ASSERT_TRUE(parse_generation_name("20261213-123740-3", &parsed));
  EXPECT_EQ(parsed.when, k2026_12_13_123740);
  EXPECT_EQ(parsed.sequence, 3);
  // Rejected: a non-date name, month 13, a five-digit time, an empty or non-numeric suffix, and
  // "-1", because the first generation in a second carries no suffix.
  for (const char* other : {".keeping-12-abcdef", "20261313-123740", "20261213-123740-1", "20261213-12374",
                            "20261213-123740-", "20261213-123740x", "README"}) {
    EXPECT_FALSE(parse_generation_name(other, &parsed)) << other;
  }
  // README is dropped, and sequences sort by number, so "-10" comes after "-2" even though it
  // sorts first as text.
  EXPECT_EQ(sorted_generations({"20261213-123740-10", "README", "20261213-123740-2", "20201213-000000",
                                "20261213-123740"}),
            (std::vector<std::string>{"20201213-000000", "20261213-123740", "20261213-123740-2", "20261213-123740-10"}));
  EXPECT_EQ(generation_time_text(k2026_12_13_123740), "2026-12-13 12:37:40 UTC");
}

// At least the newest 20 stay, and every one of the last 30 days, whichever
// is more.
TEST(Generations, PruningKeepsTheNewestTwentyAndTheLastThirtyDays) {
  const std::time_t now = k2026_12_13_123740;
  const auto daily = [&](int count, int every_days) {
    std::vector<std::string> names;
    // Each name is made one minute before a whole number of days back, and the names made so far
    // are passed in, so with every_days 0 all forty share one second and get sequences 2 to 40.
    for (int i = 0; i < count; ++i) names.push_back(generation_name(now - i * every_days * kDay - 60, names));
    return names;
  };
  struct Case {
    const char* name;
    std::vector<std::string> names;
    size_t pruned;
  } cases[] = {
      {"twenty old ones", daily(20, 100), 0},
      {"thirty old ones: the oldest ten go", daily(30, 100), 10},
      {"one a day for forty days: the ten beyond 30 days go", daily(40, 1), 10},
      {"forty in the last days: none goes", daily(40, 0), 0},
  };
  for (const Case& c : cases) {
    const std::vector<std::string> pruned = generations_to_prune(c.names, now);
    EXPECT_EQ(pruned.size(), c.pruned) << c.name;
    const std::vector<std::string> sorted = sorted_generations(c.names);
    // The pruned names must be exactly the oldest ones, in sorted order.
    for (size_t i = 0; i < pruned.size(); ++i) EXPECT_EQ(pruned[i], sorted[i]) << c.name;  // the oldest
  }
}

TEST(Generations, RecordReadsBackAndRefusesOtherText) {
  const GenerationRecord record{"fetch", {"djia.dat", "djia.dates"}, {"maph30.prd"}};
  GenerationRecord read;
  base::Error error;
  ASSERT_TRUE(parse_generation_record(format_generation_record(record), "r", &read, &error)) << error.message();
  EXPECT_EQ(read.command, "fetch");
  EXPECT_EQ(read.present, record.present);
  EXPECT_EQ(read.absent, record.absent);
  // Rejected: text with no command line, a kept path containing "..", a kept line without a name,
  // and an unknown key.
  for (const char* bad : {"kept djia.dat\n", "command u\nkept ../djia.dat\n", "command u\nkept\n", "command u\nx y\n"}) {
    EXPECT_FALSE(parse_generation_record(bad, "r", &read, &error)) << bad;
  }
}

}  // namespace
}  // namespace store
