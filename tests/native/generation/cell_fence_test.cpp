#include "generation/cell_fence.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <utility>
#include <vector>

namespace {

// A comparison of frame `present` with the one before, as it comes back.
struct Comparison {
  std::uint64_t present;
  bool alike;
};

// One Present as the render thread sees it at its start, with the
// comparisons that came back by then.
struct Present {
  double began;         // milliseconds
  std::uint32_t taken;  // the pose the game had taken by then
  std::vector<Comparison> arrived = {};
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
    for (const Comparison& comparison : present.arrived) fence.FrameCompared(comparison.present, comparison.alike);
    if (fence.Ready(number, present.began, present.taken)) return number;
  }
  return 0;
}

// Presents 10 ms apart from 0, the pose taken from the index given on.
std::vector<Present> Steady(int count, int takenFrom, std::uint32_t pose, double interval = 10.0) {
  std::vector<Present> presents;
  for (int i = 0; i < count; ++i) presents.push_back({i * interval, i >= takenFrom ? pose : pose - 1});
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
      {"a later pose taken", {1, 0, false}, {{0, 6}, {10, 9}, {20, 9}}, 103},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(TileOf(c.settle, 7, 100, c.presents), c.tile);
  }
}

// Presents 10 ms apart from 0, the pose taken at once (F = 1); the
// comparison of frame p comes back at Present p + 2, as the probe's copies
// finish a frame or two late. `alike[p]` says whether frame p is alike to
// frame p - 1; frames missing from it were not compared.
std::vector<Present> Compared(int count, const std::vector<std::pair<std::uint64_t, bool>>& alike) {
  std::vector<Present> presents = Steady(count, 0, 3);
  for (const auto& [frame, same] : alike) {
    const std::uint64_t arrival = frame + 2;  // Present numbers start at 1
    if (arrival <= presents.size()) presents[arrival - 1].arrived.push_back({frame, same});
  }
  return presents;
}

std::vector<std::pair<std::uint64_t, bool>> AllAlike(std::uint64_t from, std::uint64_t to) {
  std::vector<std::pair<std::uint64_t, bool>> alike;
  for (std::uint64_t frame = from; frame <= to; ++frame) alike.push_back({frame, true});
  return alike;
}

// "Until still" ends the millisecond wait once three frames in a row, all
// counted (from F + "Settle frames" on), are alike; it never shortens the
// frame count, and a frame that differs or was not compared starts anew.
TEST(CellFenceTest, UntilStillEndsOnlyTheMillisecondWait) {
  auto differentAt = [](std::vector<std::pair<std::uint64_t, bool>> alike, std::uint64_t frame) {
    for (auto& entry : alike) {
      if (entry.first == frame) entry.second = false;
    }
    return alike;
  };
  auto without = [](std::vector<std::pair<std::uint64_t, bool>> alike, std::uint64_t frame) {
    std::erase_if(alike, [frame](const auto& entry) { return entry.first == frame; });
    return alike;
  };
  struct Case {
    const char* what;
    SettleSettings settle;
    std::vector<Present> presents;
    std::uint64_t tile;
  };
  const Case cases[] = {
      // Counted from F + 2 = 3: frames 3, 4, 5 alike; 5's comparison is back at 7.
      {"still from the first counted frame", {2, 1000, true}, Compared(40, AllAlike(2, 39)), 7},
      {"off: the whole 1000 ms", {2, 1000, false}, Compared(40, AllAlike(2, 39)), 0},
      // Frames 1 to 3 alike (still the last cell's view), 4 differs: 4, 5, 6 are the three.
      {"alike frames before the count do not count", {2, 1000, true}, Compared(40, differentAt(AllAlike(2, 39), 4)), 8},
      {"a frame not compared starts anew", {2, 1000, true}, Compared(40, without(AllAlike(2, 39), 5)), 9},
      {"the frame count still holds", {10, 1000, true}, Compared(40, AllAlike(2, 39)), 15},
      {"a change in between starts anew", {2, 1000, true}, Compared(40, differentAt(AllAlike(2, 39), 5)), 9},
      // Nothing comes back: the 1000 ms decide (Present 101 began at 1000 ms).
      {"no comparisons: the milliseconds end it", {2, 1000, true}, Compared(120, {}), 101},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(TileOf(c.settle, 3, 0, c.presents), c.tile);
  }
}

TEST(CellFenceTest, OnlyCountedFramesAreAskedForAndTheCauseIsKept) {
  CellFence fence;
  fence.Arm(3, 0, {2, 1000, true});
  EXPECT_FALSE(fence.WantsComparison(1)) << "the pose is not taken yet";
  EXPECT_FALSE(fence.Ready(1, 0.0, 3));  // F = 1
  EXPECT_FALSE(fence.WantsComparison(2));
  EXPECT_TRUE(fence.WantsComparison(3));
  fence.FrameCompared(4, true);
  fence.FrameCompared(5, true);
  EXPECT_TRUE(fence.Ready(6, 50.0, 3));
  EXPECT_TRUE(fence.EndedStill());

  fence.Arm(4, 10, {2, 1000, true});
  EXPECT_FALSE(fence.EndedStill()) << "a new cell";
  EXPECT_FALSE(fence.Ready(11, 0.0, 4));
  EXPECT_TRUE(fence.Ready(13, 1000.0, 4));
  EXPECT_FALSE(fence.EndedStill()) << "the milliseconds ended it";

  fence.Arm(5, 20, {2, 1000, false});
  EXPECT_FALSE(fence.Ready(21, 0.0, 5));
  EXPECT_FALSE(fence.WantsComparison(23)) << "\"Until still\" off: nothing is compared";
}

TEST(CellFenceTest, FramesAreCountedFromThePublication) {
  CellFence fence;
  fence.Arm(5, 40, {3, 0, false});
  EXPECT_EQ(fence.FramesSincePublished(41), 1u);
  EXPECT_EQ(fence.FramesSincePublished(44), 4u);
  EXPECT_FALSE(fence.PoseTaken());
  fence.Ready(41, 0.0, 5);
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
