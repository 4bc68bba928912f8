// The whole chart of the bundled sample data against screenshots a person has
// looked at. A mismatch writes the chart as drawn next to the test program
// (<name>.actual.png) for a look.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "store/data_files.h"
#include "chart/chart.h"
#include "display/graphics.h"
#include "engine/accuracy.h"
#include "engine/forecast.h"
#include "engine/history.h"
#include "engine/learn.h"
#include "engine/pattern_map.h"
#include "engine/prd.h"
#include "tests/screen_compare.h"

namespace {

const std::string kSource = VELMORA_SOURCE_DIR;

void load_sample(engine::Model& model) {
  const std::string dir = kSource + "/data/";
  base::Error error;
  ASSERT_TRUE(store::load_history(dir + engine::kHistoryFile, model.days, &error))
      << error.message();
  ASSERT_TRUE(engine::reserve_map(model.pmap));
  engine::init_map(model.pmap);
  ASSERT_TRUE(store::rd_cond(dir + engine::kMapFile, model.pmap, nullptr, &error))
      << error.message();
  ASSERT_TRUE(store::input_prd(dir + engine::kPrdFile, model.days, &error))
      << error.message();
  engine::c_acc(model);
}

TEST(Golden, SampleChartAtOffsets0And60) {
  auto model = std::make_unique<engine::Model>();
  load_sample(*model);
  for (int16_t hs : {int16_t{0}, int16_t{60}}) {
    const std::string name = "chart_hs" + std::to_string(hs);
    SCOPED_TRACE(name);
    auto device = display::open_offscreen();
    chart::redraw(device->g, *model, chart::View{hs});

    EXPECT_TRUE(display::testing::matches_golden(device->g.screen, kSource + "/tests/chart/golden", name));
  }
}

// A map learned with --horizon 10 draws 10-day ranges, and the legend says so.
TEST(Golden, ChartOfAMapLearnedWithHorizon10) {
  auto model = std::make_unique<engine::Model>();
  load_sample(*model);
  engine::LearnOptions options;
  options.horizon = 10;
  engine::TrainingDays span;
  engine::LearnProblem problem;
  ASSERT_TRUE(engine::learn_map(model->days, options, model->pmap, &span, &problem));
  engine::compute_stream(model->days, model->pmap, {});
  engine::c_acc(*model);
  auto device = display::open_offscreen();
  chart::redraw(device->g, *model, chart::View{0});
  EXPECT_TRUE(display::testing::matches_golden(device->g.screen, kSource + "/tests/chart/golden", "chart_horizon10"));
}

}  // namespace
