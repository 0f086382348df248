/*
 * Tests the shared generation request. Its state moves from Idle to Requested, Running, Cancelling
 * and back to Idle only through Submit, Start, Cancel and Finish. Start hands out the submitted
 * corners and clears the progress of the run before it. Handing cells to a capture thread delivers
 * each cell once and in order.
 */
#include "tiles/generation_request.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace {

// What each operation does from each state: the request is one state machine
// shared by the panel, the worker and the capture.
TEST(GenerationRequestTest, OperationsMoveTheStateOnlyAlongItsPath) {
  enum Operation { kSubmit, kStart, kCancel, kFinish };
  struct Case {
    // Operations in this list are applied with their results ignored.
    std::vector<Operation> before;  // brings the request into the state under test
    Operation operation;
    bool accepted;  // Submit and Start report whether they took effect
    RequestState after;
  };
  // Cancel changes only a running request, and Finish returns a cancelling one to Idle, after
  // which Submit is accepted again.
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
    // Cancel and Finish return nothing, so apply reports false for them and only the state is
    // checked.
    const auto apply = [&](Operation operation) {
      switch (operation) {
        case kSubmit:
          return request.Submit({1.0f, 2.0f}, {3.0f, 4.0f});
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
      // The trace names operations by their enum values, 0 for Submit up to 3 for Finish.
      trace += " " + std::to_string(operation);
    }
    SCOPED_TRACE(trace + ", operation " + std::to_string(c.operation));
    EXPECT_EQ(apply(c.operation), c.accepted);
    // Both sides are compared as ints so a mismatch prints as numbers.
    EXPECT_EQ(static_cast<int>(request.State()), static_cast<int>(c.after));
  }
}

TEST(GenerationRequestTest, StartGivesTheSubmittedCornersAndResetsTheProgress) {
  GenerationRequest request;
  ASSERT_TRUE(request.Submit({1.0f, 2.0f}, {3.0f, 4.0f}));
  EXPECT_FALSE(request.Submit({5.0f, 6.0f}, {7.0f, 8.0f})) << "a pending request keeps its corners";
  MapPoint corner1{}, corner2{};
  ASSERT_TRUE(request.Start(&corner1, &corner2));
  EXPECT_EQ(corner1.x, 1.0f);
  EXPECT_EQ(corner1.y, 2.0f);
  EXPECT_EQ(corner2.x, 3.0f);
  EXPECT_EQ(corner2.y, 4.0f);

  request.BeginLevel(2, 3);
  request.BeginCells(9);
  // CountCell returns the count after adding the cell: first 1, then 2.
  EXPECT_EQ(request.CountCell(), 1);
  EXPECT_EQ(request.CountCell(), 2);
  EXPECT_EQ(request.LevelIndex(), 2);
  EXPECT_EQ(request.LevelCount(), 3);
  EXPECT_EQ(request.CellsTotal(), 9);
  request.Finish();

  ASSERT_TRUE(request.Submit({0.0f, 0.0f}, {1.0f, 1.0f}));
  ASSERT_TRUE(request.Start(&corner1, &corner2));
  // A new Start clears the cells, total and level left from the finished run.
  EXPECT_EQ(request.CellsDone(), 0);
  EXPECT_EQ(request.CellsTotal(), 0);
  EXPECT_EQ(request.LevelIndex(), 0);
}

// The worker hands cells over while a second thread plays the capture: the
// capture sees every cell once, with the row, column and folder of that cell.
TEST(GenerationRequestTest, TheCaptureSeesEachCellHandedOverExactlyOnce) {
  GenerationRequest request;
  request.SetOutputFolder("map1");
  std::atomic<bool> stop{false};
  std::vector<std::string> seen;
  std::thread capture([&] {
    while (!stop.load()) {
      if (!request.CapturePending()) {
        std::this_thread::yield();
        continue;
      }
      seen.push_back(request.OutputFolder() + ":" + std::to_string(request.Row()) + "," +
                     std::to_string(request.Column()));
      // The worker waits for the pending flag to clear, which this call does, before it hands over
      // the next cell.
      request.CaptureFinished();
    }
  });
  std::vector<std::string> expected;
  for (int row = 0; row < 20; ++row) {
    for (int column = 0; column < 20; ++column) {
      request.HandToCapture(row, column);
      while (request.CapturePending()) std::this_thread::yield();
      expected.push_back("map1:" + std::to_string(row) + "," + std::to_string(column));
    }
  }
  stop.store(true);
  capture.join();
  // seen is read only after join, so the two threads never touch it at once.
  EXPECT_EQ(seen, expected);
}

}  // namespace
