#include "generation/cell_fence.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <deque>
#include <map>
#include <set>
#include <vector>

namespace {

constexpr std::uint32_t kB8G8R8A8 = 87;
constexpr std::uint32_t kWidth = 200;  // two lines: 400 pixels

// A game as the fence sees it: Presents 10 ms apart; the game takes a pose
// some Presents after it was published and shows it `renderLag` Presents
// after that; every frame is sampled (unless told otherwise) and its lines
// come back `readbackLatency` Presents later, before that Present's turn.
class FakeGame {
 public:
  int renderLag = 0;
  int readbackLatency = 1;
  // A share of the pixels (from the first) that changes every frame, as an
  // animated HUD does.
  double hudShare = 0.0;
  // A few pixels that flicker every other frame: below a new view, above
  // stillness, as water does.
  bool water = false;
  // Presents whose frame is not sampled (the probe's slots are full), and
  // samples lost on the way back.
  std::set<std::uint64_t> unsampled;
  std::set<std::uint64_t> lost;
  // Views whose sampled lines look like another's (detail only between them).
  std::map<int, int> looksLike;
  CellFence fence;

  FakeGame() { fence.BeginRun(1); }

  // Presents with no cell pending (the run setting up).
  void Idle(int presents) {
    for (int i = 0; i < presents; ++i) Step(false, 0, 0);
  }

  struct Tile {
    std::uint64_t first = 0;  // F
    std::uint64_t present = 0;
    int shows = -1;  // the view its frame shows
    bool changeSeen = false;
    std::uint64_t lag = 0;
  };
  // One cell showing `view`, its pose taken `takenAfter` Presents after
  // the publication; the tile the fence gives (present 0: none in 2000).
  Tile Cell(int view, const SettleSettings& settle, int takenAfter = 0) {
    ++m_pose;
    // Armed at the first Present after the publication, once the frames
    // that came back by then have arrived, as the request does.
    m_armWith = settle;
    m_armAt = m_present;
    m_arming = true;
    Tile tile;
    for (int i = 0; i < 2000; ++i) {
      const bool taken = i >= takenAfter;
      if (taken && tile.first == 0) tile.first = m_present + 1;
      if (Step(true, taken ? m_pose : m_pose - 1, view)) {
        tile.present = m_present;
        tile.shows = m_shown[m_present];
        tile.changeSeen = fence.ChangeSeen();
        tile.lag = fence.MeasuredLag();
        return tile;
      }
    }
    return tile;
  }

 private:
  FrameLines Lines(int view, std::uint64_t present) const {
    FrameLines lines;
    lines.format = kB8G8R8A8;
    lines.width = kWidth;
    lines.height = 2;
    const auto alike = looksLike.find(view);
    const int drawn = alike != looksLike.end() ? alike->second : view;
    lines.pixels.assign(kWidth * 2 * 4, static_cast<std::uint8_t>(40 + drawn * 53));
    const std::size_t hud = static_cast<std::size_t>(hudShare * kWidth * 2);
    for (std::size_t pixel = 0; pixel < hud; ++pixel) {
      lines.pixels[pixel * 4] = static_cast<std::uint8_t>(present * 97);
    }
    if (water && present % 2 == 0) {
      for (std::size_t pixel = hud; pixel < hud + 20; ++pixel) lines.pixels[pixel * 4 + 1] += 5;
    }
    return lines;
  }

  // One Present; true when the fence took it as the tile.
  bool Step(bool cellPending, std::uint32_t taken, int view) {
    ++m_present;
    while (!m_inFlight.empty() && m_inFlight.front().present + readbackLatency <= m_present) {
      const Sample& sample = m_inFlight.front();
      fence.FrameArrived(sample.present, lost.count(sample.present) != 0 ? nullptr : &sample.lines);
      m_inFlight.pop_front();
    }
    if (m_arming) {
      fence.Arm(m_pose, m_armAt, m_armWith);
      m_arming = false;
    }
    if (taken == m_pose && cellPending) m_takenView = view;
    m_views.push_back(m_takenView);
    const int shown = m_views.size() > static_cast<std::size_t>(renderLag) ? m_views[m_views.size() - 1 - renderLag]
                                                                           : m_views.front();
    m_shown.resize(m_present + 1);
    m_shown[m_present] = shown;
    const bool tile = cellPending && fence.Ready(m_present, static_cast<double>(m_present) * 10.0, taken);
    if (unsampled.count(m_present) == 0) {
      fence.Sampled(m_present);
      m_inFlight.push_back({m_present, Lines(shown, m_present)});
    }
    return tile;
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
  int m_takenView = 0;
  std::vector<int> m_views;  // the view taken at each Present
  std::vector<int> m_shown;  // the view each Present shows
  std::deque<Sample> m_inFlight;
};

// The tile shows its cell at every render lag, and costs the lag and no
// more: at lag 0 and settle 3 it is F + 3, four frames from the publication,
// as before the lag was measured; the readback's own latency shows only
// when "Settle frames" is below it.
TEST(CellFenceTest, TheTileShowsItsCellWhateverTheRenderLag) {
  for (int lag = 0; lag <= 6; ++lag) {
    for (int settleFrames : {1, 3}) {
      for (int latency : {1, 2}) {
        SCOPED_TRACE(testing::Message() << "render lag " << lag << ", settle " << settleFrames << ", readback "
                                        << latency);
        FakeGame game;
        game.renderLag = lag;
        game.readbackLatency = latency;
        game.Idle(3);
        for (int view = 1; view <= 4; ++view) {
          const FakeGame::Tile tile = game.Cell(view, {settleFrames, 0, false});
          ASSERT_NE(tile.present, 0u);
          EXPECT_EQ(tile.shows, view);
          EXPECT_TRUE(tile.changeSeen);
          EXPECT_EQ(tile.lag, static_cast<std::uint64_t>(lag));
          const std::uint64_t changed = tile.first + lag;
          EXPECT_EQ(tile.present, changed + std::max(settleFrames, latency));
        }
        EXPECT_EQ(game.fence.LargestLag(), static_cast<std::uint64_t>(lag));
      }
    }
  }
}

// Frames that differ a little all the time (an animated HUD over a third of
// the sampled pixels, water) do not pass for the new view, and do not hide
// it; a game slow to take the pose gives the fence samples of the old view.
TEST(CellFenceTest, TheGamesOwnNoiseIsNotANewView) {
  struct Case {
    const char* what;
    double hud;
    bool water;
    int takenAfter;
  };
  const Case cases[] = {
      {"an animated HUD", 0.3, false, 0},
      {"water", 0.0, true, 0},
      {"both, the pose taken late", 0.3, true, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FakeGame game;
    game.renderLag = 4;
    game.hudShare = c.hud;
    game.water = c.water;
    game.Idle(3);
    for (int view = 1; view <= 4; ++view) {
      const FakeGame::Tile tile = game.Cell(view, {3, 0, false}, c.takenAfter);
      EXPECT_EQ(tile.shows, view);
      EXPECT_EQ(tile.lag, 4u);
      EXPECT_EQ(tile.present, tile.first + 4 + 3);
    }
  }
}

// A cell whose sampled lines do not change (two cells alike, or detail only
// between the lines) waits the largest lag measured and the settle frames
// twice over from F, never less; with no lag measured yet, as if the game
// were kLagAssumedUnmeasured Presents late.
TEST(CellFenceTest, ACellWithNoChangeSeenWaitsTheLargestLag) {
  FakeGame game;
  game.renderLag = 4;
  game.looksLike = {{2, 0}, {3, 0}};
  game.Idle(3);
  FakeGame::Tile tile = game.Cell(1, {3, 0, false});
  EXPECT_EQ(tile.lag, 4u);
  tile = game.Cell(0, {3, 0, false});  // back to what the run began over
  EXPECT_TRUE(tile.changeSeen);
  tile = game.Cell(2, {3, 0, false});  // looks like view 0: no change
  EXPECT_FALSE(tile.changeSeen);
  EXPECT_EQ(tile.present, tile.first + 4 + 3);
  EXPECT_EQ(tile.shows, 2) << "the largest lag stands in";
  tile = game.Cell(3, {1, 0, false});
  EXPECT_FALSE(tile.changeSeen);
  EXPECT_EQ(tile.present, tile.first + 4 + 1);
  EXPECT_EQ(tile.shows, 3);

  FakeGame fresh;
  fresh.looksLike = {{1, 0}};
  fresh.Idle(3);
  tile = fresh.Cell(1, {3, 0, false});
  EXPECT_FALSE(tile.changeSeen);
  EXPECT_EQ(tile.present, tile.first + kLagAssumedUnmeasured + 3);
}

// No change is ever taken from a frame that was not seen: frames not
// sampled, or lost on the way back, only put the change later; a cell with
// no change seen waits until the frames it relies on have come back.
TEST(CellFenceTest, UnseenFramesAreNeverTheChange) {
  FakeGame game;
  game.renderLag = 2;
  game.Idle(3);
  game.Cell(1, {3, 0, false});  // presents 4 to 9: F = 4, C = 6, tile 9
  // The next cell: F = 10, its view shows at 12; 12 and 13 unseen.
  game.unsampled = {12};
  game.lost = {13};
  FakeGame::Tile tile = game.Cell(2, {3, 0, false});
  EXPECT_EQ(tile.first, 10u);
  EXPECT_EQ(tile.lag, 4u) << "seen first at 14";
  EXPECT_EQ(tile.present, 17u);
  EXPECT_EQ(tile.shows, 2);

  FakeGame slow;
  slow.readbackLatency = 6;
  slow.renderLag = 1;
  slow.looksLike = {{2, 1}};
  slow.Idle(3);
  slow.Cell(1, {1, 0, false});
  tile = slow.Cell(2, {1, 0, false});
  // F + 1 + 1 = F + 2, but F + 1's sample is back only at F + 7.
  EXPECT_FALSE(tile.changeSeen);
  EXPECT_EQ(tile.present, tile.first + 7);
}

// "Until still" counts alike frames only from the new view on: the frames
// that still show the last cell are alike too, and must not end the wait.
// Where no change shows it never ends the wait early.
TEST(CellFenceTest, StillnessCountsOnlyFromTheNewView) {
  FakeGame game;
  game.renderLag = 5;
  game.Idle(3);
  for (int view = 1; view <= 3; ++view) {
    const FakeGame::Tile tile = game.Cell(view, {1, 1000, true});
    EXPECT_EQ(tile.shows, view);
    EXPECT_TRUE(game.fence.EndedStill());
    // C = F + 5; C, C + 1 and C + 2 alike, the last back a Present later.
    EXPECT_EQ(tile.present, tile.first + 5 + 3);
  }
  game.water = true;
  const FakeGame::Tile flickering = game.Cell(4, {1, 1000, true});
  EXPECT_FALSE(game.fence.EndedStill()) << "frames that never settle";
  EXPECT_EQ(flickering.present, flickering.first + 100) << "the 1000 ms";

  FakeGame alike;
  alike.looksLike = {{1, 0}};
  alike.Idle(3);
  const FakeGame::Tile unchanged = alike.Cell(1, {1, 1000, true});
  EXPECT_FALSE(alike.fence.EndedStill());
  EXPECT_EQ(unchanged.present, unchanged.first + 100);
}

// Off, the view is taken to change at F: the tile is F + "Settle frames",
// stale past that lag (the control of the measurement).
TEST(CellFenceTest, WithTheMeasurementOffTheLagIsNotWaitedFor) {
  FakeGame game;
  game.renderLag = 4;
  game.Idle(3);
  SettleSettings settle{3, 0, false};
  settle.measureLag = false;
  const FakeGame::Tile tile = game.Cell(1, settle);
  EXPECT_EQ(tile.present, tile.first + 3);
  EXPECT_EQ(tile.shows, 0) << "the last view";
  EXPECT_FALSE(tile.changeSeen);
}

// F is the first Present that began with the pose taken; "Settle ms" counts
// from it as before.
TEST(CellFenceTest, MillisecondsCountFromTheFirstPresentWithThePose) {
  FakeGame game;
  game.Idle(3);
  const FakeGame::Tile tile = game.Cell(1, {3, 50, false}, 2);
  EXPECT_EQ(tile.present, tile.first + 5);
  EXPECT_FALSE(game.fence.EndedStill());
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
