#include "overlay/generation_progress.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(GenerationProgressTest, PaceIsMeasuredBetweenFinishedCells) {
  GenerationProgress progress;
  // Seen first in the middle of cell 5: no pace yet.
  EXPECT_LT(progress.Update(0, 5, 100, 10.0), 0.0);
  EXPECT_LT(progress.Update(0, 5, 100, 10.4), 0.0);
  // Cell 5 finished at 10.5: one boundary, still no pace.
  EXPECT_LT(progress.Update(0, 6, 100, 10.5), 0.0);
  // Then cells of 1.1 s each.
  EXPECT_NEAR(progress.Update(0, 7, 100, 11.6), 93 * 1.1, 1e-9);
  EXPECT_NEAR(progress.Update(0, 8, 100, 12.7), 92 * 1.1, 1e-9);
  // Time passing within a cell counts down.
  EXPECT_NEAR(progress.Update(0, 8, 100, 13.2), 92 * 1.1 - 0.5, 1e-9);
  // A cell that takes far longer than the pace never gives a negative time.
  EXPECT_EQ(progress.Update(0, 8, 100, 1000.0), 0.0);
}

TEST(GenerationProgressTest, NewLevelStartsAFreshEstimate) {
  struct Case {
    const char* what;
    int level, done, total;
  };
  // After level 0 with 4 cells has a pace: the next level, a new total, or
  // counters running backwards (a new request).
  const Case cases[] = {{"next level", 1, 3, 4}, {"new total", 0, 3, 16}, {"backwards", 0, 1, 4}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    GenerationProgress progress;
    progress.Update(0, 1, 4, 0.0);
    progress.Update(0, 2, 4, 1.0);
    ASSERT_DOUBLE_EQ(progress.Update(0, 3, 4, 2.0), 1.0);
    EXPECT_LT(progress.Update(c.level, c.done, c.total, 3.0), 0.0);
    EXPECT_LT(progress.Update(c.level, c.done + 1, c.total, 4.0), 0.0);
    EXPECT_GE(progress.Update(c.level, c.done + 2, c.total, 5.0), 0.0);
  }
}

// Waiting for a back buffer that fits: the time left stands still, and once
// the run goes on the wait has not slowed the pace.
TEST(GenerationProgressTest, TimeLeftPausesWhileTheRunWaits) {
  GenerationProgress progress;
  progress.Update(0, 1, 10, 0.0);
  progress.Update(0, 2, 10, 1.0);
  ASSERT_DOUBLE_EQ(progress.Update(0, 3, 10, 2.0), 7.0);
  // Half a cell later the wait begins, and lasts a minute.
  EXPECT_DOUBLE_EQ(progress.Update(0, 3, 10, 2.5, true), 6.5);
  EXPECT_DOUBLE_EQ(progress.Update(0, 3, 10, 30.0, true), 6.5);
  // Going on at 62.5: counting down from where it stood.
  EXPECT_DOUBLE_EQ(progress.Update(0, 3, 10, 62.5), 6.5);
  EXPECT_DOUBLE_EQ(progress.Update(0, 3, 10, 62.7), 6.3);
  // The next cell ends half a second later: still one second a cell.
  EXPECT_DOUBLE_EQ(progress.Update(0, 4, 10, 63.0), 6.0);
}

}  // namespace
