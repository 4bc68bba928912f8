// The program-wide state of the forecaster, as a few plain structs.
//
// Day arrays: day 0 is the oldest close of the index history, day `nod` the
// newest. The pattern map is 20200 single-precision cells: the cell of change
// bucket b (0..99) and lag l (0..199) is cell_of(b, l) = b * 200 + l.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace engine {

constexpr int kDays = 6000;            // capacity of each day array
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
  std::array<float, kDays> p{};     // p[d]: close of day d; 0 means "no close"
  std::array<float, kDays> pred{};  // pred[d]: forecast for day d, in percent
  int16_t nod = 0;                  // index of the newest day loaded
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
