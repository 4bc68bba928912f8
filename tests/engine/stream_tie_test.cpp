// The tie file: its text both ways, and the verdict on every kind of stream
// found beside a history.
#include "engine/stream_tie.h"

#include <gtest/gtest.h>

#include <string>

#include "engine/history.h"

namespace {

using namespace engine;

DayArrays days_of(const std::string& history) {
  DayArrays days;
  base::Error error;
  EXPECT_TRUE(parse_history(history, "djia.dat", days, &error)) << error.message();
  return days;
}

std::string lines(int n, const char* value) {
  std::string text;
  for (int i = 0; i < n; ++i) text += std::string(value) + "\r\n";
  return text;
}

TEST(StreamTie, TextBothWaysAndOnlyItsOwn) {
  const std::string history = lines(300, "100.00");
  const StreamTie tie = tie_of(history, days_of(history), lines(300, "0.500000"));
  EXPECT_EQ(tie.closes, 300);
  EXPECT_EQ(tie.history_size, history.size());
  StreamTie back;
  ASSERT_TRUE(parse_tie(format_tie(tie), &back));
  EXPECT_EQ(back, tie);
  const std::string text = format_tie(tie);
  for (size_t n = 0; n < text.size(); ++n) {
    // Every cut short before its last line is refused.
    if (n < text.rfind("stream ")) {
      EXPECT_FALSE(parse_tie(text.substr(0, n), &back)) << n;
    }
  }
  EXPECT_FALSE(parse_tie(text + "more\n", &back));
  EXPECT_FALSE(parse_tie("velmora forecast stream tie 2\n" + text.substr(text.find('\n') + 1), &back));
}

TEST(StreamTie, Verdicts) {
  const std::string history = lines(300, "100.00");
  const std::string stream = lines(201, "1.000000") + lines(99, "0.500000");
  const std::string tie = format_tie(tie_of(history, days_of(history), stream));
  const struct {
    const char* name;
    bool tie_exists;
    std::string tie, history, stream;
    TieVerdict::State state;
    bool head_kept;
  } cases[] = {
      {"no tie: from before it", false, "", history, stream, TieVerdict::untied, true},
      {"the tied pair", true, tie, history, stream, TieVerdict::belongs, true},
      {"closes added", true, tie, history + "101.00\r\n", stream, TieVerdict::foreign, true},
      {"the same closes spelt otherwise", true, tie, lines(300, "100"), stream, TieVerdict::foreign, true},
      {"a first close changed", true, tie, "99\r\n" + lines(299, "100.00"), stream, TieVerdict::foreign, false},
      {"a later forecast changed", true, tie, history, lines(201, "1.000000") + lines(99, "0.600000"),
       TieVerdict::foreign, true},
      {"an early forecast changed", true, tie, history, lines(300, "1.000000"), TieVerdict::foreign, true},
      {"another stream's days 0..200", true, tie, history, lines(200, "1.000000") + lines(100, "0.500000"),
       TieVerdict::foreign, false},
      {"no stream", true, tie, history, "", TieVerdict::foreign, false},
      {"a tie it did not write", true, "closes 300\n", history, stream, TieVerdict::foreign, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const TieVerdict verdict = judge_tie(c.tie_exists, c.tie, c.history, days_of(c.history), c.stream);
    EXPECT_EQ(verdict.state, c.state);
    EXPECT_EQ(verdict.head_kept, c.head_kept);
  }
  // A short stream and the same one padded with the 0s of the days it did
  // not reach hold the same forecasts of days 0 to 200.
  const std::string short_tie = format_tie(tie_of(history, days_of(history), lines(2, "1.5")));
  EXPECT_TRUE(judge_tie(true, short_tie, history, days_of(history), lines(2, "1.500000") + lines(298, "0.000000"))
                  .head_kept);
}

}  // namespace
