// The program-wide state of the forecaster, as a few plain structs.
//
// Day arrays: day 0 is the oldest close of the index history, day `nod` the
// newest. They hold every close, however many; never fewer than kDays days,
// the days after the newest being 0, so a short history reads as it always did. The pattern map is 20200 single-precision cells: the cell of change
// bucket b (0..99) and lag l (0..199) is cell_of(b, l) = b * 200 + l.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace engine {

constexpr int kDays = 6000;            // the least number of days each day array holds
constexpr uint32_t mapsize = 80800;    // bytes in the pattern map block
constexpr int kCells = mapsize / 4;    // 20200 cells
constexpr int kBuckets = 100;          // rows of the table: change buckets 0..99
constexpr int kLagColumns = 200;       // columns of the table: lags 0..199 (lag 0 is never read)
constexpr int kMaxLag = kLagColumns - 1;  // the forecast and the learner use lags 1..199
constexpr int kTableCells = kBuckets * kLagColumns;  // 20000
constexpr float kEndMarker = 22222.0f; // ends the cell entries of a map file
// Largest `focus`: keeps the base day of the first computed day (201) at day 0 or later.
constexpr int kMaxFocus = 201;

constexpr int cell_of(int bucket, int lag) { return bucket * kLagColumns + lag; }

// The index history and the forecast stream, under one day indexing.
struct DayArrays {
  std::vector<float> p = std::vector<float>(kDays);     // p[d]: close of day d; 0 means "no close"
  std::vector<float> pred = std::vector<float>(kDays);  // pred[d]: forecast for day d, in percent
  int nod = 0;                                          // index of the newest day loaded

  // The days both arrays hold (p and pred are always as long): kDays or more.
  int size() const { return static_cast<int>(p.size()); }
  // Makes both arrays hold at least `days` days, the new ones 0.
  void hold(int days) {
    if (days <= size()) return;
    p.resize(static_cast<std::size_t>(days), 0.0f);
    pred.resize(static_cast<std::size_t>(days), 0.0f);
  }
};

// The learned table and its two parameters.
struct PatternMap {
  std::vector<float> map;  // kCells cells once reserved; empty before
  int16_t focus = 0;       // base-day offset of the forecast
  int16_t flook = 10;      // look-ahead horizon in trading days
};

// Everything the chart reads.
struct Model {
  DayArrays days;
  PatternMap pmap;
  float accuracy = 0.0f;  // percent of hits over the 400-day window
};

}  // namespace engine
