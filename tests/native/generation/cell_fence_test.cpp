#include "generation/cell_fence.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <deque>
#include <set>
#include <vector>

#include "support/sampled_ground.h"

namespace {

constexpr std::uint32_t kWidth = 400;
constexpr std::uint32_t kHeight = 300;

// A game as the fence sees it: Presents 10 ms apart; the game takes a pose
// `takenAfter` Presents after it was published and shows it `renderLag`
// Presents after that; every frame is sampled (unless told otherwise) and
// its rows come back `readbackLatency` Presents later, before that
// Present's turn. A view is the ground pixel at the frame's top-left.
class FakeGame {
 public:
  struct View {
    std::int64_t left = 0;
    std::int64_t top = 0;
    bool operator==(const View&) const = default;
  };

  int renderLag = 0;
  int readbackLatency = 1;
  // From this Present on, the lag is `laterLag` (0: never).
  std::uint64_t lagChangesAt = 0;
  int laterLag = 0;
  // Whole-frame brightness: a flicker every other frame, and exposure that
  // jumps by 10 steps after each move and comes back a step a frame.
  int flicker = 0;
  int exposureStep = 0;
  // Every other frame the ground is drawn this many pixels further right.
  int restless = 0;
  // Nothing to tell places apart.
  bool uniform = false;
  // A HUD: a block of pixels at a fixed place on the screen, another colour
  // every frame.
  bool hud = false;
  std::set<std::uint64_t> unsampled;
  std::set<std::uint64_t> lost;
  CellFence fence;

  explicit FakeGame(View start = {0, 0}) : m_taken(start), m_start(start) { fence.BeginRun(1); }

  void Idle(int presents) {
    for (int i = 0; i < presents; ++i) Step(false);
  }

  struct Result {
    FenceStep step = FenceStep::kWait;
    std::uint64_t first = 0;    // F
    std::uint64_t present = 0;  // where the fence ended the pose
    View shows;                 // what that Present's frame shows
    bool proven = false;
    std::uint64_t lag = 0;
  };
  // One pose at `view`; what the fence said (kWait: nothing in 5000).
  Result Pose(View view, const PoseProof& proof, const SettleSettings& settle = {3, 0, false}, int takenAfter = 0) {
    ++m_pose;
    m_armWith = settle;
    m_proof = proof;
    m_armAt = m_present;
    m_arming = true;
    m_wanted = view;
    Result result;
    for (int i = 0; i < 5000; ++i) {
      const bool taken = i >= takenAfter;
      if (taken && result.first == 0) result.first = m_present + 1;
      const FenceStep step = Step(true, taken);
      if (step == FenceStep::kWait) continue;
      result.step = step;
      result.present = m_present;
      result.shows = m_shown.back();
      result.proven = fence.Proven();
      result.lag = fence.MeasuredLag();
      break;
    }
    return result;
  }

  // An anchor at `view`, then cells each `dx` pixels right of the last.
  std::vector<Result> Row(View start, int dx, int cells, const SettleSettings& settle = {3, 0, false}) {
    PoseProof anchor;
    anchor.kind = PoseKind::kAnchor;
    std::vector<Result> results{Pose(start, anchor, settle)};
    for (int cell = 1; cell <= cells; ++cell) {
      PoseProof proof;
      proof.dx = dx;
      results.push_back(Pose({start.left + dx * cell, start.top}, proof, settle));
    }
    return results;
  }

 private:
  FrameLines Frame(View view, std::uint64_t present) const {
    const std::int64_t shift = restless != 0 && present % 2 == 1 ? restless : 0;
    int brightness = flicker != 0 && present % 2 == 1 ? flicker : 0;
    brightness += m_exposure;
    FrameLines lines =
        sampled_ground::Frame(view.left + shift, view.top, kWidth, fence.RowsToSample(kHeight), brightness, uniform);
    if (hud) {
      for (std::size_t row = 0; row < lines.height; ++row) {
        for (std::size_t x = 20; x < 60; ++x)
          lines.pixels[(row * kWidth + x) * 4] = static_cast<std::uint8_t>(present * 97);
      }
    }
    return lines;
  }

  FenceStep Step(bool posePending, bool taken = false) {
    ++m_present;
    while (!m_inFlight.empty() && m_inFlight.front().present + readbackLatency <= m_present) {
      const Sample& sample = m_inFlight.front();
      fence.FrameArrived(sample.present, lost.count(sample.present) != 0 ? nullptr : &sample.lines);
      m_inFlight.pop_front();
    }
    if (m_arming) {
      fence.Arm(m_pose, m_armAt, m_armWith, m_proof);
      m_arming = false;
    }
    if (posePending && taken) m_taken = m_wanted;
    m_views.push_back(m_taken);
    const int lag = lagChangesAt != 0 && m_present >= lagChangesAt ? laterLag : renderLag;
    const View shown = m_views.size() > static_cast<std::size_t>(lag) ? m_views[m_views.size() - 1 - lag] : m_start;
    if (!m_shown.empty() && !(shown == m_shown.back())) {
      m_exposure = exposureStep * 10;
    } else {
      m_exposure = m_exposure > exposureStep ? m_exposure - exposureStep : 0;
    }
    m_shown.push_back(shown);
    const FenceStep step =
        posePending ? fence.Ready(m_present, static_cast<double>(m_present) * 10.0, taken ? m_pose : m_pose - 1)
                    : FenceStep::kWait;
    if (unsampled.count(m_present) == 0) {
      m_inFlight.push_back({m_present, Frame(shown, m_present)});
    }
    return step;
  }

  struct Sample {
    std::uint64_t present;
    FrameLines lines;
  };
  std::uint64_t m_present = 0;
  std::uint32_t m_pose = 0;
  bool m_arming = false;
  std::uint64_t m_armAt = 0;
  SettleSettings m_armWith;
  PoseProof m_proof;
  View m_wanted;
  View m_taken;
  View m_start;  // what the game showed before the first Present
  int m_exposure = 0;
  std::vector<View> m_views;  // the view taken at each Present
  std::vector<View> m_shown;  // the view each Present shows
  std::deque<Sample> m_inFlight;
};

using View = FakeGame::View;

// Every tile shows its cell at every render lag up to 30, the lag measured
// is the game's, and a tile costs the lag and the settle frames and no
// more: at lag 0, settle 3 it is F + 3, four frames from the publication.
TEST(CellFenceTest, TheTileShowsItsCellWhateverTheRenderLag) {
  for (int lag : {0, 1, 2, 5, 11, 12, 20, 30}) {
    for (int settleFrames : {1, 3}) {
      for (int latency : {1, 2}) {
        SCOPED_TRACE(testing::Message() << "render lag " << lag << ", settle " << settleFrames << ", readback "
                                        << latency);
        FakeGame game({5000, 0});
        game.renderLag = lag;
        game.readbackLatency = latency;
        game.Idle(3);
        const std::vector<FakeGame::Result> row = game.Row({1000, 0}, 120, 4, {settleFrames, 0, false});
        EXPECT_EQ(row[0].step, FenceStep::kShown) << "the anchor";
        for (std::size_t cell = 1; cell < row.size(); ++cell) {
          const FakeGame::Result& tile = row[cell];
          ASSERT_EQ(tile.step, FenceStep::kTile);
          EXPECT_EQ(tile.shows, (View{1000 + 120 * static_cast<std::int64_t>(cell), 0}));
          EXPECT_TRUE(tile.proven);
          EXPECT_EQ(tile.lag, static_cast<std::uint64_t>(lag));
          if (settleFrames >= latency) {
            EXPECT_EQ(tile.present, tile.first + lag + settleFrames);
          }
        }
        EXPECT_EQ(game.fence.LargestLag(), static_cast<std::uint64_t>(lag));
      }
    }
  }
}

// What the whole frame does (flicker, exposure drifting after each move),
// a HUD that changes every frame, a lag that rises, frames lost or not
// sampled: the proof still holds, and the tile shows its cell.
TEST(CellFenceTest, TheProofHoldsWhateverTheFramesDo) {
  struct Case {
    const char* what;
    void (*set)(FakeGame&);
  };
  const Case cases[] = {
      {"a flicker of 12 levels",
       [](FakeGame& g) {
         g.flicker = 12;
         g.renderLag = 4;
       }},
      {"exposure drifting 3 levels a frame",
       [](FakeGame& g) {
         g.exposureStep = 3;
         g.renderLag = 6;
       }},
      {"a HUD",
       [](FakeGame& g) {
         g.hud = true;
         g.renderLag = 2;
       }},
      {"the lag rising from 1 to 6",
       [](FakeGame& g) {
         g.renderLag = 1;
         g.laterLag = 6;
         g.lagChangesAt = 40;
       }},
      {"frames lost and unsampled",
       [](FakeGame& g) {
         g.renderLag = 3;
         for (std::uint64_t p = 10; p < 200; p += 7) g.lost.insert(p);
         for (std::uint64_t p = 12; p < 200; p += 5) g.unsampled.insert(p);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FakeGame game({5000, 0});
    c.set(game);
    game.Idle(3);
    const std::vector<FakeGame::Result> row = game.Row({1000, 0}, 120, 5);
    for (std::size_t cell = 1; cell < row.size(); ++cell) {
      ASSERT_EQ(row[cell].step, FenceStep::kTile) << "cell " << cell;
      EXPECT_EQ(row[cell].shows, (View{1000 + 120 * static_cast<std::int64_t>(cell), 0})) << "cell " << cell;
      EXPECT_TRUE(row[cell].proven);
    }
  }
}

// Nothing proves a pose on ground with nothing to tell places apart, nor
// in a scene that moves on its own: at its bound (frames and time) a first
// try ends without a tile, a last try takes the tile and says it is not
// proven; an approach ends without a tile either way.
TEST(CellFenceTest, WhatCannotBeProvenIsSaidAtTheBound) {
  struct Case {
    const char* what;
    void (*set)(FakeGame&);
  };
  const Case cases[] = {
      {"uniform ground", [](FakeGame& g) { g.uniform = true; }},
      {"a scene that never stands still", [](FakeGame& g) { g.restless = 3; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FakeGame game({5000, 0});
    c.set(game);
    game.Idle(3);
    PoseProof anchor;
    anchor.kind = PoseKind::kAnchor;
    EXPECT_EQ(game.Pose({1000, 0}, anchor).step, FenceStep::kShown);
    PoseProof proof;
    proof.dx = 120;
    const FakeGame::Result first = game.Pose({1120, 0}, proof);
    EXPECT_EQ(first.step, FenceStep::kNotProven);
    EXPECT_GE(first.present, first.first + kProofFrames);
    EXPECT_GE(static_cast<double>(first.present - first.first) * 10.0, kProofMilliseconds);
    proof.lastTry = true;
    proof.dx = 0;  // posed again where it is: nothing moves
    const FakeGame::Result last = game.Pose({1120, 0}, proof);
    EXPECT_EQ(last.step, FenceStep::kTile);
    EXPECT_FALSE(last.proven);
    PoseProof approach;
    approach.kind = PoseKind::kApproach;
    approach.dx = 60;
    EXPECT_EQ(game.Pose({1180, 0}, approach).step, FenceStep::kNotProven);
  }
}

// A run's first anchor is told from the view before it only by a frame from
// before it: a look pose gives one. Without it (the game took the anchor at
// the run's first Present) a late game's old view standing still is no
// proof of the anchor: it waits its bound, and the next cell still shows its
// cell.
TEST(CellFenceTest, ARunsFirstAnchorNeedsAFrameFromBeforeIt) {
  for (const bool look : {true, false}) {
    for (const int lag : {0, 4, 12}) {
      SCOPED_TRACE(testing::Message() << (look ? "after a look" : "no look") << ", lag " << lag);
      FakeGame game({5000, 0});
      game.renderLag = lag;
      if (look) {
        PoseProof proof;
        proof.kind = PoseKind::kLook;
        const FakeGame::Result looked = game.Pose({5000, 0}, proof);
        EXPECT_EQ(looked.step, FenceStep::kShown);
        EXPECT_EQ(looked.present, looked.first);
      }
      PoseProof anchor;
      anchor.kind = PoseKind::kAnchor;
      const FakeGame::Result anchored = game.Pose({1000, 0}, anchor);
      EXPECT_EQ(anchored.step, FenceStep::kShown);
      if (look) {
        EXPECT_LT(anchored.present, anchored.first + kProofFrames);
      } else {
        EXPECT_GE(anchored.present, anchored.first + kProofFrames);
      }
      PoseProof proof;
      proof.dx = 120;
      const FakeGame::Result cell = game.Pose({1120, 0}, proof);
      EXPECT_EQ(cell.step, FenceStep::kTile);
      EXPECT_TRUE(cell.proven);
      EXPECT_EQ(cell.shows, (View{1120, 0}));
    }
  }
}

// A frame still showing the last view is the old view however late the game
// is, and a move other than the one asked for proves nothing.
TEST(CellFenceTest, OnlyTheMoveAskedForProvesAPose) {
  FakeGame game({5000, 0});
  game.Idle(3);
  game.Row({1000, 0}, 120, 1);
  PoseProof proof;
  proof.dx = 120;
  // The game puts the camera 8 pixels short of the pose.
  const FakeGame::Result wrong = game.Pose({1232, 0}, proof);
  EXPECT_EQ(wrong.step, FenceStep::kNotProven);
  // Taken 50 Presents late: the old view until then, never proof.
  FakeGame late({5000, 0});
  late.Idle(3);
  late.Row({1000, 0}, 120, 1);
  const FakeGame::Result tile = late.Pose({1240, 0}, proof, {3, 0, false}, 30);
  ASSERT_EQ(tile.step, FenceStep::kTile);
  EXPECT_EQ(tile.shows, (View{1240, 0}));
  EXPECT_EQ(tile.lag, 0u) << "counted from the Present that took it";
}

// Vertical steps are proven through the rows the pose samples for them,
// half a view at a time; a whole view down shares no row and cannot be.
TEST(CellFenceTest, StepsDownAreProvenThroughTheirShiftedRows) {
  FakeGame game({5000, 0});
  game.renderLag = 2;
  game.Idle(3);
  game.Row({1000, 0}, 120, 1);
  PoseProof half;
  half.kind = PoseKind::kApproach;
  half.dy = 150;
  EXPECT_EQ(game.Pose({1120, 150}, half).step, FenceStep::kShown);
  PoseProof rest;
  rest.dy = 150;
  const FakeGame::Result tile = game.Pose({1120, 300}, rest);
  ASSERT_EQ(tile.step, FenceStep::kTile);
  EXPECT_EQ(tile.shows, (View{1120, 300}));
  EXPECT_TRUE(tile.proven);
  PoseProof whole;
  whole.dy = 300;
  EXPECT_EQ(game.Pose({1120, 600}, whole).step, FenceStep::kNotProven);
}

// "Settle ms" and "Until still" count from the proven frame; a tile due
// while the ring is full waits for room, the fence unchanged.
TEST(CellFenceTest, SettlingCountsFromTheProvenFrame) {
  FakeGame game({5000, 0});
  game.renderLag = 5;
  game.Idle(3);
  game.Row({1000, 0}, 120, 1);
  PoseProof proof;
  proof.dx = 120;
  const FakeGame::Result timed = game.Pose({1240, 0}, proof, {1, 200, false});
  ASSERT_EQ(timed.step, FenceStep::kTile);
  EXPECT_EQ(timed.present, timed.first + 5 + 20) << "200 ms (20 Presents) from C";
  const FakeGame::Result still = game.Pose({1360, 0}, proof, {1, 200, true});
  ASSERT_EQ(still.step, FenceStep::kTile);
  EXPECT_TRUE(game.fence.EndedStill());
  EXPECT_LT(still.present, still.first + 5 + 20);
  EXPECT_TRUE(still.proven);
}

TEST(CellFenceTest, ATileDueWithoutRoomWaitsForRoom) {
  CellFence fence;
  fence.BeginRun(1);
  PoseProof off;
  fence.Arm(1, 0, {1, 0, false, false}, off);
  EXPECT_EQ(fence.Ready(1, 0.0, 1), FenceStep::kWait);  // F
  EXPECT_EQ(fence.Ready(2, 10.0, 1, false), FenceStep::kWait) << "due, no room";
  EXPECT_EQ(fence.Ready(3, 20.0, 1, false), FenceStep::kWait);
  EXPECT_EQ(fence.Ready(4, 30.0, 1, true), FenceStep::kTile) << "room again: taken now";
}

TEST(CellFenceTest, FramesAreCountedFromThePublication) {
  CellFence fence;
  fence.BeginRun(1);
  fence.Arm(1, 10, {1, 0, false, false}, PoseProof{});
  EXPECT_EQ(fence.Ready(11, 0.0, 1), FenceStep::kWait);
  EXPECT_EQ(fence.Ready(12, 10.0, 1), FenceStep::kTile);
  EXPECT_EQ(fence.FramesSincePublished(12), 2u);
}

TEST(CellFenceTest, SettleValuesAreKeptInTheirRanges) {
  const SettleSettings low = ClampSettle({-5, -100, false});
  EXPECT_EQ(low.frames, kMinSettleFrames);
  EXPECT_EQ(low.milliseconds, 0);
  const SettleSettings high = ClampSettle({100000, 10000000, true});
  EXPECT_EQ(high.frames, kMaxSettleFrames);
  EXPECT_EQ(high.milliseconds, kMaxSettleMilliseconds);
  EXPECT_TRUE(high.untilStill);
}

}  // namespace
