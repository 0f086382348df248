#include "generation/generation_request.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "support/sampled_ground.h"

namespace {

// A request of the area between two corners, the rest as it comes.
RequestSettings Area(MapPoint corner1, MapPoint corner2) {
  RequestSettings settings;
  settings.corner1 = corner1;
  settings.corner2 = corner2;
  return settings;
}

// What each operation does from each state: the request is one state machine
// shared by the panel, the worker and the capture.
TEST(GenerationRequestTest, OperationsMoveTheStateOnlyAlongItsPath) {
  enum Operation { kSubmit, kStart, kCancel, kFinish };
  struct Case {
    std::vector<Operation> before;  // brings the request into the state under test
    Operation operation;
    bool accepted;  // Submit and Start report whether they took effect
    RequestState after;
  };
  const Case cases[] = {
      {{}, kSubmit, true, RequestState::kRequested},
      {{}, kStart, false, RequestState::kIdle},
      {{}, kCancel, false, RequestState::kIdle},
      {{kSubmit}, kSubmit, false, RequestState::kRequested},
      {{kSubmit}, kStart, true, RequestState::kRunning},
      {{kSubmit}, kCancel, false, RequestState::kRequested},
      {{kSubmit, kStart}, kSubmit, false, RequestState::kRunning},
      {{kSubmit, kStart}, kStart, false, RequestState::kRunning},
      {{kSubmit, kStart}, kCancel, false, RequestState::kCancelling},
      {{kSubmit, kStart, kCancel}, kSubmit, false, RequestState::kCancelling},
      {{kSubmit, kStart, kCancel}, kFinish, false, RequestState::kIdle},
      {{kSubmit, kStart, kCancel, kFinish}, kSubmit, true, RequestState::kRequested},
  };
  for (const Case& c : cases) {
    GenerationRequest request;
    MapPoint corner1{}, corner2{};
    const auto apply = [&](Operation operation) {
      switch (operation) {
        case kSubmit:
          return request.Submit(Area({1.0f, 2.0f}, {3.0f, 4.0f}));
        case kStart:
          return request.Start(&corner1, &corner2);
        case kCancel:
          request.Cancel();
          return false;
        case kFinish:
          request.Finish();
          return false;
      }
      return false;
    };
    std::string trace = "after";
    for (Operation operation : c.before) {
      apply(operation);
      trace += " " + std::to_string(operation);
    }
    SCOPED_TRACE(trace + ", operation " + std::to_string(c.operation));
    EXPECT_EQ(apply(c.operation), c.accepted);
    EXPECT_EQ(static_cast<int>(request.State()), static_cast<int>(c.after));
  }
}

TEST(GenerationRequestTest, StartGivesTheSubmittedCornersAndResetsTheProgress) {
  GenerationRequest request;
  ASSERT_TRUE(request.Submit(Area({1.0f, 2.0f}, {3.0f, 4.0f})));
  EXPECT_FALSE(request.Submit(Area({5.0f, 6.0f}, {7.0f, 8.0f}))) << "a pending request keeps its corners";
  MapPoint corner1{}, corner2{};
  ASSERT_TRUE(request.Start(&corner1, &corner2));
  EXPECT_EQ(corner1.x, 1.0f);
  EXPECT_EQ(corner1.z, 2.0f);
  EXPECT_EQ(corner2.x, 3.0f);
  EXPECT_EQ(corner2.z, 4.0f);

  request.Progress().BeginLevel(2, 3);
  request.Progress().BeginCells(9);
  EXPECT_EQ(request.Progress().CountCell(), 1);
  EXPECT_EQ(request.Progress().CountCell(), 2);
  EXPECT_EQ(request.Progress().LevelIndex(), 2);
  EXPECT_EQ(request.Progress().LevelCount(), 3);
  EXPECT_EQ(request.Progress().CellsTotal(), 9);
  request.Finish();

  ASSERT_TRUE(request.Submit(Area({0.0f, 0.0f}, {1.0f, 1.0f})));
  ASSERT_TRUE(request.Start(&corner1, &corner2));
  EXPECT_EQ(request.Progress().CellsDone(), 0);
  EXPECT_EQ(request.Progress().CellsTotal(), 0);
  EXPECT_EQ(request.Progress().LevelIndex(), 0);
}

// Makes the request a running one that settles so.
void StartSettling(GenerationRequest& request, const SettleSettings& settle) {
  RequestSettings settings;
  settings.settle = settle;
  request.Submit(settings);
  MapPoint corner1, corner2;
  request.Start(&corner1, &corner2);
  // The worker hands each level's settle to the capture with the level.
  request.Capture().SetLevel({"", 0, "", settle, 0});
}

// The worker hands cells over while a second thread plays the render
// thread's Presents: the capture sees every cell once, with the row, column
// and folder of that cell, and only once the game has taken its pose.
TEST(GenerationRequestTest, TheCaptureSeesEachCellHandedOverExactlyOnce) {
  GenerationRequest request;
  // Without frames to prove poses by: the hand-over's order is the point.
  StartSettling(request, {1, 0, false, false});
  request.Capture().SetLevel({"map1", 0, "", {1, 0, false, false}, 0});
  std::atomic<bool> stop{false};
  // The camera thread's record: the pose the game has taken.
  std::atomic<std::uint32_t> taken{0};
  std::atomic<std::uint32_t> published{0};
  std::vector<std::string> seen;
  bool capturedBeforeTaken = false;
  std::thread render([&] {
    double now = 0.0;
    while (!stop.load()) {
      // The game takes the newest pose some Presents late.
      if (static_cast<int>(now) % 3 == 0) taken.store(published.load());
      const std::uint32_t takenAtEntry = taken.load();
      const PresentStep step = request.Capture().TakePresent(now, takenAtEntry, nullptr);
      now += 1.0;
      if (step != PresentStep::kCapture) continue;
      capturedBeforeTaken = capturedBeforeTaken || takenAtEntry < published.load();
      seen.push_back(request.Capture().OutputFolder() + ":" + std::to_string(request.Capture().Row()) + "," +
                     std::to_string(request.Capture().Column()));
      request.Capture().CaptureFinished();
    }
  });
  std::vector<std::string> expected;
  std::uint32_t pose = 0;
  for (int row = 0; row < 20; ++row) {
    for (int column = 0; column < 20; ++column) {
      published.store(++pose);
      request.Capture().HandToCapture(row, column, pose, PoseProof{});
      while (request.Capture().CapturePending()) request.Capture().WaitForCapture(1000);
      expected.push_back("map1:" + std::to_string(row) + "," + std::to_string(column));
    }
  }
  stop.store(true);
  render.join();
  EXPECT_EQ(seen, expected);
  EXPECT_FALSE(capturedBeforeTaken);
  EXPECT_EQ(request.Capture().LastCapture().status, CaptureStatus::kWritten);
}

// Cancel while cells are pending: the worker takes back a cell the render
// thread has not claimed, or the render thread ends it without a tile; never
// both, never neither.
TEST(GenerationRequestTest, ACancelledCellEndsExactlyOnce) {
  for (int attempt = 0; attempt < 200; ++attempt) {
    GenerationRequest request;
    StartSettling(request, {1, 0, false});
    request.Capture().HandToCapture(0, 0, 1, PoseProof{});
    std::atomic<bool> stop{false};
    std::atomic<int> endedByRender{0};
    std::thread render([&] {
      double now = 0.0;
      while (!stop.load()) {
        const PresentStep step = request.Capture().TakePresent(now, 0, nullptr);
        now += 1.0;
        if (step == PresentStep::kWait) continue;
        EXPECT_EQ(step, PresentStep::kCancelled);
        CaptureOutcome outcome;
        outcome.status = CaptureStatus::kCancelled;
        request.Capture().CaptureFinished(outcome);
        endedByRender.fetch_add(1);
      }
    });
    request.Cancel();
    const bool withdrawn = request.Capture().WithdrawCapture();
    while (request.Capture().CapturePending()) request.Capture().WaitForCapture(1000);
    stop.store(true);
    render.join();
    EXPECT_EQ((withdrawn ? 1 : 0) + endedByRender.load(), 1) << "attempt " << attempt;
  }
}

// The level is asked on every Present while a cell is pending: a change ends
// the cell without a tile, even once the pose has settled.
TEST(GenerationRequestTest, ALevelChangeEndsThePendingCell) {
  GenerationRequest request;
  StartSettling(request, {2, 0, false});
  EXPECT_EQ(request.Capture().TakePresent(0.0, 0, [](const CellHandOver&) { return false; }), PresentStep::kWait)
      << "nothing pending: the level is not asked";
  request.Capture().HandToCapture(0, 0, 1, PoseProof{});
  static bool levelSame = true;
  const auto level = [](const CellHandOver&) { return levelSame; };
  EXPECT_EQ(request.Capture().TakePresent(1.0, 1, level), PresentStep::kWait);  // F
  EXPECT_EQ(request.Capture().TakePresent(2.0, 1, level), PresentStep::kWait);
  levelSame = false;
  EXPECT_EQ(request.Capture().TakePresent(3.0, 1, level), PresentStep::kLevelChanged);
  EXPECT_FALSE(request.Capture().WithdrawCapture()) << "claimed by the render thread";
  EXPECT_EQ(request.Capture().TakePresent(4.0, 1, level), PresentStep::kWait) << "claimed: nothing more to decide";
}

// The render thread samples every frame while a request runs, not only a
// pending pose's, with the rows the armed pose is proven by: the frames
// before a pose is taken are what its view is told apart from. The outcome
// carries whether the pose was proven and the lag the fence measured.
TEST(GenerationRequestTest, FramesAreSampledWhileTheRequestRunsAndTheProofReachesTheWorker) {
  GenerationRequest request;
  EXPECT_FALSE(request.Capture().WantsSamples()) << "idle";
  StartSettling(request, {1, 0, false});
  EXPECT_TRUE(request.Capture().WantsSamples());
  // Each Present: the request's step, then the frame (the ground from
  // `left`) sampled and back at once.
  const auto present = [&](double began, std::uint32_t taken, std::int64_t left) {
    const PresentStep step = request.Capture().TakePresent(began, taken, nullptr);
    const std::uint64_t number = request.Capture().Presents();
    const FrameLines lines = sampled_ground::Frame(left, 0, 400, request.Capture().RowsToSample(300));
    request.Capture().FrameArrived(number, &lines);
    return step;
  };
  EXPECT_EQ(present(0.0, 0, 5000), PresentStep::kWait) << "no pose yet: the view before it";
  PoseProof anchor;
  anchor.kind = PoseKind::kAnchor;
  request.Capture().HandToCapture(0, 0, 1, anchor);
  EXPECT_EQ(present(10.0, 1, 5000), PresentStep::kWait);  // F, still the old view
  EXPECT_EQ(present(20.0, 1, 1000), PresentStep::kWait);  // the anchor's view
  EXPECT_EQ(present(30.0, 1, 1000), PresentStep::kWait);
  EXPECT_EQ(present(40.0, 1, 1000), PresentStep::kWait);
  EXPECT_EQ(present(50.0, 1, 1000), PresentStep::kShown) << "stood for three frames";
  CaptureOutcome shown;
  shown.status = CaptureStatus::kShown;
  request.Capture().CaptureFinished(shown);

  PoseProof cell;
  cell.dx = 120;
  request.Capture().HandToCapture(0, 0, 2, cell);
  EXPECT_EQ(present(60.0, 2, 1000), PresentStep::kWait);  // F = 7, still the anchor's view
  EXPECT_EQ(present(70.0, 2, 1000), PresentStep::kWait);
  EXPECT_EQ(present(80.0, 2, 1120), PresentStep::kWait);  // C = 9
  EXPECT_EQ(present(90.0, 2, 1120), PresentStep::kCapture);
  request.Capture().CaptureFinished();
  EXPECT_TRUE(request.Capture().LastCapture().proven);
  EXPECT_EQ(request.Capture().LastCapture().lag, 2u);
  EXPECT_EQ(request.Capture().LastCapture().largestLag, 2u);
  EXPECT_EQ(request.Capture().LastCapture().frames, 4u) << "from the publication at Present 6";

  request.Finish();
  EXPECT_FALSE(request.Capture().WantsSamples());
}

// A frame that finds no room in the capture (the ring full, the disk
// behind) is not the tile and leaves the fence as it was: the tile is the
// first frame with room once the cell has settled, F stays the first Present
// that saw the pose taken, and the lag is measured from it. The worker is
// told, from F on, while the tile waits for room.
TEST(GenerationRequestTest, AFrameWithNoRoomLeavesTheFenceAsItWas) {
  struct Case {
    const char* what;
    std::vector<std::uint64_t> noRoom;  // Presents (from the cell's publication) with no room for a tile
    std::uint64_t tile;                 // the Present copied
  };
  // The cell is handed over after the anchor's last Present (0) and taken
  // before Present 1 (F); Present 3 shows the new view (C); one settle
  // frame: the tile is Present 4 when there is room.
  const Case cases[] = {
      {"room throughout", {}, 4},
      {"no room for the settled frame alone", {4}, 5},
      {"no room from F to past the settled frame", {1, 2, 3, 4, 5, 6}, 7},
      {"no room at F and C only", {1, 3}, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    GenerationRequest request;
    StartSettling(request, {1, 0, false});
    const auto present = [&](double began, std::uint32_t taken, std::int64_t left, bool room) {
      const PresentStep step = request.Capture().TakePresent(began, taken, nullptr, room);
      const std::uint64_t number = request.Capture().Presents();
      const FrameLines lines = sampled_ground::Frame(left, 0, 400, request.Capture().RowsToSample(300));
      request.Capture().FrameArrived(number, &lines);
      return step;
    };
    ASSERT_EQ(present(0.0, 0, 5000, true), PresentStep::kWait);
    PoseProof anchor;
    anchor.kind = PoseKind::kAnchor;
    request.Capture().HandToCapture(0, 0, 1, anchor);
    double now = 10.0;
    PresentStep anchored = PresentStep::kWait;
    for (int look = 0; look < 10 && anchored == PresentStep::kWait; ++look, now += 10.0) {
      anchored = present(now, 1, 1000, true);
    }
    ASSERT_EQ(anchored, PresentStep::kShown);
    CaptureOutcome shown;
    shown.status = CaptureStatus::kShown;
    request.Capture().CaptureFinished(shown);

    PoseProof cell;
    cell.dx = 120;
    request.Capture().HandToCapture(0, 0, 2, cell);
    std::uint64_t copied = 0;
    for (std::uint64_t number = 1; number <= 12 && copied == 0; ++number, now += 10.0) {
      const bool room = std::find(c.noRoom.begin(), c.noRoom.end(), number) == c.noRoom.end();
      const PresentStep step = present(now, 2, number < 3 ? 1000 : 1120, room);
      if (step == PresentStep::kCapture) {
        copied = number;
        request.Capture().CaptureFinished();
      } else {
        EXPECT_EQ(step, PresentStep::kWait) << "Present " << number;
        EXPECT_EQ(request.Capture().WaitingForRoom(), !room) << "Present " << number;
      }
    }
    EXPECT_EQ(copied, c.tile);
    EXPECT_FALSE(request.Capture().WaitingForRoom());
    EXPECT_TRUE(request.Capture().LastCapture().proven);
    EXPECT_EQ(request.Capture().LastCapture().lag, 2u) << "C - F, F at Present 1";
    EXPECT_EQ(request.Capture().LastCapture().frames, c.tile) << "from the publication";
  }
}

}  // namespace
