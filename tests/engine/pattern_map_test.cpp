// Reading the pattern map file: cells, zero runs, the end marker, focus and
// flook, the progress readouts, and files the reader must refuse.
#include "store/data_files.h"
#include "engine/pattern_map.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace engine {
using store::load_history;
using store::load_dates;
using store::rd_cond;
using store::input_prd;
using store::wrtpred;

namespace {

// The map after a read, the progress percentages the callback received, and whether the read
// succeeded with its error message.
struct Read {
  PatternMap pmap;
  std::vector<int> readouts;
  bool ok = false;
  std::string error;
};

// Reserves the block and clears it before reading, as a real load must, then reads the text under
// the name "maphc30.map".
Read read_map(const std::string& text) {
  Read out;
  EXPECT_TRUE(reserve_map(out.pmap));
  out.pmap.map.assign(kCells, 7.0f);  // init_map must clear all of this
  init_map(out.pmap);
  base::Error error;
  out.ok = rd_cond_text(text, "maphc30.map", out.pmap,
                        [&out](int ipct) { out.readouts.push_back(ipct); }, &error);
  out.error = error.message();
  return out;
}

// Cells 0..n-1 of the map as a vector, to compare with a table.
std::vector<float> cells(const Read& r, int n) {
  return std::vector<float>(r.pmap.map.begin(), r.pmap.map.begin() + n);
}

TEST(PatternMap, InitMapClearsEveryCell) {
  // A file holding only the end marker: init_map must have cleared every cell, and the marker
  // lands in cell 0.
  Read r = read_map("22222");
  ASSERT_TRUE(r.ok) << r.error;
  for (int i = 1; i < kCells; ++i) ASSERT_EQ(r.pmap.map[i], 0.0f) << i;
  EXPECT_EQ(r.pmap.map[0], kEndMarker);
}

TEST(PatternMap, ZeroRunsAndTheirCounts) {
  struct Case {
    const char* text;
    std::vector<float> first_cells;  // cells 0..5
  };
  // A 0 is followed by a count of zero cells. Counts of 1, 0 and -5 all leave one zero cell; 3.9
  // gives three; "0.000000" and "-0" are read as the 0 that starts a run.
  const std::vector<Case> cases = {
      {"5 0 1 6 22222", {5, 0, 6, kEndMarker, 0, 0}},
      {"5 0 0 6 22222", {5, 0, 6, kEndMarker, 0, 0}},
      {"5 0 -5 6 22222", {5, 0, 6, kEndMarker, 0, 0}},
      {"5 0 3.9 6 22222", {5, 0, 0, 0, 6, kEndMarker}},
      {"5 0.000000 2 6 22222", {5, 0, 0, 6, kEndMarker, 0}},
      {"5 -0 2 6 22222", {5, 0, 0, 6, kEndMarker, 0}},
      {"0 2 0 2 22222", {0, 0, 0, 0, kEndMarker, 0}},
  };
  for (const Case& c : cases) {
    Read r = read_map(c.text);
    ASSERT_TRUE(r.ok) << c.text << ": " << r.error;
    EXPECT_EQ(cells(r, 6), c.first_cells) << c.text;
    // Nothing follows the marker in these texts, so focus and flook keep their values of 0 and 10.
    EXPECT_EQ(r.pmap.focus, 0) << c.text;
    EXPECT_EQ(r.pmap.flook, 10) << c.text;
  }
}

TEST(PatternMap, ExampleFileAndFocusFlook) {
  // A run of 201 zeros fills cells 0 to 200, one value sits in cell 201 and the marker goes into
  // cell 202; the two numbers after the marker are focus 0 and flook 30.
  Read r = read_map("0\r\n201\r\n0.0125\r\n22222\r\n0\r\n30\r\n");
  ASSERT_TRUE(r.ok) << r.error;
  for (int i = 0; i <= 200; ++i) EXPECT_EQ(r.pmap.map[i], 0.0f);
  EXPECT_EQ(r.pmap.map[201], 0.0125f);
  EXPECT_EQ(r.pmap.map[202], kEndMarker);
  EXPECT_EQ(r.pmap.map[203], 0.0f);
  EXPECT_EQ(r.pmap.focus, 0);
  EXPECT_EQ(r.pmap.flook, 30);

  Read only_focus = read_map("1 22222 5");
  ASSERT_TRUE(only_focus.ok);
  EXPECT_EQ(only_focus.pmap.focus, 5);
  EXPECT_EQ(only_focus.pmap.flook, 10);

  // Both numbers after the marker are read, and the "junk" after them is never parsed.
  Read nothing_after_flook = read_map("1 22222 201 0 junk");
  ASSERT_TRUE(nothing_after_flook.ok) << nothing_after_flook.error;
  EXPECT_EQ(nothing_after_flook.pmap.focus, 201);
  EXPECT_EQ(nothing_after_flook.pmap.flook, 0);
}

TEST(PatternMap, FullAndPartialFilesPlaceTheMarker) {
  // Twenty thousand zeros put the marker in cell 20000; the only readout is 0, from the run that
  // starts at cell 0.
  Read full = read_map("0\r\n20000\r\n22222\r\n0\r\n30\r\n");
  ASSERT_TRUE(full.ok) << full.error;
  EXPECT_EQ(full.pmap.map[20000], kEndMarker);
  EXPECT_EQ(full.readouts, std::vector<int>{0});
  EXPECT_EQ(full.pmap.flook, 30);

  // Five hundred nonzero cells contain no zero run, so the read gives no progress readouts.
  std::string five_hundred;
  for (int i = 0; i < 500; ++i) five_hundred += "0.5\n";
  Read partial = read_map(five_hundred + "22222\n");
  ASSERT_TRUE(partial.ok) << partial.error;
  EXPECT_EQ(partial.pmap.map[499], 0.5f);
  EXPECT_EQ(partial.pmap.map[500], kEndMarker);  // bucket 2, lag 100
  EXPECT_EQ(partial.pmap.map[501], 0.0f);
  EXPECT_TRUE(partial.readouts.empty());

  // The last cell of the block may hold the marker.
  Read brim = read_map("0 20199 22222");
  ASSERT_TRUE(brim.ok) << brim.error;
  EXPECT_EQ(brim.pmap.map[20199], kEndMarker);
}

TEST(PatternMap, ProgressOnlyForRunsAtMultiplesOfFivePercent) {
  struct Case {
    const char* text;
    std::vector<int> readouts;
  };
  // The cases match the cell where a run starts, times 100, divided by 20000 and truncated: 600
  // gives 3, 1199 gives 5 and 1200 gives 6. Only multiples of 5 are reported.
  const std::vector<Case> cases = {
      {"0 600 0 1 22222", {0}},             // second run at cell 600: 3 percent
      {"0 2000 0 1 22222", {0, 10}},        // second run at cell 2000: 10 percent
      {"0 1199 0 1 0 1 22222", {0, 5}},     // runs at 1199 (5 percent) and 1200 (6)
      {"1 2 3 22222", {}},
  };
  for (const Case& c : cases) {
    Read r = read_map(c.text);
    ASSERT_TRUE(r.ok) << c.text << ": " << r.error;
    EXPECT_EQ(r.readouts, c.readouts) << c.text;
  }
}

TEST(PatternMap, RefusesBadFiles) {
  struct Case {
    std::string text;
    std::string error;
  };
  // "0 20000 0 200 1": the two runs fill all 20200 cells, so the value after them has no cell. "1
  // 0" ends after a zero whose count never comes.
  const std::vector<Case> cases = {
      {"", "maphc30.map: the file ends before the end marker 22222"},
      {"1\n2\n3\n", "maphc30.map: the file ends before the end marker 22222"},
      {"1\n0\n", "maphc30.map: the file ends before the end marker 22222"},
      {"1\n2,5\n22222\n", "maphc30.map: line 2: \"2,5\" is not a number"},
      {"0\n20200\n22222\n", "maphc30.map: line 3: \"22222\" describes more cells than the 20200 of the map"},
      {"1\n0\n1e30\n22222\n", "maphc30.map: line 3: \"1e30\" describes more cells than the 20200 of the map"},
      {"0 20000 0 200 1 22222", "maphc30.map: line 1: \"1\" describes more cells than the 20200 of the map"},
      {"0 20000 1 1 1 0 198 22222", "maphc30.map: line 1: \"198\" describes more cells than the 20200 of the map"},
      {"22222\n202\n30\n", "maphc30.map: line 2: focus \"202\" is outside 0 to 201"},
      {"22222\n-1\n30\n", "maphc30.map: line 2: focus \"-1\" is outside 0 to 201"},
      {"22222\n0\n-1\n", "maphc30.map: line 3: flook \"-1\" is negative"},
      {"22222\n0\n40000\n", "maphc30.map: line 3: flook \"40000\" is out of range"},
      {"22222\n0.5\n30\n", "maphc30.map: line 2: \"0.5\" is not a whole number"},
  };
  for (const Case& c : cases) {
    Read r = read_map(c.text);
    EXPECT_FALSE(r.ok) << c.text;
    EXPECT_EQ(r.error, c.error) << c.text;
    // A refused file leaves focus and flook at 0 and 10.
    EXPECT_EQ(r.pmap.focus, 0) << c.text;
    EXPECT_EQ(r.pmap.flook, 10) << c.text;
  }
}

TEST(PatternMap, RefusesAnUnreservedBlockAndAMissingFile) {
  PatternMap pmap;
  base::Error error;
  // Reading before reserve_map is refused; the message is not checked.
  EXPECT_FALSE(rd_cond_text("22222", "maphc30.map", pmap, nullptr, &error));
  ASSERT_TRUE(reserve_map(pmap));
  EXPECT_FALSE(rd_cond("/nonexistent/maphc30.map", pmap, nullptr, &error));
  EXPECT_EQ(error.message(), "/nonexistent/maphc30.map: cannot read: No such file or directory");
}

TEST(PatternMap, ReadsTheBundledMap) {
  PatternMap pmap;
  ASSERT_TRUE(reserve_map(pmap));
  init_map(pmap);
  base::Error error;
  // The map file from the source tree's data folder, found through the VELMORA_SOURCE_DIR macro.
  ASSERT_TRUE(rd_cond(std::string(VELMORA_SOURCE_DIR) + "/data/maphc30.map", pmap, nullptr, &error))
      << error.message();
  EXPECT_EQ(pmap.map[20000], kEndMarker);
  EXPECT_EQ(pmap.focus, 0);
  EXPECT_EQ(pmap.flook, 30);
}

}  // namespace
}  // namespace engine
