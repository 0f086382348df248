/*
 * Tests MatchAtShift, which compares two frames' sampled lines at a given camera shift and reports
 * how many pixel pairs it compared and what share of them disagreed. It also tests
 * MarkMovingPixels, which marks pixels to leave out, and the row sampling (RowsToSample,
 * RowsInCommon) that lets the earlier frame's rows and the later frame's rows land on the same
 * ground. Frames come from the sampled_ground helper, whose first two numbers place the view on
 * the ground. The tests check that only the true shift gives a zero share, even with a brightness
 * change, and that frames with no pairable samples report nothing compared and a share of 1.
 */
#include "readback/view_shift.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "support/sampled_ground.h"

namespace {

using sampled_ground::Frame;

// The frames' size in pixels; kHeight is also the height used to choose the sampled rows.
constexpr std::uint32_t kWidth = 160;
constexpr std::uint32_t kHeight = 100;

// Water on the ground from x 20 to 50, seen from a frame whose left edge is
// at `left`: a third of its pixels move by 40 levels, others each frame.
FrameLines Rippled(FrameLines lines, int left, int phase) {
  for (std::uint32_t row = 0; row < lines.height; ++row) {
    for (std::uint32_t x = 0; x < lines.width; ++x) {
      const int ground = left + static_cast<int>(x);
      // Only ground x 20 to 49 is water, and only every third pixel along each diagonal changes.
      // For example, ground 21 on row 0 changes at phase 0 (21 % 3 == 0) but not at phase 1 (22 %
      // 3 == 1), so each phase moves a different third.
      if (ground < 20 || ground >= 50 || (ground + static_cast<int>(row) + phase) % 3 != 0) continue;
      std::uint8_t& red = lines.pixels[(row * lines.width + x) * 4];
      // Moving by 40 toward the middle keeps the value inside 0..255 without wrapping.
      red = static_cast<std::uint8_t>(red > 127 ? red - 40 : red + 40);
    }
  }
  return lines;
}

TEST(ViewShiftTest, OnlyTheRightShiftLinesTwoViewsUp) {
  const std::vector<std::uint32_t> home = RowsToSample(kHeight, 0);
  struct Case {
    const char* what;
    int dx, dy;      // the camera's move, in pixels
    int brightness;  // what the whole later frame gained
  };
  const Case cases[] = {
      {"a step right", 100, 0, 0},
      {"a step left", -100, 0, 0},
      {"half a step down", 0, 50, 0},
      {"half a step up", 0, -50, 0},
      {"a diagonal step", 30, 20, 0},
      {"exposure drifting up", 100, 0, 30},
      {"exposure drifting down", 0, 50, -25},
      {"a flicker", -100, 0, 12},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const FrameLines earlier = Frame(1000, 2000, kWidth, home);
    // The later frame samples rows moved by dy, so its sampled rows fall on the same ground as the
    // earlier frame's home rows.
    const std::vector<std::uint32_t> rows = RowsToSample(kHeight, c.dy);
    const FrameLines later = Frame(1000 + c.dx, 2000 + c.dy, kWidth, rows, c.brightness);
    const ShiftMatch right = MatchAtShift(earlier, later, c.dx, c.dy, nullptr);
    // The true shift must pair enough samples to count as proof, and none of them may disagree,
    // whatever the brightness gain.
    EXPECT_GT(right.compared, 500u);
    EXPECT_EQ(right.share, 0.0f);
    // The old view's place does not line up, nor does a pixel off either
    // way.
    const ShiftMatch old = MatchAtShift(earlier, later, 0, 0, nullptr);
    EXPECT_GT(old.share, 0.5f);
    // Both a column off to the right and a row off upward are tried. A neighbour that pairs
    // nothing is skipped, because it proves nothing either way.
    for (const auto& wrong : {std::pair<int, int>{c.dx + 1, c.dy}, {c.dx, c.dy - 1}}) {
      const ShiftMatch off = MatchAtShift(earlier, later, wrong.first, wrong.second, nullptr);
      if (off.compared == 0) continue;
      EXPECT_GT(off.share, 2 * kShiftMatchShare) << "at " << wrong.first << ", " << wrong.second;
    }
  }
}

TEST(ViewShiftTest, PixelsSeenMovingInOneViewAreLeftOut) {
  const std::vector<std::uint32_t> home = RowsToSample(kHeight, 0);
  const FrameLines view = Rippled(Frame(0, 0, kWidth, home), 0, 0);
  const FrameLines moved = Rippled(Frame(20, 0, kWidth, home), 20, 1);
  // The ripple makes even the true shift disagree on more than the threshold share.
  const ShiftMatch unmasked = MatchAtShift(view, moved, 20, 0, nullptr);
  EXPECT_GT(unmasked.share, kShiftMatchShare);
  std::vector<std::uint8_t> moving;
  // Comparing phase 0 with phase 1 marks the water pixels that change in either phase. Comparing
  // with phase 2 adds the last third, so together the two calls cover all the water.
  MarkMovingPixels(view, Rippled(Frame(0, 0, kWidth, home), 0, 1), &moving);
  MarkMovingPixels(view, Rippled(Frame(0, 0, kWidth, home), 0, 2), &moving);
  const ShiftMatch masked = MatchAtShift(view, moved, 20, 0, &moving);
  // Marked pixels are not compared, so fewer pairs are left and the ripple no longer pushes the
  // share over the threshold.
  EXPECT_LT(masked.compared, unmasked.compared);
  EXPECT_LT(masked.share, kShiftMatchShare);
}

// Ground that is one smooth ramp of red along x (one level a pixel): moved
// along itself it only looks brighter, which a brightness taken out of
// each channel alone would hide; taken out of all channels at once, the
// old place still does not line up.
TEST(ViewShiftTest, ARampMovedAlongItselfIsNotTheSamePlace) {
  const std::vector<std::uint32_t> home = RowsToSample(kHeight, 0);
  const auto ramp = [&](int left) {
    FrameLines lines = Frame(0, 0, kWidth, home);
    for (std::uint32_t row = 0; row < lines.height; ++row) {
      for (std::uint32_t x = 0; x < kWidth; ++x) {
        std::uint8_t* pixel = &lines.pixels[(row * kWidth + x) * 4];
        // The red value is 20 plus the ground x. For example, x 10 gives 30 in the earlier frame
        // and 70 in the later one. The largest ground x is 40 + 159 = 199, so the ramp never wraps
        // inside a frame.
        pixel[0] = static_cast<std::uint8_t>(20 + (left + static_cast<int>(x)) % 200);
        pixel[1] = 100;
        pixel[2] = 100;
      }
    }
    return lines;
  };
  const FrameLines earlier = ramp(0);
  const FrameLines later = ramp(40);
  EXPECT_EQ(MatchAtShift(earlier, later, 40, 0, nullptr).share, 0.0f);
  EXPECT_GT(MatchAtShift(earlier, later, 0, 0, nullptr).share, 0.5f);
}

TEST(ViewShiftTest, UniformGroundMatchesEveryShiftAlike) {
  // Nothing to tell two places apart: the proof has to say so, not guess.
  const std::vector<std::uint32_t> home = RowsToSample(kHeight, 0);
  const FrameLines earlier = Frame(0, 0, kWidth, home, 0, true);
  const FrameLines later = Frame(100, 0, kWidth, home, 0, true);
  // Uniform ground agrees at the true shift and at the old place alike, so a share of 0 here
  // cannot single out one shift.
  EXPECT_EQ(MatchAtShift(earlier, later, 100, 0, nullptr).share, 0.0f);
  EXPECT_EQ(MatchAtShift(earlier, later, 0, 0, nullptr).share, 0.0f);
}

TEST(ViewShiftTest, SamplesThatCannotBePairedCompareNothing) {
  const std::vector<std::uint32_t> home = RowsToSample(kHeight, 0);
  const FrameLines earlier = Frame(0, 0, kWidth, home);
  struct Case {
    const char* what;
    FrameLines later;
    int dx, dy;
  };
  FrameLines noRows = Frame(0, 0, kWidth, home);
  noRows.rows.clear();
  const Case cases[] = {
      {"another width", Frame(0, 0, kWidth / 2, home), 0, 0},
      {"no rows in common", Frame(0, 200, kWidth, home), 0, 200},
      {"no columns in common", Frame(kWidth, 0, kWidth, home), static_cast<int>(kWidth), 0},
      {"rows not known", noRows, 0, 0},
      {"nothing sampled", FrameLines{}, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const ShiftMatch match = MatchAtShift(earlier, c.later, c.dx, c.dy, nullptr);
    // Pairing nothing counts as full disagreement, so a shift is never accepted on no evidence.
    EXPECT_EQ(match.compared, 0u);
    EXPECT_EQ(match.share, 1.0f);
  }
}

TEST(ViewShiftTest, ShiftedRowsAreTheHomeRowsSeenFromTheNextView) {
  struct Case {
    std::uint32_t height;
    int dy;
    std::uint32_t common;
  };
  const Case cases[] = {{100, 0, 16},  {100, 50, 8},  {100, -50, 8}, {600, 300, 8},
                        {600, 600, 0}, {601, 300, 8}, {8, 0, 8}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.height << " high, " << c.dy << " down");
    const std::vector<std::uint32_t> rows = RowsToSample(c.height, c.dy);
    EXPECT_TRUE(std::is_sorted(rows.begin(), rows.end()));
    EXPECT_LE(rows.size(), kMaxSampledRows);
    // RowsInCommon must equal the count traced below. For example, a height of 100 with dy 0 gives
    // 16 rows in common, dy ±50 halves that to 8, and dy 600 on a height of 600 leaves none.
    EXPECT_EQ(RowsInCommon(c.height, c.dy), c.common);
    std::uint32_t shiftedPresent = 0;
    for (std::uint32_t index = 0; index < StillLines::Count(c.height); ++index) {
      // A still line's row moved up by dy; rows that leave the frame cannot be shared.
      const std::int64_t shifted = static_cast<std::int64_t>(StillLines::Row(c.height, index)) - c.dy;
      if (shifted < 0 || shifted >= c.height) continue;
      if (std::binary_search(rows.begin(), rows.end(), static_cast<std::uint32_t>(shifted))) ++shiftedPresent;
    }
    EXPECT_EQ(shiftedPresent, c.common);
    for (std::uint32_t row : rows) EXPECT_LT(row, c.height);
  }
}

}  // namespace
