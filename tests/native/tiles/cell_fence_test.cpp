#include "tiles/cell_fence.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

// One Present as the render thread sees it at its start.
struct Present {
  double began;         // milliseconds
  std::uint32_t taken;  // the pose the game had taken by then
  bool sameAsBefore;
};

// The first Present (numbered from publishedAt + 1) the fence takes as the
// tile, or 0 when none of them.
std::uint64_t TileOf(const SettleSettings& settle, std::uint32_t pose, std::uint64_t publishedAt,
                     const std::vector<Present>& presents) {
  CellFence fence;
  fence.Arm(pose, publishedAt, settle);
  std::uint64_t number = publishedAt;
  for (const Present& present : presents) {
    ++number;
    if (fence.Ready(number, present.began, present.taken, present.sameAsBefore)) return number;
  }
  return 0;
}

// Presents 10 ms apart from 0, the pose taken from the index given on.
std::vector<Present> Steady(int count, int takenFrom, std::uint32_t pose, double interval = 10.0) {
  std::vector<Present> presents;
  for (int i = 0; i < count; ++i) presents.push_back({i * interval, i >= takenFrom ? pose : pose - 1, false});
  return presents;
}

TEST(CellFenceTest, TheTileComesFromTheFirstPresentPastBothSettles) {
  struct Case {
    const char* what;
    SettleSettings settle;
    std::vector<Present> presents;
    std::uint64_t tile;  // numbered from 101 (published at 100)
  };
  const Case cases[] = {
      // F is the first Present that began with the pose taken: here the third (103).
      {"frames only", {3, 0, false}, Steady(20, 2, 7), 106},
      {"one frame", {1, 0, false}, Steady(20, 2, 7), 104},
      {"taken at once", {3, 0, false}, Steady(20, 0, 7), 104},
      // F began at 20 ms: 50 ms later is the Present at 70 ms (108).
      {"milliseconds outlast frames", {3, 50, false}, Steady(20, 2, 7), 108},
      {"frames outlast milliseconds", {6, 5, false}, Steady(20, 2, 7), 109},
      // Slow frames: 1200 ms apart, so the frames decide.
      {"slow frames", {3, 1000, false}, Steady(20, 1, 7, 1200.0), 105},
      {"never taken", {1, 0, false}, Steady(20, 99, 7), 0},
      // A newer pose counts as taken: numbers only rise.
      {"a later pose taken", {1, 0, false}, {{0, 6, false}, {10, 9, false}, {20, 9, false}}, 103},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(TileOf(c.settle, 7, 100, c.presents), c.tile);
  }
}

// "Until still" ends the millisecond wait once three frames in a row are
// equal, never the frame count; a frame that differs starts the count anew.
TEST(CellFenceTest, UntilStillEndsOnlyTheMillisecondWait) {
  std::vector<Present> presents = Steady(40, 0, 3);
  // F = 1 (at 0 ms); frames 2..4 differ, then all equal from 5 on.
  for (std::size_t i = 4; i < presents.size(); ++i) presents[i].sameAsBefore = true;
  EXPECT_EQ(TileOf({2, 1000, true}, 3, 0, presents), 6u) << "5 equals 4 and 6 equals 5: three in a row";
  EXPECT_EQ(TileOf({2, 1000, false}, 3, 0, presents), 0u) << "off: the whole 1000 ms";
  EXPECT_EQ(TileOf({10, 1000, true}, 3, 0, presents), 11u) << "the frames still count";
  presents[5].sameAsBefore = false;
  EXPECT_EQ(TileOf({2, 1000, true}, 3, 0, presents), 8u) << "a change in between starts anew";
}

TEST(CellFenceTest, FramesAreCountedFromThePublication) {
  CellFence fence;
  fence.Arm(5, 40, {3, 0, false});
  EXPECT_EQ(fence.FramesSincePublished(41), 1u);
  EXPECT_EQ(fence.FramesSincePublished(44), 4u);
  EXPECT_FALSE(fence.PoseTaken());
  fence.Ready(41, 0.0, 5, false);
  EXPECT_TRUE(fence.PoseTaken());
}

TEST(CellFenceTest, SettleValuesAreKeptInTheirRanges) {
  struct Case {
    SettleSettings in;
    int frames, milliseconds;
  };
  const Case cases[] = {{{0, -5, false}, 1, 0}, {{601, 60001, false}, 600, 60000}, {{3, 1000, false}, 3, 1000}};
  for (const Case& c : cases) {
    const SettleSettings out = ClampSettle(c.in);
    EXPECT_EQ(out.frames, c.frames);
    EXPECT_EQ(out.milliseconds, c.milliseconds);
  }
}

}  // namespace
