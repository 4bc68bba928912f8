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

// A tie as written before the map was tied: the first line ends in 1, no map line.
std::string tie_without_map(const StreamTie& tie) {
  StreamTie old = tie;
  old.has_map = false;
  old.map_size = old.map_hash = 0;
  return format_tie(old);
}

TEST(StreamTie, TextBothWaysAndOnlyItsOwn) {
  const std::string history = lines(300, "100.00");
  const StreamTie tie = tie_of(history, days_of(history), lines(300, "0.500000"), "map");
  EXPECT_EQ(tie.closes, 300);
  EXPECT_EQ(tie.history_size, history.size());
  EXPECT_EQ(tie.map_size, 3u);
  StreamTie back;
  ASSERT_TRUE(parse_tie(format_tie(tie), &back));
  EXPECT_EQ(back, tie);
  const std::string text = format_tie(tie);
  for (size_t n = 0; n < text.size(); ++n) {
    // Every cut short before its last line is refused.
    if (n < text.rfind("map ")) {
      EXPECT_FALSE(parse_tie(text.substr(0, n), &back)) << n;
    }
  }
  EXPECT_FALSE(parse_tie(text + "more\n", &back));
  const std::string body = text.substr(text.find('\n') + 1);
  EXPECT_FALSE(parse_tie("velmora forecast stream tie 3\n" + body, &back));
  // A tie from before the map was tied reads, with no map; one that says it
  // is from then but names a map, or says it is of now and names none, is not
  // one velmora wrote.
  const std::string old = tie_without_map(tie);
  ASSERT_TRUE(parse_tie(old, &back));
  EXPECT_FALSE(back.has_map);
  EXPECT_EQ(back.stream_hash, tie.stream_hash);
  EXPECT_FALSE(parse_tie("velmora forecast stream tie 1\n" + body, &back));
  EXPECT_FALSE(parse_tie("velmora forecast stream tie 2\n" + old.substr(old.find('\n') + 1), &back));
}

TEST(StreamTie, Verdicts) {
  const std::string history = lines(300, "100.00");
  const std::string stream = lines(201, "1.000000") + lines(99, "0.500000");
  const std::string map = "0.1\r\n0.2\r\n-99\r\n0\r\n30\r\n";
  const StreamTie tied = tie_of(history, days_of(history), stream, map);
  const std::string tie = format_tie(tied);
  const std::string old_tie = tie_without_map(tied);
  const std::string learned = "0.1\r\n0.2\r\n-99\r\n0\r\n10\r\n";  // the same size, another horizon
  // Reasons: h history, m map, s stream, u the tie unreadable, - none.
  const struct {
    const char* name;
    bool tie_exists;
    std::string tie, history, stream, map;
    TieVerdict::State state;
    bool head_kept;
    const char* reason;
  } cases[] = {
      {"no tie: from before it", false, "", history, stream, map, TieVerdict::untied, true, "-"},
      {"the tied pair", true, tie, history, stream, map, TieVerdict::belongs, true, "-"},
      {"closes added", true, tie, history + "101.00\r\n", stream, map, TieVerdict::foreign, true, "h"},
      {"the same closes spelt otherwise", true, tie, lines(300, "100"), stream, map, TieVerdict::foreign, true, "h"},
      {"a first close changed", true, tie, "99\r\n" + lines(299, "100.00"), stream, map, TieVerdict::foreign, false,
       "h"},
      {"a later forecast changed", true, tie, history, lines(201, "1.000000") + lines(99, "0.600000"), map,
       TieVerdict::foreign, true, "s"},
      {"an early forecast changed", true, tie, history, lines(300, "1.000000"), map, TieVerdict::foreign, true, "s"},
      {"another stream's days 0..200", true, tie, history, lines(200, "1.000000") + lines(100, "0.500000"), map,
       TieVerdict::foreign, false, "s"},
      {"no stream", true, tie, history, "", map, TieVerdict::foreign, false, "s"},
      {"a tie it did not write", true, "closes 300\n", history, stream, map, TieVerdict::foreign, false, "u"},
      // The map the stream was computed with, learned again, copied in or gone.
      {"a map learned since (same size)", true, tie, history, stream, learned, TieVerdict::foreign, true, "m"},
      {"a longer map copied in", true, tie, history, stream, map + "0\r\n", TieVerdict::foreign, true, "m"},
      {"no map now", true, tie, history, stream, "", TieVerdict::foreign, true, "m"},
      {"closes added and a map learned", true, tie, history + "101.00\r\n", stream, learned, TieVerdict::foreign,
       true, "hm"},
      // A tie from before the map was tied belongs whatever the map; the rest is judged as ever.
      {"an old tie, any map", true, old_tie, history, stream, learned, TieVerdict::belongs, true, "-"},
      {"an old tie, closes added", true, old_tie, history + "101.00\r\n", stream, learned, TieVerdict::foreign,
       true, "h"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const DayArrays days = days_of(c.history);
    const TieVerdict verdict = judge_tie(c.tie_exists, c.tie, c.history, days, c.stream, c.map);
    EXPECT_EQ(verdict.state, c.state);
    EXPECT_EQ(verdict.head_kept, c.head_kept);
    if (verdict.state != TieVerdict::foreign) continue;
    const std::string reason = foreign_reason(verdict, days);
    const std::string want = c.reason;
    EXPECT_EQ(reason.find("djia.dat has changed") != std::string::npos, want.find('h') != std::string::npos) << reason;
    EXPECT_EQ(reason.find("maphc30.map") != std::string::npos, want.find('m') != std::string::npos) << reason;
    EXPECT_EQ(reason.find("maph30.prd has changed") != std::string::npos, want.find('s') != std::string::npos)
        << reason;
    EXPECT_EQ(foreign_what(verdict), want == "m" ? "the pattern map" : "the history");
  }
  // A short stream and the same one padded with the 0s of the days it did
  // not reach hold the same forecasts of days 0 to 200.
  const std::string short_tie = format_tie(tie_of(history, days_of(history), lines(2, "1.5"), map));
  EXPECT_TRUE(
      judge_tie(true, short_tie, history, days_of(history), lines(2, "1.500000") + lines(298, "0.000000"), map)
          .head_kept);
}

}  // namespace
