// The accuracy figure over its 400-day window, at its edges.
#include "engine/accuracy.h"

#include <gtest/gtest.h>

#include <vector>

namespace engine {
namespace {

// A flat history of nod + 1 days at 100, every forecast 0: all hits.
DayArrays flat(int nod) {
  DayArrays days;
  for (int d = 0; d <= nod; ++d) days.p[d] = 100.0f;
  days.nod = static_cast<int16_t>(nod);
  return days;
}

TEST(Accuracy, BoundsAreInclusive) {
  // Day 0 of the window: the next two closes are 101 and 99, range -1..1.
  struct Case {
    float forecast;
    float accuracy;
  };
  const std::vector<Case> cases = {
      {1.0f, 100.0f}, {-1.0f, 100.0f}, {0.0f, 100.0f}, {1.0001f, 99.75f}, {-1.0001f, 99.75f},
  };
  for (const Case& c : cases) {
    DayArrays days = flat(2 + 399);
    days.p[1] = 101.0f;
    days.p[2] = 99.0f;
    days.pred[1] = -1.0f;  // day 1 sees -1.98.. and -0.99..: -1 is inside
    days.pred[2] = static_cast<float>((100.0 / 99.0 - 1) * 100);  // day 2 sees only that
    days.pred[0] = c.forecast;
    EXPECT_EQ(accuracy_of(days, 2), c.accuracy) << c.forecast;
  }
}

TEST(Accuracy, HitCounts) {
  DayArrays days = flat(30 + 399);
  EXPECT_EQ(accuracy_of(days, 30), 100.0f);
  days.pred[17] = 0.5f;
  EXPECT_EQ(accuracy_of(days, 30), 99.75f);
  days.pred[30 + 399] = 5.0f;  // beyond the window's end (nod - flook): not judged
  EXPECT_EQ(accuracy_of(days, 30), 99.75f);

  Model model;
  model.days = days;
  model.pmap.flook = 30;
  EXPECT_EQ(c_acc(model), 99.75f);
  EXPECT_EQ(model.accuracy, 99.75f);
}

TEST(Accuracy, FlookOneIsASingleChange) {
  DayArrays days = flat(1 + 399);
  for (int d = 0; d <= 400; ++d) days.p[d] = d % 2 ? 110.0f : 100.0f;
  // The change 100 -> 110 is 10 percent as a float; 110 -> 100 is -9.0909...
  for (int d = 0; d <= 400; ++d) days.pred[d] = d % 2 ? static_cast<float>((100.0 / 110.0 - 1) * 100) : 10.0f;
  EXPECT_EQ(accuracy_of(days, 1), 100.0f);
  days.pred[0] = 9.999f;
  EXPECT_EQ(accuracy_of(days, 1), 99.75f);
}

TEST(Accuracy, FlookZeroMissesEveryDay) {
  DayArrays days = flat(399);
  EXPECT_EQ(accuracy_of(days, 0), 0.0f);
}

TEST(Accuracy, ShortHistoryAndZeroClosesCountAsMisses) {
  struct Case {
    int nod;
    int16_t flook;
    float accuracy;
  };
  const std::vector<Case> cases = {
      {100, 30, 71 * 0.25f},  // days 0..70 exist of the window -329..70
      {0, 0, 0.25f * 0},      // flook 0: nothing is ever a hit
      {0, 30, 0.0f},          // window ends before day 0
      {50, 60, 0.0f},
      {429, -1, 0.0f},        // a negative look-ahead judges nothing
  };
  for (const Case& c : cases) {
    EXPECT_EQ(accuracy_of(flat(c.nod), c.flook), c.accuracy) << c.nod << " " << c.flook;
  }

  DayArrays days = flat(30 + 399);
  days.p[5] = 0.0f;    // no close to divide by: a miss, and day 4 sees -100 %
  days.p[500] = 0.0f;  // after nod: never read
  EXPECT_EQ(accuracy_of(days, 30), 99.75f);
  DayArrays zeros;
  zeros.nod = 5999;
  EXPECT_EQ(accuracy_of(zeros, 30), 0.0f);
}

}  // namespace
}  // namespace engine
