// Learning a pattern map from the index history: each cell (bucket, lag)
// holds the mean target of the training days whose change at that lag falls
// into that bucket, the target being the mean relative change from the day's
// close to each close of the next `horizon` days.
#pragma once

#include <cstdint>
#include <string>

#include "engine/state.h"

namespace engine {

// The longest look-ahead: the one that leaves a training day in a history of
// kDays closes (the first training day is day 199, its look-ahead ends by day
// 5999). Longer histories keep the same bound.
inline constexpr int kMaxHorizon = kDays - 1 - kMaxLag;  // 5800

struct LearnOptions {
  int horizon = 30;  // N, becomes flook
  int focus = 0;     // F, becomes focus
  bool all = false;  // train on every day instead of holding out the accuracy window
};

// The days a map is learned from: every day first..last with a non-zero
// close and base close; days_skipped of them had a zero close.
struct TrainingDays {
  int first = 0;
  int last = -1;
  int used = 0;
  int skipped = 0;
  int window_start = 0;  // first day of the 400-day accuracy window, nod - N - 399
};

// Why no map can be learned, as facts; the shell puts them in words (it
// knows what the options are called on its command line).
struct LearnProblem {
  enum class Kind { none, horizon_out_of_range, focus_out_of_range, too_short, no_training_day };
  Kind kind = Kind::none;
  int closes = 0;    // too_short: closes in the history
  int need = 0;      // too_short: closes the options need
  int need_all = 0;  // too_short: closes needed when every day is trained on
  int first = 0;     // no_training_day: the span whose closes are all 0
  int last = 0;
};

// The span of training days for the options, or the problem when the options
// are out of range (horizon 1..kMaxHorizon, focus 0..kMaxFocus) or the history is
// too short for a single training day.
bool plan_training(const DayArrays& days, const LearnOptions& options, TrainingDays* span,
                   LearnProblem* problem);

// A learned cell's mean as the map file can hold it: inside the single-precision
// range (the reader refuses "inf") and never the end marker, which would end the cells.
float stored_cell(double mean);

// Learns the map (kCells cells, focus and flook set) from the planned days;
// pmap.map is replaced. Cells no day reaches hold 0.
bool learn_map(const DayArrays& days, const LearnOptions& options, PatternMap& pmap,
               TrainingDays* span, LearnProblem* problem);

// The accuracy over the 400-day window of the map's forecasts (computed as
// the stream update computes them, days 201..nod) and of a forecast of 0.
struct MapAccuracy {
  float learned = 0.0f;
  float zero = 0.0f;
};
MapAccuracy evaluate_map(const DayArrays& days, const PatternMap& pmap);

// The pattern map file text: cells 0..19999 one per line ("%.9g", which reads
// back as the same float), zero runs as 0 and their count, the end marker
// 22222, then focus and flook; CR LF line ends.
std::string format_map(const PatternMap& pmap);

}  // namespace engine
