// Extreme values in the data files must not break the engine or make it write
// a file that it (and so the next start) cannot read: closes and cells at the
// ends of single precision, denormals and zeros, in every day or cell.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>

#include "engine/accuracy.h"
#include "engine/forecast.h"
#include "engine/learn.h"
#include "engine/pattern_map.h"
#include "engine/prd.h"

namespace {

using namespace engine;

constexpr float kMax = std::numeric_limits<float>::max();
const float kExtremes[] = {1e38f, -1e38f, kMax, -kMax, 0.0f, -0.0f, 1e-45f, -1e-45f, 1e-38f};

// A forecast beyond single precision (199 cells near the top of the range sum
// past it) is stored as the largest value of its sign; the stream file with it
// reads back.
TEST(ExtremeValues, ForecastBeyondSinglePrecisionReadsBack) {
  for (float cell : {3e38f, -3e38f, kMax}) {
    auto model = std::make_unique<Model>();
    model->days.nod = 400;
    for (int d = 0; d <= 400; ++d) model->days.p[d] = 1000.0f;
    model->pmap.map.assign(kCells, cell);
    compute_stream(model->days, model->pmap, nullptr);
    EXPECT_EQ(model->days.pred[300], std::copysign(kMax, cell)) << cell;
    auto again = std::make_unique<DayArrays>();
    base::Error error;
    ASSERT_TRUE(parse_prd(format_prd(model->days), "maph30.prd", *again, &error)) << error.message();
    EXPECT_EQ(again->pred[300], model->days.pred[300]);
  }
}

// A map learned from a history with extreme closes is a file the reader takes,
// cell for cell.
TEST(ExtremeValues, LearnedMapReadsBack) {
  for (float v : kExtremes) {
    auto days = std::make_unique<DayArrays>();
    days->nod = 1500;
    for (int d = 0; d <= 1500; ++d) days->p[d] = d % 5 == 0 ? v : 1000.0f + static_cast<float>(d % 17);
    PatternMap learned;
    TrainingDays span;
    LearnProblem problem;
    ASSERT_TRUE(learn_map(*days, LearnOptions{}, learned, &span, &problem));
    base::Error error;
    PatternMap read;
    ASSERT_TRUE(reserve_map(read));
    ASSERT_TRUE(rd_cond_text(format_map(learned), "maphc30.map", read, nullptr, &error))
        << v << ": " << error.message();
    for (int cell = 0; cell < kTableCells; ++cell) {
      ASSERT_EQ(read.map[cell], learned.map[cell]) << v << " cell " << cell;
    }
  }
}

// Every extreme close or cell in turn: forecasts stay finite, the accuracy a
// percent, and (under the sanitizer build) nothing divides by zero or converts
// a float to an integer out of range.
TEST(ExtremeValues, ForecastAndAccuracyStayInRange) {
  for (float v : kExtremes) {
    for (int where = 0; where < 3; ++where) {
      auto model = std::make_unique<Model>();
      model->days.nod = 700;
      for (int d = 0; d <= 700; ++d) {
        const bool hit = where == 0 || d % 3 == 0;
        model->days.p[d] = hit && where < 2 ? v : 1000.0f + static_cast<float>(d % 11);
        model->days.pred[d] = where == 2 ? v : 0.5f;
      }
      model->pmap.map.assign(kCells, where == 2 ? v : 0.25f);
      model->pmap.flook = 30;
      compute_stream(model->days, model->pmap, nullptr);
      for (int d = 0; d <= 700; ++d) ASSERT_TRUE(std::isfinite(model->days.pred[d])) << v << " day " << d;
      const float accuracy = c_acc(*model);
      EXPECT_GE(accuracy, 0.0f);
      EXPECT_LE(accuracy, 100.0f);
    }
  }
}

}  // namespace
