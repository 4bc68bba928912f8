// The one stream update and the tie of the stream to its history: what is
// kept, what is recomputed, what is said, and what a failed write leaves.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "store/fileio.h"
#include "engine/learn.h"
#include "engine/prd.h"
#include "engine/stream_tie.h"
#include "shell/folder_stream.h"
#include "tests/temp_folder.h"

namespace {

using velmora_testing::TempFolder;

// A folder of 700 closes of 1000 (and then `more` closes), a map of zeros
// with look-ahead 30, and a stream whose forecasts of days 0..200 are 1.5.
struct Fixture {
  TempFolder folder;
  explicit Fixture(bool with_stream = true) {
    write("djia.dat", closes(700));
    engine::PatternMap pmap;
    pmap.map.assign(engine::kCells, 0.0f);
    pmap.flook = 30;
    write("maphc30.map", engine::format_map(pmap));
    if (with_stream) write("maph30.prd", stream_of(1.5f));
  }
  static std::string closes(int n) {
    std::string text;
    for (int d = 0; d < n; ++d) text += "1000.00\r\n";
    return text;
  }
  static std::string stream_of(float head) {
    std::string text;
    for (int d = 0; d <= 200; ++d) text += std::to_string(head) + "\r\n";
    return text;
  }
  void write(const std::string& name, const std::string& text) {
    base::Error error;
    ASSERT_TRUE(store::replace_file(folder.file(name), text, &error)) << error.message();
  }
  std::string read(const std::string& name) const {
    std::string text;
    base::Error error;
    store::read_file(folder.file(name), &text, &error);
    return text;
  }
  // One update; the forecast of day 0 it leaves, or NAN when it failed.
  float update(std::string* said, bool write = true) {
    shell::StreamUpdate update;
    base::Error error;
    std::string hint;
    testing::internal::CaptureStderr();
    const bool read = shell::update_folder_stream(folder.path(), "velmora update", write, nullptr, &update, &error, &hint);
    *said = testing::internal::GetCapturedStderr();
    last = std::move(update);
    return read ? last.model->days.pred[0] : NAN;
  }
  shell::StreamUpdate last;
};

TEST(FolderStream, AStreamOfAnotherHistoryIsRecomputedAndSaid) {
  Fixture f;
  std::string said;
  // A folder from before the tie: the stream is taken as it is, and tied.
  EXPECT_EQ(f.update(&said), 1.5f);
  EXPECT_EQ(said, "");
  EXPECT_EQ(f.last.stream.verdict.state, engine::TieVerdict::untied);
  ASSERT_TRUE(f.last.written);
  EXPECT_EQ(f.read("maph30.prd").size(), 700u * 10);
  const std::string tie = f.read("maph30.for");
  engine::StreamTie parsed;
  ASSERT_TRUE(engine::parse_tie(tie, &parsed)) << tie;
  EXPECT_EQ(parsed.closes, 700);

  EXPECT_EQ(f.update(&said), 1.5f);
  EXPECT_EQ(f.last.stream.verdict.state, engine::TieVerdict::belongs);
  EXPECT_EQ(said, "");

  const struct {
    const char* name;
    std::string history, stream;  // "" keeps the file as it is
    float head;                   // the forecast of day 0 after the update
    const char* said;             // part of the line on stderr
  } cases[] = {
      {"closes added by hand", Fixture::closes(703), "", 1.5f,
       "(djia.dat has changed since it was computed (700 closes then, 703 now)): its forecasts are recomputed\n"},
      {"a stream copied from elsewhere", "", Fixture::stream_of(-7.0f), 0.0f,
       "(maph30.prd has changed since it was written (copied from elsewhere?)): its forecasts are recomputed, "
       "those of days 0 to 200 (which no update computes) as 0\n"},
      {"another history's first closes", "2000\r\n" + Fixture::closes(702), "", 0.0f, "as 0\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Fixture g;
    ASSERT_EQ(g.update(&said), 1.5f);
    if (!c.history.empty()) g.write("djia.dat", c.history);
    if (!c.stream.empty()) g.write("maph30.prd", c.stream);
    EXPECT_EQ(g.update(&said), c.head);
    EXPECT_EQ(g.last.stream.verdict.state, engine::TieVerdict::foreign);
    EXPECT_NE(said.find("velmora update: "), std::string::npos) << said;
    EXPECT_NE(said.find("maph30.prd was not computed for the history beside it"), std::string::npos) << said;
    EXPECT_NE(said.find(c.said), std::string::npos) << said;
    EXPECT_EQ(g.update(&said), c.head);  // and from then on it belongs
    EXPECT_EQ(g.last.stream.verdict.state, engine::TieVerdict::belongs);
  }

  // A tie that is not one velmora wrote.
  f.write("maph30.for", "closes 700\n");
  EXPECT_EQ(f.update(&said), 0.0f);
  EXPECT_NE(said.find("maph30.for, which says what it was computed for, is not one velmora wrote"), std::string::npos)
      << said;
}

TEST(FolderStream, NotWrittenStillComputesAndLeavesTheFiles) {
  Fixture f;
  std::string said;
  ASSERT_EQ(f.update(&said), 1.5f);
  const std::string stream = f.read("maph30.prd"), tie = f.read("maph30.for");
  f.write("djia.dat", Fixture::closes(710));
  EXPECT_EQ(f.update(&said, false), 1.5f);
  EXPECT_FALSE(f.last.written);
  EXPECT_EQ(f.last.model->days.nod, 709);
  EXPECT_EQ(f.last.model->accuracy, 100.0f);
  EXPECT_EQ(f.read("maph30.prd"), stream);
  EXPECT_EQ(f.read("maph30.for"), tie);
}

TEST(FolderStream, WhatCannotBeReadIsNamedWithItsHint) {
  Fixture f(false);
  std::string said;
  EXPECT_EQ(f.update(&said), 0.0f);  // no stream yet: afresh
  ::unlink(f.folder.file("maphc30.map").c_str());
  shell::StreamUpdate update;
  base::Error error;
  std::string hint;
  testing::internal::CaptureStderr();
  EXPECT_FALSE(shell::update_folder_stream(f.folder.path(), "velmora update", true, nullptr, &update, &error, &hint));
  testing::internal::GetCapturedStderr();
  EXPECT_NE(error.message().find("maphc30.map: cannot read: No such file or directory"), std::string::npos);
  EXPECT_NE(hint.find("velmora learn"), std::string::npos) << hint;
}

}  // namespace
