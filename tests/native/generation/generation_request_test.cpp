#include "generation/generation_request.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <thread>
#include <vector>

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
  StartSettling(request, {1, 0, false});
  request.Capture().SetLevel({"map1", 0, "", {1, 0, false}, 0});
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
      request.Capture().HandToCapture(row, column, pose);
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
    request.Capture().HandToCapture(0, 0, 1);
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
  request.Capture().HandToCapture(0, 0, 1);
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
// pending cell's: the frames before the pose is taken are what the cell's
// view is told apart from. The outcome carries the lag the fence measured.
TEST(GenerationRequestTest, FramesAreSampledWhileTheRequestRunsAndTheLagReachesTheWorker) {
  GenerationRequest request;
  EXPECT_FALSE(request.Capture().WantsSamples()) << "idle";
  StartSettling(request, {1, 0, false});
  EXPECT_TRUE(request.Capture().WantsSamples());
  const auto frame = [](std::uint8_t value) {
    FrameLines lines;
    lines.format = 87;  // B8G8R8A8
    lines.width = 100;
    lines.height = 1;
    lines.pixels.assign(400, value);
    return lines;
  };
  // Each Present: the request's step, then the frame sampled and back at once.
  const auto present = [&](double began, std::uint32_t taken, std::uint8_t shows) {
    const PresentStep step = request.Capture().TakePresent(began, taken, nullptr);
    const std::uint64_t number = request.Capture().Presents();
    const FrameLines lines = frame(shows);
    request.Capture().FrameSampled(number);
    request.Capture().FrameArrived(number, &lines);
    return step;
  };
  EXPECT_EQ(present(0.0, 0, 10), PresentStep::kWait) << "no cell yet: the view before it";
  request.Capture().HandToCapture(0, 0, 1);
  EXPECT_EQ(present(10.0, 1, 10), PresentStep::kWait);  // F = 2, still the old view
  EXPECT_EQ(present(20.0, 1, 10), PresentStep::kWait);
  EXPECT_EQ(present(30.0, 1, 90), PresentStep::kWait);  // C = 4
  EXPECT_EQ(present(40.0, 1, 90), PresentStep::kCapture);
  request.Capture().CaptureFinished();
  EXPECT_TRUE(request.Capture().LastCapture().changeSeen);
  EXPECT_EQ(request.Capture().LastCapture().lag, 2u);
  EXPECT_EQ(request.Capture().LastCapture().largestLag, 2u);
  EXPECT_EQ(request.Capture().LastCapture().frames, 4u) << "from the publication at Present 1";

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
    std::vector<std::uint64_t> noRoom;  // Presents with no room for a tile
    std::uint64_t tile;                 // the Present copied
  };
  // Present 1 shows the view before the cell; the pose is handed over and
  // taken before Present 2 (F); Present 4 shows the new view (C); one settle
  // frame: the tile is Present 5 when there is room.
  const Case cases[] = {
      {"room throughout", {}, 5},
      {"no room for the settled frame alone", {5}, 6},
      {"no room from F to past the settled frame", {2, 3, 4, 5, 6, 7}, 8},
      {"no room at F and C only", {2, 4}, 5},
  };
  const auto frame = [](std::uint8_t value) {
    FrameLines lines;
    lines.format = 87;  // B8G8R8A8
    lines.width = 100;
    lines.height = 1;
    lines.pixels.assign(400, value);
    return lines;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    GenerationRequest request;
    StartSettling(request, {1, 0, false});
    const auto present = [&](double began, std::uint32_t taken, std::uint8_t shows, bool room) {
      const PresentStep step = request.Capture().TakePresent(began, taken, nullptr, room);
      const std::uint64_t number = request.Capture().Presents();
      const FrameLines lines = frame(shows);
      request.Capture().FrameSampled(number);
      request.Capture().FrameArrived(number, &lines);
      return step;
    };
    ASSERT_EQ(present(0.0, 0, 10, true), PresentStep::kWait);
    request.Capture().HandToCapture(0, 0, 1);
    std::uint64_t copied = 0;
    for (std::uint64_t number = 2; number <= 12 && copied == 0; ++number) {
      const bool room = std::find(c.noRoom.begin(), c.noRoom.end(), number) == c.noRoom.end();
      const PresentStep step = present(number * 10.0, 1, number < 4 ? 10 : 90, room);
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
    EXPECT_TRUE(request.Capture().LastCapture().changeSeen);
    EXPECT_EQ(request.Capture().LastCapture().lag, 2u) << "C - F, F at Present 2";
    EXPECT_EQ(request.Capture().LastCapture().frames, c.tile - 1) << "from the publication at Present 1";
  }
}

}  // namespace
