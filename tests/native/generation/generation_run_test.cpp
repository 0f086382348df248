#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "app/application.h"
#include "base/platform.h"
#include "camera/camera_manager.h"
#include "capture_files/capture_files.h"
#include "game/game_build.h"
#include "generation/capture_pace.h"
#include "generation/generation_request.h"
#include "generation/generation_run.h"
#include "generation/level_check.h"
#include "support/fake_game.h"
#include "support/log_capture.h"
#include "support/sampled_ground.h"
#include "support/scoped_platform.h"
#include "support/temp_folder.h"
#include "support/whole_tile.h"

namespace {

// A request of the area between two corners, the rest as it comes.
RequestSettings Area(MapPoint corner1, MapPoint corner2) {
  RequestSettings settings;
  settings.corner1 = corner1;
  settings.corner2 = corner2;
  return settings;
}

using game::Address;
namespace fs = std::filesystem;

struct Capture {
  int row, column;
  float x, z;
  std::string folder;
  // Game values as the frame is drawn.
  float factor, floatA, floatB, orthoSize;
  int cellsDone, cellsTotal;
};

// A run in a fresh current folder, against the fake game: the level
// "Levels/Sample/Sample" on a 600-pixel-high screen.
class GenerationRunTest : public ::testing::Test {
 public:
  void SetUp() override {
    s_self = this;
    m_level = m_game.LoadLevel("Levels/Sample/Sample", "SampleShort");
    m_view = m_game.AddView(800, 600);
    m_camera = m_view.camera;
    m_viewSettings = m_view.viewSettings;
    // Values from before the run, which the run does not keep.
    m_game.Set<float>(m_level.factor + game::offset::Factor, 7.0f);
    m_game.Set<float>(m_level.sceneObject + game::offset::SceneObjectFloatA, 5.0f);
    m_game.Set<float>(m_level.sceneObject + game::offset::SceneObjectFloatB, 6.0f);
    m_game.Set<float>(m_viewSettings + game::offset::ViewSettingsOrthoSize, 500.0f);

    {
      LogCapture quiet;
      m_cameraManager = std::make_unique<CameraManager>();
    }
    // A request the worker is running, as the main loop hands it to each level.
    MapPoint corner1, corner2;
    m_request.Submit(Area({0.0f, 0.0f}, {0.0f, 0.0f}));
    m_request.Start(&corner1, &corner2);
    m_cameraManager->GetCamera().transform[3][1] = 321.0f;
    fs::create_directory("Vantorel");
    g_platform.sleepMilliseconds = &SleepAndCapture;
    g_platform.waitSignal = &PresentWhileWaiting;
  }
  void TearDown() override { s_self = nullptr; }

  // The render thread's part, played while the worker waits for the
  // capture: Presents 16 ms apart, each at its start seeing the pose the
  // game has taken (m_taken), until the fence gives the cell's frame.
  static bool PresentWhileWaiting(void* signal, std::uint32_t milliseconds) {
    GenerationRunTest& self = *s_self;
    self.m_waits.push_back(milliseconds);
    GenerationRequest& request = *self.m_serving;
    // The run waits for the writes of the tiles copied: the writer ends them.
    if (!request.Capture().CapturePending()) self.DeliverWrites(0);
    for (int present = 0; present < 100000 && request.Capture().CapturePending(); ++present) {
      if (self.m_presentHook) self.m_presentHook(present);
      self.m_now += 16.0;
      const std::uint32_t taken = present < self.m_takenAfter ? 0 : self.m_taken;
      const bool room = self.RoomForATile();
      const PresentStep step = request.Capture().TakePresent(self.m_now, taken, &LevelUnchanged, room);
      if (self.m_sampleFrames && request.Capture().WantsSamples()) {
        self.ShowFrame(request, present >= self.m_takenAfter);
      }
      // With no room the cell waits as long as the writes do: the worker's
      // wait is waited out (or ended by a raise) as the game presents on.
      if (!room && present >= 20) {
        ++self.m_noRoomWaits;
        return self.m_platform.Saved().waitSignal(signal, milliseconds);
      }
      if (step == PresentStep::kWait) continue;
      if (step != PresentStep::kCapture) {
        CaptureOutcome ended;
        ended.status = step == PresentStep::kLevelChanged ? CaptureStatus::kLevelChanged
                       : step == PresentStep::kCancelled  ? CaptureStatus::kCancelled
                       : step == PresentStep::kShown      ? CaptureStatus::kShown
                                                          : CaptureStatus::kNotProven;
        request.Capture().CaptureFinished(ended);
        if (step == PresentStep::kShown || step == PresentStep::kNotProven) ++self.m_posesWithoutTile;
        return true;
      }
      self.m_captures.push_back(self.Observe());
      const int index = static_cast<int>(self.m_captures.size());
      if (index == self.m_cancelAtCapture) request.Cancel();
      const auto scripted = self.m_outcomes.find(index);
      if (self.m_writeLag >= 0 && scripted == self.m_outcomes.end()) {
        // Copied: the write ends later, on the writer's thread.
        CaptureOutcome copied;
        copied.status = CaptureStatus::kCopied;
        const auto result = self.m_writeResults.find(index);
        self.m_unwritten.push_back(
            {request.Capture().Row(), request.Capture().Column(),
             result != self.m_writeResults.end() && result->second != 0
                 ? Result::Failure(CodeKind::kHresult, result->second, "writing the tile", "as scripted")
                 : Result{}});
        request.Capture().CaptureFinished(copied);
        self.DeliverWrites(static_cast<std::size_t>(self.m_writeLag));
        continue;
      }
      request.Capture().CaptureFinished(scripted != self.m_outcomes.end() ? scripted->second : CaptureOutcome{});
      const auto resize = self.m_resizeAtCapture.find(index);
      if (resize != self.m_resizeAtCapture.end()) self.SetBackBuffer(resize->second.first, resize->second.second);
      const auto after = self.m_afterCapture.find(index);
      if (after != self.m_afterCapture.end()) after->second();
    }
    return true;
  }

  // Whether a copied tile finds room in the capture: not once m_noRoomAfter
  // tiles are copied (the disk behind), until the panel says the run waits
  // for the disk (m_waitingShown), or at the latest after a few of the
  // worker's waits (the line was never said).
  bool RoomForATile() {
    if (m_noRoomAfter == 0 || static_cast<int>(m_captures.size()) < m_noRoomAfter) return true;
    const std::string waiting = m_serving->Progress().WaitingText();
    if (m_waitingShown.empty()) m_waitingShown = waiting;
    return !m_waitingShown.empty() || m_noRoomWaits >= 4;
  }

  // The frame of this Present, sampled and read back at once: its rows
  // show the ground where the game has taken the camera, at the zoom it
  // has taken (a made-up ground, whole pixels apart as the camera moves by
  // whole pixels), and when the cell's frames are not alike a few pixels
  // flicker (well within what a proof allows).
  void ShowFrame(GenerationRequest& request, bool poseTaken) {
    const CameraState& camera = m_cameraManager->GetCamera();
    if (poseTaken) {
      const float ortho = m_game.Get<float>(m_viewSettings + game::offset::ViewSettingsOrthoSize);
      const float perUnit = 600.0f / ortho;
      const float right =
          camera.transform[3][0] * camera.transform[0][0] + camera.transform[3][2] * camera.transform[0][2];
      const float up =
          camera.transform[3][0] * camera.transform[1][0] + camera.transform[3][2] * camera.transform[1][2];
      m_left = static_cast<std::int64_t>(std::nearbyint(right * perUnit)) - 400;
      m_top = static_cast<std::int64_t>(std::nearbyint(-up * perUnit)) - 300;
      m_zoom = ortho;
    }
    const std::vector<std::uint32_t> rows = request.Capture().RowsToSample(600);
    // Another zoom is another ground.
    FrameLines lines =
        sampled_ground::Frame(m_left + static_cast<std::int64_t>(m_zoom * 1000.0f), m_top, 800, rows, 0, m_uniform);
    const std::uint64_t present = request.Capture().Presents();
    if (m_framesAlike && !m_framesAlike(m_captures.size()) && present % 2 == 0) {
      for (int pixel = 0; pixel < 400; ++pixel) lines.pixels[pixel * 4] += 5;
    }
    request.Capture().FrameArrived(present, &lines);
  }

  // The fixture's request ended and started again, settling so.
  void SettleAs(const SettleSettings& settle) {
    RequestSettings settings;
    settings.settle = settle;
    MapPoint corner1, corner2;
    m_request.Finish();
    m_request.Submit(settings);
    m_request.Start(&corner1, &corner2);
    m_run.BeginRequest(0);
  }

  // The fixture's request ended and started again, with no capture seen.
  void StartAgain() {
    MapPoint corner1, corner2;
    m_request.Finish();
    m_request.Submit(Area({0.0f, 0.0f}, {0.0f, 0.0f}));
    m_request.Start(&corner1, &corner2);
    m_run.BeginRequest(0);
    m_captures.clear();
  }

  // Ends the oldest writes until at most `keep` are left, noting run.txt's
  // state as each ends.
  void DeliverWrites(std::size_t keep) {
    while (m_unwritten.size() > keep) {
      const WriteResult write = m_unwritten.front();
      m_unwritten.erase(m_unwritten.begin());
      const std::string run = TempFolder::ReadFile("Vantorel/Sample/map1/run.txt");
      m_stateAtWrite.push_back(run.find("state=running") != std::string::npos ? "running" : run);
      m_serving->Writes().WriteFinished(write.row, write.column, write.result);
    }
  }

  // The worker's other waits: for a back buffer that fits, the player puts
  // it back after a while.
  static void SleepAndCapture(std::uint32_t milliseconds) {
    GenerationRunTest& self = *s_self;
    self.m_sleeps.push_back(milliseconds);
    // The game presents meanwhile (the run counts frames before its first
    // cell).
    self.m_now += 16.0;
    self.m_serving->Capture().TakePresent(self.m_now, self.m_taken, &LevelUnchanged);
    if (self.m_sampleFrames && self.m_serving->Capture().WantsSamples()) self.ShowFrame(*self.m_serving, true);
    if (milliseconds == 250 && ++self.m_sizePolls == 3) self.SetBackBuffer(800, 600);
  }

  Capture Observe() {
    const CameraState& camera = m_cameraManager->GetCamera();
    const GenerationRequest& request = *m_serving;
    return {request.Capture().Row(),
            request.Capture().Column(),
            camera.transform[3][0],
            camera.transform[3][2],
            request.Capture().OutputFolder(),
            m_game.Get<float>(m_level.factor + game::offset::Factor),
            m_game.Get<float>(m_level.sceneObject + game::offset::SceneObjectFloatA),
            m_game.Get<float>(m_level.sceneObject + game::offset::SceneObjectFloatB),
            m_game.Get<float>(m_viewSettings + game::offset::ViewSettingsOrthoSize),
            request.Progress().CellsDone(),
            request.Progress().CellsTotal()};
  }

  void ExpectPlayValues() {
    EXPECT_EQ(m_game.Get<float>(m_level.factor + game::offset::Factor), 1.0f);
    EXPECT_EQ(m_game.Get<float>(m_level.sceneObject + game::offset::SceneObjectFloatA), -1.0f);
    EXPECT_EQ(m_game.Get<float>(m_level.sceneObject + game::offset::SceneObjectFloatB), -1.0f);
  }

  // One level of the fixture's request over the given corners.
  void Run(float corner1X, float corner1Y, float corner2X, float corner2Y) {
    m_result =
        GenerationRun(m_request, m_run, m_cameraManager.get(), {corner1X, corner1Y}, {corner2X, corner2Y}, m_cellSize);
  }
  bool Stopped() const { return m_result.outcome == LevelOutcome::kStopped; }

  static std::vector<std::string> Entries(const fs::path& folder) {
    std::vector<std::string> names;
    if (!fs::exists(folder)) return names;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) names.push_back(entry.path().string());
    std::sort(names.begin(), names.end());
    return names;
  }

  static GenerationRunTest* s_self;
  TempFolder m_folder;
  FakeGame m_game;
  FakeGame::Level m_level{};
  FakeGame::View m_view{};
  Address m_camera = 0, m_viewSettings = 0;
  std::unique_ptr<CameraManager> m_cameraManager;
  GenerationRequest m_request;
  RequestRun m_run;
  LevelResult m_result;
  // The request the capture serves.
  GenerationRequest* m_serving = &m_request;
  float m_cellSize = 40.0f;
  std::vector<std::uint32_t> m_sleeps;
  std::vector<std::uint32_t> m_waits;
  std::vector<Capture> m_captures;
  // The render thread's clock and the pose the game has taken (all of them).
  double m_now = 0.0;
  std::uint32_t m_taken = 0xFFFFFFFFu;
  // Called before each Present played, with its index within the wait.
  std::function<void(int)> m_presentHook;
  // Whether frames are sampled, and whether the frames of the cell with
  // this index are alike (unset: all are).
  bool m_sampleFrames = true;
  bool m_uniform = false;  // ground with nothing to tell two places apart
  std::function<bool(std::size_t)> m_framesAlike;
  // Presents of each wait before the game has taken the pose.
  int m_takenAfter = 0;
  // Where the frames show the camera: the ground pixel at the frame's
  // top-left, and the zoom.
  std::int64_t m_left = 0;
  std::int64_t m_top = 0;
  float m_zoom = 0.0f;
  int m_posesWithoutTile = 0;  // approaches and anchors ended
  // Done right after the n-th capture (from 1).
  std::map<int, std::function<void()>> m_afterCapture;
  int m_cancelAtCapture = 0;  // the panel's Cancel, pressed during this capture
  // How the capture of the n-th cell (from 1) ends, when not written.
  std::map<int, CaptureOutcome> m_outcomes;
  // The back buffer's size after the n-th capture.
  std::map<int, std::pair<std::uint32_t, std::uint32_t>> m_resizeAtCapture;
  int m_sizePolls = 0;
  // Off (-1), or captures end with the copy issued and their writes end
  // this many cells later (or when the run waits for them).
  int m_writeLag = -1;
  std::map<int, std::uint32_t> m_writeResults;  // the n-th capture's write result, when not 0
  std::vector<WriteResult> m_unwritten;
  int m_noRoomAfter = 0;       // 0: always room
  int m_noRoomWaits = 0;       // the worker's waits waited out with no room
  std::string m_waitingShown;  // the panel's waiting line that brought the room back
  std::vector<std::string> m_stateAtWrite;

  void SetBackBuffer(std::uint32_t width, std::uint32_t height) { m_game.SetScreen(m_view, width, height); }
  ScopedPlatform m_platform;
};
GenerationRunTest* GenerationRunTest::s_self = nullptr;

TEST_F(GenerationRunTest, WalksEveryCellAndWritesInfoFile) {
  LogCapture log;
  Run(0.0f, 0.0f, 96.0f, 0.0f);

  EXPECT_EQ(TempFolder::ReadFile("Vantorel/Sample/map1/info.txt"),
            "600\r\n2\r\n40\r\n28 -20|68 -20|\r\n28 20|68 20|\r\n");
  EXPECT_EQ(m_request.Capture().OutputFolder(), ".\\Vantorel\\Sample\\map1");

  const struct {
    int row, column;
    float x, z;
  } expected[] = {{0, 0, 28, -20}, {0, 1, 68, -20}, {1, 1, 68, 20}, {1, 0, 28, 20}};  // each row back the other way
  ASSERT_EQ(m_captures.size(), 4u);
  for (std::size_t i = 0; i < 4; ++i) {
    const Capture& capture = m_captures[i];
    EXPECT_EQ(capture.row, expected[i].row);
    EXPECT_EQ(capture.column, expected[i].column);
    EXPECT_EQ(capture.x, expected[i].x);
    EXPECT_EQ(capture.z, expected[i].z);
    EXPECT_EQ(capture.folder, ".\\Vantorel\\Sample\\map1");
    EXPECT_EQ(capture.factor, 0.01f);
    EXPECT_EQ(capture.floatA, 0.0f);
    EXPECT_EQ(capture.floatB, 0.0f);
    EXPECT_EQ(capture.orthoSize, 40.0f);
    EXPECT_EQ(capture.cellsDone, static_cast<int>(i));
    EXPECT_EQ(capture.cellsTotal, 4);
  }
  EXPECT_EQ(m_request.Progress().CellsDone(), 4);
  // The height of the camera is not the run's.
  EXPECT_EQ(m_cameraManager->GetCamera().transform[3][1], 321.0f);
  // No timer: one wait on the hand-over for each pose, the four cells', a
  // look and an anchor before the first and an approach's half way down to
  // the second row.
  EXPECT_TRUE(m_sleeps.empty());
  EXPECT_EQ(m_waits.size(), 7u);
  EXPECT_EQ(m_posesWithoutTile, 3);

  ExpectPlayValues();
  EXPECT_EQ(m_game.Get<float>(m_viewSettings + game::offset::ViewSettingsOrthoSize), 40.0f);
  // Operation 13 of the level scene is asked before each of the four writes.
  EXPECT_EQ(m_game.VirtualCallCount(m_level.levelScene, game::offset::LevelSceneSceneOperation), 4);

  // The progress line comes once a second of the machine's time, so a slow
  // run (under ThreadSanitizer) has some: they are not what is checked here.
  std::vector<std::string> lines;
  for (const std::string& line : log.Lines()) {
    const bool progress = line.rfind("Level 1 of ", 0) == 0 && line.find(" left") != std::string::npos;
    if (!progress) lines.push_back(line);
  }
  ASSERT_EQ(lines.size(), 15u) << log.Text();
  EXPECT_EQ(lines.front(), "Begin generating");
  EXPECT_EQ(lines[1], "corner1 0.000000 : 0.000000");
  EXPECT_EQ(lines[10], "startCell 28.000000 : -20.000000");
  EXPECT_EQ(lines[11], "Settle: 3 frames, 1000 ms, until still off");
  // 1000 ms from the first Present (16 ms apart) that saw the pose: 63 more.
  EXPECT_EQ(lines[12], "Level 1: frames per cell median 64, worst 64 over 4 cells (settle 3 frames, 1000 ms)");
  EXPECT_EQ(lines[13], "Render lag: 0 frames, measured on 4 of 4 cells (0 not proven)");
  EXPECT_EQ(lines.back(), "Done");
}

TEST_F(GenerationRunTest, CancelStopsAfterTheCellBeingCaptured) {
  m_cancelAtCapture = 2;
  LogCapture log;
  Run(0.0f, 0.0f, 96.0f, 0.0f);
  EXPECT_EQ(m_captures.size(), 2u);
  // info.txt is whole from the start: it declares as many rows as it holds.
  EXPECT_EQ(TempFolder::ReadFile("Vantorel/Sample/map1/info.txt"),
            "600\r\n2\r\n40\r\n28 -20|68 -20|\r\n28 20|68 20|\r\n");
  EXPECT_NE(TempFolder::ReadFile("Vantorel/Sample/map1/run.txt").find("\r\nstate=cancelled\r\n"), std::string::npos);
  EXPECT_EQ(log.Lines().back(), "Cancelled");
  EXPECT_EQ(log.Colours().back(), kLogColourInfo);
  ExpectPlayValues();
}

TEST_F(GenerationRunTest, TakesTheFirstFreeMapNumber) {
  fs::create_directories("Vantorel/Sample/map1");
  fs::create_directories("Vantorel/Sample/map2");
  std::ofstream("Vantorel/Sample/map2/info.txt") << "kept";
  LogCapture log;
  Run(0.0f, 0.0f, 96.0f, 0.0f);
  EXPECT_EQ(m_request.Capture().OutputFolder(), ".\\Vantorel\\Sample\\map3");
  EXPECT_EQ(TempFolder::ReadFile("Vantorel/Sample/map3/info.txt"),
            "600\r\n2\r\n40\r\n28 -20|68 -20|\r\n28 20|68 20|\r\n");
  EXPECT_EQ(TempFolder::ReadFile("Vantorel/Sample/map2/info.txt"), "kept");
  EXPECT_FALSE(fs::exists("Vantorel/Sample/map1/info.txt"));
}

// The folder a resume hands over is taken when it still holds nothing but
// leftovers (which go); one that holds anything else is left alone and the
// level takes the first free number. Either way the hand-over is used once.
TEST_F(GenerationRunTest, AFolderToReuseIsTakenOnlyWhenItHoldsNothingButLeftovers) {
  const struct {
    const char* what;
    const char* file;  // in map1; empty: none
    const char* expected;
    bool kept;
  } cases[] = {
      {"a run.txt cut short", "run.txt.partial", ".\\Vantorel\\Sample\\map1", false},
      {"a tile", "grid_0_0.tga", ".\\Vantorel\\Sample\\map2", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all("Vantorel/Sample");
    fs::create_directories("Vantorel/Sample/map1");
    std::ofstream(fs::path("Vantorel/Sample/map1") / c.file) << "left";
    m_run.folderToReuse = ".\\Vantorel\\Sample\\map1";
    LogCapture log;
    Run(0.0f, 0.0f, 96.0f, 0.0f);
    EXPECT_EQ(m_request.Capture().OutputFolder(), c.expected);
    EXPECT_EQ(fs::exists(fs::path("Vantorel/Sample/map1") / c.file), c.kept);
    EXPECT_EQ(m_run.TakeFolderToReuse(), "");
  }
  // A folder of another level is never taken.
  fs::remove_all("Vantorel");
  fs::create_directories("Vantorel/Other/map1");
  m_run.folderToReuse = ".\\Vantorel\\Other\\map1";
  LogCapture log;
  Run(0.0f, 0.0f, 96.0f, 0.0f);
  EXPECT_EQ(m_request.Capture().OutputFolder(), ".\\Vantorel\\Sample\\map1");
}

TEST_F(GenerationRunTest, MissingRootFolderEndsTheRunBeforeAnyCell) {
  fs::remove("Vantorel");
  m_request.Capture().SetLevel({"previous", 0, "", {}, 0});
  LogCapture log;
  Run(0.0f, 0.0f, 96.0f, 0.0f);

  EXPECT_TRUE(
      log.Contains("Failed to create path \".\\Vantorel\\Sample\", error code 0x3: part of the path does not exist"));
  EXPECT_EQ(log.Colours().back(), kLogColourError);
  EXPECT_FALSE(log.Contains("Done"));
  EXPECT_TRUE(Entries(".").empty());
  EXPECT_TRUE(m_captures.empty());
  EXPECT_TRUE(m_sleeps.empty());
  EXPECT_TRUE(m_waits.empty());
  EXPECT_EQ(m_request.Capture().OutputFolder(), "previous");
  ExpectPlayValues();
  EXPECT_EQ(m_game.Get<float>(m_viewSettings + game::offset::ViewSettingsOrthoSize), 40.0f);
}

TEST_F(GenerationRunTest, NoCellsGiveAThreeLineInfoFile) {
  LogCapture log;
  Run(0.0f, 0.0f, 10.0f, 500.0f);
  EXPECT_EQ(TempFolder::ReadFile("Vantorel/Sample/map1/info.txt"), "600\r\n0\r\n40\r\n");
  EXPECT_TRUE(m_captures.empty());
  EXPECT_TRUE(m_sleeps.empty());
  EXPECT_TRUE(m_waits.empty());
  EXPECT_EQ(log.Lines().back(), "Done");
  ExpectPlayValues();
}

TEST_F(GenerationRunTest, UnusableCellSizeIsRefusedBeforeAnyFolder) {
  const float cellSizes[] = {0.0f, -0.0f, std::numeric_limits<float>::quiet_NaN(),
                             std::numeric_limits<float>::infinity()};
  for (float cellSize : cellSizes) {
    SCOPED_TRACE(cellSize);
    m_cellSize = cellSize;
    m_game.Set<float>(m_level.factor + game::offset::Factor, 7.0f);
    LogCapture log;
    Run(0.0f, 0.0f, 96.0f, 0.0f);
    EXPECT_EQ(log.Colours().back(), kLogColourError);
    EXPECT_EQ(std::count(log.Colours().begin(), log.Colours().end(), kLogColourError), 1);
    EXPECT_FALSE(log.Contains("Done"));
    EXPECT_TRUE(Entries("Vantorel").empty());
    ExpectPlayValues();
  }
  EXPECT_TRUE(m_captures.empty());
}

TEST_F(GenerationRunTest, NegativeCellSizeMakesAFolderWithoutCells) {
  m_cellSize = -40.0f;
  LogCapture log;
  Run(0.0f, 0.0f, 96.0f, 0.0f);
  EXPECT_EQ(TempFolder::ReadFile("Vantorel/Sample/map1/info.txt"), "600\r\n-2\r\n-40\r\n");
  EXPECT_TRUE(m_captures.empty());
  ExpectPlayValues();
}

TEST_F(GenerationRunTest, NoLevelLoadedEndsLikeAFolderFailure) {
  m_game.Set<Address>(m_level.levelContext + game::offset::LevelContextLevel, 0);
  LogCapture log;
  Run(0.0f, 0.0f, 96.0f, 0.0f);
  EXPECT_TRUE(log.Contains("No level loaded: nothing generated"));
  EXPECT_TRUE(Entries("Vantorel").empty());
  EXPECT_TRUE(m_captures.empty());
  ExpectPlayValues();
}

TEST_F(GenerationRunTest, InfoFileThatCannotBeOpenedEndsTheLevel) {
  // The map folder is made with a folder where info.txt should go.
  g_platform.createDirectory = [](const char* path) {
    const Result result = s_self->m_platform.Saved().createDirectory(path);
    if (result.Ok() && std::string(path).find("map") != std::string::npos) {
      std::string native = path;
      std::replace(native.begin(), native.end(), '\\', '/');
      fs::create_directory(native + "/info.txt");
    }
    return result;
  };
  LogCapture log;
  Run(0.0f, 0.0f, 96.0f, 0.0f);
  EXPECT_TRUE(log.Contains("Stopped: access is denied (error 0x5) writing \".\\Vantorel\\Sample\\map1\\info.txt\""))
      << log.Text();
  EXPECT_TRUE(Stopped());
  EXPECT_FALSE(log.Contains("Done"));
  EXPECT_TRUE(m_captures.empty());
  EXPECT_TRUE(m_sleeps.empty());
  EXPECT_TRUE(m_waits.empty());
  ExpectPlayValues();
}

TEST_F(GenerationRunTest, FolderNameComesFromTheLevelStrings) {
  struct Case {
    const char* path;
    const char* shortName;
    const char* folder;
  };
  const Case cases[] = {
      {"Levels/MP_001/MP_001", "ignored", "MP_001"},           {"NoSlashes", "Second", "Second"},
      {"Levels/Bad:Name?", "x", "Bad_Name_~915c5f8ae8bfac8e"}, {"Levels/", "x", "unnamed~cbf29ce484222325"},
      {"Levels/..", "x", "unnamed~07da1a07b4a03f2d"},          {"", nullptr, "unnamed~cbf29ce484222325"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    FakeGame::Level level = m_game.LoadLevel(c.path, c.shortName);
    m_game.SetVirtualResult(m_camera, game::offset::CameraViewSettingsOperation, m_viewSettings);
    (void)level;
    LogCapture log;
    Run(0.0f, 0.0f, 10.0f, 0.0f);
    EXPECT_EQ(m_request.Capture().OutputFolder(), std::string(".\\Vantorel\\") + c.folder + "\\map1");
    EXPECT_TRUE(fs::is_regular_file(fs::path("Vantorel") / c.folder / "map1" / "info.txt"));
    fs::remove_all(fs::path("Vantorel") / c.folder);
  }
}

// Three levels of one request through the main loop: each its own folder,
// the cell size halving, the count doubling.
TEST_F(GenerationRunTest, EachLevelOfARequestGetsItsOwnFolder) {
  Application app;
  app.m_cameraManager = m_cameraManager.get();
  app.m_steps.generateLevel = [](Application& a, MapPoint corner1, MapPoint corner2, float cellSize) {
    return GenerationRun(a.GetRequest(), a.GetRun(), a.GetCameraManager(), corner1, corner2, cellSize);
  };
  *app.GetCellSize() = 500.0f;
  *app.GetLevelCount() = 3;
  m_serving = &app.GetRequest();
  LogCapture log;
  app.RequestGeneration({-500.0f, -500.0f}, {500.0f, 500.0f});
  app.Tick();
  const char* headers[] = {"600\r\n2\r\n500\r\n", "600\r\n4\r\n250\r\n", "600\r\n8\r\n125\r\n"};
  for (int k = 1; k <= 3; ++k) {
    const std::string info = TempFolder::ReadFile("Vantorel/Sample/map" + std::to_string(k) + "/info.txt");
    EXPECT_EQ(info.substr(0, std::strlen(headers[k - 1])), headers[k - 1]);
  }
  EXPECT_EQ(m_captures.size(), 4u + 16u + 64u);
  EXPECT_EQ(*app.GetCellSize(), 500.0f);
  EXPECT_EQ(app.GetRequest().State(), RequestState::kIdle);
  // Each level set the view to its cell size; once the request is over the
  // view the user had is back.
  ASSERT_EQ(m_captures.size(), 84u);
  EXPECT_EQ(m_captures[0].orthoSize, 500.0f);
  EXPECT_EQ(m_captures[4].orthoSize, 250.0f);
  EXPECT_EQ(m_captures[20].orthoSize, 125.0f);
  EXPECT_EQ(m_game.Get<float>(m_viewSettings + game::offset::ViewSettingsOrthoSize), 500.0f);
}

// However a request ends (done, cancelled, stopped before anything was made
// because no level is loaded), the view's size is the user's again.
TEST_F(GenerationRunTest, TheViewComesBackHoweverTheRequestEnds) {
  const char* const ends[] = {"done", "cancelled", "no level"};
  for (const char* end : ends) {
    SCOPED_TRACE(end);
    Application app;
    app.m_cameraManager = m_cameraManager.get();
    app.m_steps.generateLevel = [](Application& a, MapPoint corner1, MapPoint corner2, float cellSize) {
      return GenerationRun(a.GetRequest(), a.GetRun(), a.GetCameraManager(), corner1, corner2, cellSize);
    };
    *app.GetCellSize() = 40.0f;
    m_serving = &app.GetRequest();
    m_captures.clear();
    m_cancelAtCapture = std::string(end) == "cancelled" ? 2 : 0;
    if (std::string(end) == "no level") m_game.Set<Address>(m_level.levelContext + game::offset::LevelContextLevel, 0);
    m_game.Set<float>(m_viewSettings + game::offset::ViewSettingsOrthoSize, 777.0f);
    LogCapture log;
    app.RequestGeneration({0.0f, 0.0f}, {96.0f, 96.0f});
    app.Tick();
    EXPECT_EQ(app.GetRequest().State(), RequestState::kIdle);
    EXPECT_EQ(m_game.Get<float>(m_viewSettings + game::offset::ViewSettingsOrthoSize), 777.0f);
    if (std::string(end) == "no level") {
      EXPECT_TRUE(log.Contains("No level loaded: nothing generated"));
      EXPECT_EQ(app.GetRequest().Progress().StopCause(), "No level loaded: nothing generated");
    } else {
      ASSERT_FALSE(m_captures.empty());
      EXPECT_EQ(m_captures[0].orthoSize, 40.0f);
    }
  }
}

// A real second thread in the render thread's place: while the flag is set,
// what it reads never changes.
TEST_F(GenerationRunTest, CellDataStaysPutWhileACaptureIsPending) {
  g_platform.sleepMilliseconds = [](std::uint32_t) { std::this_thread::sleep_for(std::chrono::microseconds(200)); };
  g_platform.waitSignal = m_platform.Saved().waitSignal;
  std::atomic<bool> stop{false};
  std::vector<Capture> seen;
  bool changed = false;
  std::thread render([&] {
    while (!stop.load()) {
      if (!m_request.Capture().CapturePending()) {
        // The game presents on: the run counts frames before its first cell.
        m_request.Capture().TakePresent(0.0, 0, nullptr);
        std::this_thread::yield();
        continue;
      }
      const Capture first = Observe();
      for (int look = 0; look < 5; ++look) {
        std::this_thread::sleep_for(std::chrono::microseconds(300));
        const Capture again = Observe();
        changed = changed || again.row != first.row || again.column != first.column || again.x != first.x ||
                  again.z != first.z || again.folder != first.folder;
      }
      seen.push_back(first);
      m_request.Capture().CaptureFinished();
    }
  });
  LogCapture log;
  Run(0.0f, 0.0f, 100.0f, 100.0f);
  stop.store(true);
  render.join();

  EXPECT_FALSE(changed);
  // The cells' own poses, among the anchors each one needs here (no frame
  // proves anything), row after row, each the other way.
  const float centres[] = {10.0f, 50.0f, 90.0f};
  std::vector<Capture> cells;
  for (const Capture& pose : seen) {
    const bool atCentre = std::find(std::begin(centres), std::end(centres), pose.x) != std::end(centres) &&
                          std::find(std::begin(centres), std::end(centres), pose.z) != std::end(centres);
    if (atCentre) cells.push_back(pose);
  }
  ASSERT_EQ(cells.size(), 9u);
  for (std::size_t i = 0; i < cells.size(); ++i) {
    const int row = static_cast<int>(i / 3);
    const int column = row % 2 == 0 ? static_cast<int>(i % 3) : 2 - static_cast<int>(i % 3);
    EXPECT_EQ(cells[i].row, row);
    EXPECT_EQ(cells[i].column, column);
    EXPECT_EQ(cells[i].x, centres[column]);
    EXPECT_EQ(cells[i].z, centres[row]);
  }
  EXPECT_FALSE(m_request.Capture().CapturePending());
  ExpectPlayValues();
}

// The back buffer changes size mid-level: no tile is taken at another size,
// the waiting line comes once per wait, and the walk goes on by itself.
TEST_F(GenerationRunTest, WaitsForABackBufferThatFitsTheTiles) {
  struct Case {
    const char* what;
    std::uint32_t width, height;
  };
  const Case cases[] = {{"taller", 800, 768}, {"narrower than high", 480, 600}, {"shorter", 640, 480}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    m_captures.clear();
    m_sizePolls = 0;
    SetBackBuffer(800, 600);
    // After the second capture the window changes; the third cell's capture
    // sees the new size and writes nothing.
    m_resizeAtCapture = {{2, {c.width, c.height}}};
    CaptureOutcome wrong;
    wrong.status = CaptureStatus::kWrongSize;
    m_outcomes = {{3, wrong}};
    LogCapture log;
    Run(0.0f, 0.0f, 96.0f, 0.0f);
    const std::string waiting = "Waiting for a back buffer 600 x 600 or wider (now " + std::to_string(c.width) + " x " +
                                std::to_string(c.height) + ")";
    const std::vector<std::string> lines = log.Lines();
    EXPECT_EQ(std::count(lines.begin(), lines.end(), waiting), 1) << log.Text();
    // The third cell is captured again once the size is back: five captures
    // for four cells, each cell written once.
    ASSERT_EQ(m_captures.size(), 5u);
    EXPECT_EQ(m_captures[2].row, m_captures[3].row);
    EXPECT_EQ(m_captures[2].column, m_captures[3].column);
    EXPECT_EQ(m_captures[3].orthoSize, 40.0f);
    EXPECT_EQ(log.Lines().back(), "Done");
    EXPECT_TRUE(m_request.Progress().WaitingText().empty());
    fs::remove_all("Vantorel/Sample");
  }
}

TEST_F(GenerationRunTest, CancelWorksWhileWaitingForTheBackBuffer) {
  SetBackBuffer(400, 600);
  g_platform.sleepMilliseconds = [](std::uint32_t) { s_self->m_request.Cancel(); };
  LogCapture log;
  Run(0.0f, 0.0f, 96.0f, 0.0f);
  EXPECT_TRUE(log.Contains("Waiting for a back buffer 600 x 600 or wider (now 400 x 600)"));
  EXPECT_EQ(log.Lines().back(), "Cancelled");
  EXPECT_TRUE(m_captures.empty());
  ExpectPlayValues();
}

// How a failed save ends: a failure no later cell escapes stops the level at
// once with one line; any other leaves that tile missing and goes on.
TEST_F(GenerationRunTest, FatalFailuresStopAndIsolatedOnesAreListed) {
  struct Case {
    std::uint32_t result;
    bool stops;
    const char* line;
  };
  const Case cases[] = {
      {0x80070070u, true, "Stopped: the disk is full (error 0x70) writing \".\\Vantorel\\Sample\\map1\\grid_0_1.tga\""},
      {0x80070027u, true, "Stopped: the disk is full (error 0x27) writing \".\\Vantorel\\Sample\\map1\\grid_0_1.tga\""},
      {0x80070003u, true,
       "Stopped: the folder is gone (error 0x3) writing \".\\Vantorel\\Sample\\map1\\grid_0_1.tga\""},
      {0x80070005u, true, "Stopped: access is denied (error 0x5) writing \".\\Vantorel\\Sample\\map1\\grid_0_1.tga\""},
      {0x80070057u, false, "3 of 4 tiles written; missing: grid_0_1"},
      {0x80004005u, false, "3 of 4 tiles written; missing: grid_0_1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    StartAgain();
    CaptureOutcome failed;
    failed.status = CaptureStatus::kFailed;
    failed.result = Result::Failure(CodeKind::kHresult, c.result, "copying the tile", "as scripted");
    m_outcomes = {{2, failed}};
    LogCapture log;
    Run(0.0f, 0.0f, 96.0f, 0.0f);
    EXPECT_EQ(log.Lines().back(), c.line);
    EXPECT_EQ(log.Colours().back(), kLogColourError);
    EXPECT_EQ(std::count(log.Colours().begin(), log.Colours().end(), kLogColourError), 1);
    EXPECT_FALSE(log.Contains("Done"));
    EXPECT_EQ(m_captures.size(), c.stops ? 2u : 4u);
    EXPECT_EQ(Stopped(), c.stops);
    const std::string run = TempFolder::ReadFile("Vantorel/Sample/map1/run.txt");
    EXPECT_NE(run.find(c.stops ? "state=stopped" : "state=done"), std::string::npos) << run;
    ExpectPlayValues();
    fs::remove_all("Vantorel/Sample");
  }
}

// Tiles whose copy is issued are written later: the run moves on at once,
// says how the level ended only once every write has ended, stops before the
// next cell when a write fails for good, and lists an isolated failure.
TEST_F(GenerationRunTest, WritesThatEndAfterTheCopyDecideHowTheLevelEnds) {
  struct Case {
    std::uint32_t result;  // the second tile's write
    std::size_t captures;
    const char* line;
    const char* state;
  };
  const Case cases[] = {
      {0u, 4, "Done", "state=done"},
      {0x80070070u, 3, "Stopped: the disk is full (error 0x70) writing \".\\Vantorel\\Sample\\map1\\grid_0_1.tga\"",
       "state=stopped"},
      {0x80004005u, 4, "3 of 4 tiles written; missing: grid_0_1", "state=done"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    StartAgain();
    m_stateAtWrite.clear();
    m_writeLag = 1;
    m_writeResults = {{2, c.result}};
    LogCapture log;
    Run(0.0f, 0.0f, 96.0f, 0.0f);
    EXPECT_EQ(log.Lines().back(), c.line);
    EXPECT_EQ(m_captures.size(), c.captures);
    EXPECT_TRUE(m_unwritten.empty()) << "the level ended before every write had";
    EXPECT_EQ(m_stateAtWrite, std::vector<std::string>(c.captures, "running"));
    const std::string run = TempFolder::ReadFile("Vantorel/Sample/map1/run.txt");
    EXPECT_NE(run.find(c.state), std::string::npos) << run;
    fs::remove_all("Vantorel/Sample");
  }
}

// The disk falls behind: with three tiles still being written no copy
// finds room. The cell waits; after five seconds the log (once) and the
// panel say so, and the tile is taken as soon as there is room; Cancel ends
// the wait at once. The five seconds are the product's own wait, waited
// out.
TEST_F(GenerationRunTest, ATileWithNoRoomWaitsForTheDiskAndSaysSo) {
  const std::string line = "Waiting for the disk: 3 tiles still being written";
  const struct {
    bool cancel;  // the panel's Cancel while the tile waits for room
    std::size_t captures;
    const char* last;
    std::string shown;
  } cases[] = {
      {false, 4, "Done", line},
      {true, 3, "Cancelled", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.last);
    StartAgain();
    m_writeLag = 3;
    m_noRoomAfter = 3;
    m_noRoomWaits = 0;
    m_waitingShown.clear();
    m_presentHook = [this, &c](int) {
      if (c.cancel && m_request.Capture().WaitingForRoom()) m_request.Cancel();
    };
    LogCapture log;
    Run(0.0f, 0.0f, 96.0f, 0.0f);
    EXPECT_EQ(log.Lines().back(), c.last);
    EXPECT_EQ(m_captures.size(), c.captures);
    EXPECT_EQ(m_waitingShown, c.shown);
    const std::vector<std::string> lines = log.Lines();
    EXPECT_EQ(std::count(lines.begin(), lines.end(), line), c.cancel ? 0 : 1) << log.Text();
    EXPECT_TRUE(m_request.Progress().WaitingText().empty()) << "the wait is over";
    EXPECT_TRUE(m_unwritten.empty());
    fs::remove_all("Vantorel/Sample");
  }
}

TEST_F(GenerationRunTest, RunFileHoldsTheExactPlan) {
  m_run.requestId = 0x0123456789abcdefull;
  m_request.Progress().BeginLevel(1, 3);
  LogCapture log;
  Run(0.0f, 0.0f, 96.0f, 0.1f);
  EXPECT_EQ(TempFolder::ReadFile("Vantorel/Sample/map1/run.txt"),
            "request=0123456789abcdef\r\nlevel=1\r\nlevels=3\r\ncorner1_x=0\r\ncorner1_z=0\r\ncorner2_x=96\r\n"
            "corner2_z=0.100000001\r\ncell_size=40\r\ncells=2\r\nfirst_cell_x=28\r\nfirst_cell_z=-19.9500008\r\n"
            "width=800\r\nheight=600\r\nstate=done\r\nsettle_frames=3\r\nsettle_ms=1000\r\nuntil_still=0\r\nlevel_name="
            "Sample\r\n");
}

// The level the run began in is part of every cell's fence: a change or an
// unload before the last tile stops the run at once, with no tile taken
// from a frame after it.
TEST_F(GenerationRunTest, ALevelChangeOrUnloadStopsTheRun) {
  struct Case {
    const char* what;
    std::function<void()> change;
    const char* line;
  };
  const Case cases[] = {
      {"another level object and name", [this] { m_game.LoadLevel("Levels/Next/Next", "Next"); },
       "Stopped: the level changed (Sample -> Next)"},
      {"the same name in a new level object", [this] { m_game.LoadLevel("Levels/Sample/Sample", "SampleShort"); },
       "Stopped: the level was reloaded (Sample)"},
      {"unloaded", [this] { m_game.Set<Address>(m_level.levelContext + game::offset::LevelContextLevel, 0); },
       "Stopped: the level was unloaded"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    m_level = m_game.LoadLevel("Levels/Sample/Sample", "SampleShort");
    StartAgain();
    m_afterCapture = {{2, c.change}};
    LogCapture log;
    Run(0.0f, 0.0f, 96.0f, 0.0f);
    EXPECT_EQ(log.Lines().back(), c.line);
    EXPECT_EQ(log.Colours().back(), kLogColourError);
    EXPECT_FALSE(log.Contains("Done"));
    EXPECT_EQ(m_captures.size(), 2u);
    EXPECT_TRUE(Stopped());
    EXPECT_NE(TempFolder::ReadFile("Vantorel/Sample/map1/run.txt").find("state=stopped"), std::string::npos);
    fs::remove_all("Vantorel/Sample");
  }
}

// A pose the game has not taken is never captured, however long the wait;
// Cancel ends the wait.
TEST_F(GenerationRunTest, NoTileBeforeTheGameTookThePose) {
  m_taken = 0;
  int presents = 0;
  m_presentHook = [&presents, this](int) {
    if (++presents == 500) m_request.Cancel();
  };
  LogCapture log;
  Run(0.0f, 0.0f, 96.0f, 0.0f);
  EXPECT_TRUE(m_captures.empty());
  EXPECT_EQ(log.Lines().back(), "Cancelled");
  EXPECT_NE(TempFolder::ReadFile("Vantorel/Sample/map1/run.txt").find("state=cancelled"), std::string::npos);
}

// The request's settle values reach run.txt, the log and the fence.
TEST_F(GenerationRunTest, TheRequestSettlesAsItWasSubmitted) {
  SettleAs({5, 200, true});
  LogCapture log;
  Run(0.0f, 0.0f, 96.0f, 0.0f);
  EXPECT_TRUE(log.Contains("Settle: 5 frames, 200 ms, until still on"));
  // Proven at F, still from there: F + 5, 6 frames from the publication,
  // before the 200 ms (13 Presents) had passed.
  EXPECT_TRUE(log.Contains("Level 1: frames per cell median 6, worst 6 over 4 cells (settle 5 frames, 200 ms)"))
      << log.Text();
  EXPECT_TRUE(log.Contains("Level 1: 4 of 4 cells still before 200 ms")) << log.Text();
  const std::string run = TempFolder::ReadFile("Vantorel/Sample/map1/run.txt");
  EXPECT_NE(run.find("\r\nsettle_frames=5\r\nsettle_ms=200\r\nuntil_still=1\r\n"), std::string::npos) << run;
}

// Under "Until still" a cell whose frames are alike ends before "Settle ms";
// the level says how many did.
TEST_F(GenerationRunTest, StillCellsEndEarlyAndTheLevelSaysHowMany) {
  SettleAs({5, 200, true});
  m_framesAlike = [](std::size_t cell) { return cell != 3; };
  m_takenAfter = 1;
  LogCapture log;
  Run(0.0f, 0.0f, 96.0f, 0.0f);
  // Still cells: the game takes the pose at the second Present (F) and shows
  // it at once; F + 5, the frames after F alike: 7 frames from the
  // publication, against 15 for the 200 ms from F.
  EXPECT_TRUE(log.Contains("Level 1: frames per cell median 7, worst 15 over 4 cells (settle 5 frames, 200 ms)"))
      << log.Text();
  EXPECT_TRUE(log.Contains("Level 1: 3 of 4 cells still before 200 ms")) << log.Text();
  EXPECT_TRUE(log.Contains("Render lag: 0 frames, measured on 4 of 4 cells (0 not proven)")) << log.Text();
  EXPECT_EQ(m_captures.size(), 4u);
}

// A level cut short and resumed: leftovers of an unfinished tile go, only
// the missing cells are captured, and info.txt is that of a capture in one go.
TEST_F(GenerationRunTest, ResumeCapturesOnlyTheMissingTilesWithThePlanOfTheRunFile) {
  m_cellSize = 40.0f;
  Run(-10.0f, 3.0f, 110.0f, 50.0f);
  const std::string whole = TempFolder::ReadFile("Vantorel/Sample/map1/info.txt");
  const std::vector<Capture> inOneGo = m_captures;
  ASSERT_EQ(inOneGo.size(), 9u);

  // As a crash leaves it: tiles of the first four cells, one half written,
  // no info.txt yet, run.txt still running.
  std::string text = TempFolder::ReadFile("Vantorel/Sample/map1/run.txt");
  RunRecord record;
  std::string error;
  ASSERT_TRUE(ParseRunFile(text, &record, &error)) << error;
  record.state = RunState::kRunning;
  std::ofstream("Vantorel/Sample/map1/run.txt", std::ios::binary) << RunFileText(record);
  fs::remove("Vantorel/Sample/map1/info.txt");
  for (const char* name : {"grid_0_0.tga", "grid_0_2.tga", "grid_1_0.tga"}) {
    WriteWholeTile(fs::path("Vantorel/Sample/map1") / name, 600);
  }
  // What a power cut leaves when a rename reached the disk before the data.
  std::ofstream("Vantorel/Sample/map1/grid_0_1.tga");
  std::ofstream("Vantorel/Sample/map1/grid_1_1.tga.partial") << "half";
  m_captures.clear();
  m_cellSize = 7.0f;  // the panel's value now is not the run's
  record.settleFrames = 5;
  record.settleMs = 200;
  LogCapture log;
  m_result = ResumeRun(m_request, m_run, m_cameraManager.get(), ".\\Vantorel\\Sample\\map1", record);
  EXPECT_TRUE(log.Contains("Settle: 5 frames, 200 ms, until still off")) << "as run.txt says, not as submitted";

  // Row after row, each the other way: grid_0_1, then grid_1_2 and
  // grid_1_1, then the last row.
  const std::size_t again[] = {1, 3, 4, 6, 7, 8};
  ASSERT_EQ(m_captures.size(), 6u);
  for (std::size_t i = 0; i < m_captures.size(); ++i) {
    const Capture& resumed = m_captures[i];
    const Capture& original = inOneGo[again[i]];
    EXPECT_EQ(resumed.row, original.row);
    EXPECT_EQ(resumed.column, original.column);
    EXPECT_EQ(resumed.x, original.x);
    EXPECT_EQ(resumed.z, original.z);
    EXPECT_EQ(resumed.orthoSize, 40.0f);
  }
  EXPECT_FALSE(fs::exists("Vantorel/Sample/map1/grid_1_1.tga.partial"));
  EXPECT_EQ(fs::file_size("Vantorel/Sample/map1/grid_0_0.tga"), 18u + 600u * 600u * 4u) << "nothing written again";
  EXPECT_TRUE(log.Contains("1 tiles cut short or of another size are captured again"));
  EXPECT_EQ(TempFolder::ReadFile("Vantorel/Sample/map1/info.txt"), whole);
  EXPECT_NE(TempFolder::ReadFile("Vantorel/Sample/map1/run.txt").find("state=done"), std::string::npos);
  EXPECT_EQ(log.Lines().back(), "Done");
  EXPECT_EQ(m_request.Progress().CellsDone(), 9);
}

// Tiles written without proof are named in run.txt; Resume takes them again
// (a cancelled Resume keeps naming those it did not reach) until each is
// proven and the level ends with a plain "Done".
TEST_F(GenerationRunTest, TilesNotProvenAreNamedAndTakenAgainOnResume) {
  m_uniform = true;
  LogCapture log;
  Run(0.0f, 0.0f, 96.0f, 0.0f);
  ASSERT_EQ(m_captures.size(), 4u);
  EXPECT_EQ(log.Lines().back(),
            "Done: 4 of 4 tiles written, 4 not proven (the view could not be told from the last): grid_0_0, "
            "grid_0_1, grid_1_1, grid_1_0");
  const auto runFile = [] { return TempFolder::ReadFile("Vantorel/Sample/map1/run.txt"); };
  EXPECT_NE(runFile().find("\r\nstate=done\r\n"), std::string::npos) << runFile();
  EXPECT_NE(runFile().find("\r\nunproven=grid_0_0,grid_0_1,grid_1_1,grid_1_0\r\n"), std::string::npos) << runFile();

  // The ground can be told apart now; Resume is cancelled on its second tile.
  m_uniform = false;
  const auto resume = [this, &runFile] {
    RunRecord record;
    std::string error;
    EXPECT_TRUE(ParseRunFile(runFile(), &record, &error)) << error;
    // The tiles as the writer left them (the fixture's capture writes none).
    for (const char* name : {"grid_0_0.tga", "grid_0_1.tga", "grid_1_0.tga", "grid_1_1.tga"}) {
      WriteWholeTile(fs::path("Vantorel/Sample/map1") / name, 600);
    }
    m_captures.clear();
    m_result = ResumeRun(m_request, m_run, m_cameraManager.get(), ".\\Vantorel\\Sample\\map1", record);
  };
  m_cancelAtCapture = 2;
  resume();
  EXPECT_EQ(m_captures.size(), 2u);
  EXPECT_NE(runFile().find("\r\nstate=cancelled\r\n"), std::string::npos) << runFile();
  EXPECT_NE(runFile().find("\r\nunproven=grid_1_1,grid_1_0\r\n"), std::string::npos) << runFile();

  m_cancelAtCapture = 0;
  SettleAs({3, 1000, false});
  resume();
  ASSERT_EQ(m_captures.size(), 2u);
  EXPECT_EQ(m_captures[0].row, 1);
  EXPECT_EQ(m_captures[0].column, 1);
  EXPECT_EQ(m_captures[1].column, 0);
  EXPECT_EQ(runFile().find("unproven"), std::string::npos) << runFile();
  EXPECT_EQ(log.Lines().back(), "Done");
}

// Resume believes run.txt only when the folder agrees with it; otherwise it
// says why in one line and captures nothing.
TEST_F(GenerationRunTest, ResumeRefusesARunFileTheFolderDoesNotAgreeWith) {
  Run(-10.0f, 3.0f, 110.0f, 50.0f);
  RunRecord good;
  std::string error;
  ASSERT_TRUE(ParseRunFile(TempFolder::ReadFile("Vantorel/Sample/map1/run.txt"), &good, &error)) << error;
  struct Case {
    const char* what;
    RunRecord record;
    const char* extraTile;
    const char* reason;
  };
  Case cases[] = {
      {"cell size edited", good, nullptr, "run.txt says cell_size 41, info.txt 40"},
      {"height edited", good, nullptr, "run.txt says height 768, info.txt a tile side of 600"},
      {"first cell one cell off", good, nullptr, "run.txt puts row 0 column 0 at 50 -13.5, info.txt at 10 -13.5"},
      {"a tile beyond the grid", good, "grid_3_0.tga", "the folder holds grid_3_0.tga, outside the 3 cells per side"},
  };
  cases[0].record.cellSize = 41.0f;
  cases[1].record.height = 768;
  cases[1].record.width = 1024;
  cases[2].record.firstCell.x += 40.0f;
  for (Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.extraTile != nullptr) WriteWholeTile(fs::path("Vantorel/Sample/map1") / c.extraTile, 600);
    m_captures.clear();
    LogCapture log;
    m_result = ResumeRun(m_request, m_run, m_cameraManager.get(), ".\\Vantorel\\Sample\\map1", c.record);
    EXPECT_TRUE(m_captures.empty());
    EXPECT_NE(log.Text().find(std::string("\".\\Vantorel\\Sample\\map1\" cannot be resumed: ") + c.reason),
              std::string::npos)
        << log.Text();
    if (c.extraTile != nullptr) fs::remove(fs::path("Vantorel/Sample/map1") / c.extraTile);
  }
}

// A map folder whose listing fails would look empty, and every tile in it
// would be captured again from the first cell. Whichever listing fails (the
// check before the resume, or the resume's own just after it), the level
// stops with the system's cause, captures nothing and leaves the tiles.
int g_folderListings = 0;
int g_failFromListing = 0;

TEST_F(GenerationRunTest, ResumeStopsWithTheCauseWhenTheMapFolderCannotBeListed) {
  Run(-10.0f, 3.0f, 110.0f, 50.0f);
  RunRecord record;
  std::string error;
  ASSERT_TRUE(ParseRunFile(TempFolder::ReadFile("Vantorel/Sample/map1/run.txt"), &record, &error)) << error;
  // A tile already there, which the stopped resume leaves alone.
  WriteWholeTile(fs::path("Vantorel/Sample/map1") / "grid_0_0.tga", 600);
  for (const int failFrom : {1, 2}) {
    SCOPED_TRACE(failFrom);
    g_folderListings = 0;
    g_failFromListing = failFrom;
    g_platform.listFolder = [](const char* path, std::vector<std::string>* names) {
      if (std::string(path) == ".\\Vantorel\\Sample\\map1" && ++g_folderListings >= g_failFromListing) {
        names->clear();
        return SystemFailure(kErrorAccessDenied, "listing the folder", path);
      }
      return s_self->m_platform.Saved().listFolder(path, names);
    };
    m_captures.clear();
    LogCapture log;
    m_result = ResumeRun(m_request, m_run, m_cameraManager.get(), ".\\Vantorel\\Sample\\map1", record);
    EXPECT_TRUE(Stopped());
    EXPECT_TRUE(m_captures.empty());
    EXPECT_GE(g_folderListings, failFrom) << "the failing listing was reached";
    EXPECT_NE(
        m_result.stopLine.find("LastError 0x5: listing the folder \".\\Vantorel\\Sample\\map1\": access is denied"),
        std::string::npos)
        << m_result.stopLine;
    EXPECT_TRUE(log.Contains(m_result.stopLine)) << log.Text();
    EXPECT_TRUE(fs::exists("Vantorel/Sample/map1/grid_0_0.tga"));
    ExpectPlayValues();
  }
}

// A folder knows its level: Resume in another level (one whose name differs
// only in case too) refuses it; a run.txt from before the name was kept is
// the loaded level's, and gains the name.
TEST_F(GenerationRunTest, ResumeRefusesAFolderOfAnotherLevel) {
  Run(-10.0f, 3.0f, 110.0f, 50.0f);
  RunRecord record;
  std::string error;
  ASSERT_TRUE(ParseRunFile(TempFolder::ReadFile("Vantorel/Sample/map1/run.txt"), &record, &error)) << error;
  EXPECT_EQ(record.levelName, "Sample");
  fs::remove("Vantorel/Sample/map1/grid_1_1.tga");
  for (const char* other : {"sample", "Other"}) {
    SCOPED_TRACE(other);
    RunRecord foreign = record;
    foreign.levelName = other;
    m_captures.clear();
    LogCapture log;
    m_result = ResumeRun(m_request, m_run, m_cameraManager.get(), ".\\Vantorel\\Sample\\map1", foreign);
    EXPECT_TRUE(m_captures.empty());
    EXPECT_TRUE(log.Contains(std::string("\".\\Vantorel\\Sample\\map1\" was captured in ") + other + ", not in Sample"))
        << log.Text();
  }
  RunRecord old = record;
  old.levelName.clear();
  m_captures.clear();
  LogCapture log;
  m_result = ResumeRun(m_request, m_run, m_cameraManager.get(), ".\\Vantorel\\Sample\\map1", old);
  EXPECT_FALSE(m_captures.empty()) << "resumed";
  EXPECT_EQ(log.Lines().back(), "Done");
  EXPECT_NE(TempFolder::ReadFile("Vantorel/Sample/map1/run.txt").find("\r\nlevel_name=Sample\r\n"), std::string::npos);
}

TEST_F(GenerationRunTest, AFileInTheWayOfTheLevelFolderIsNamed) {
  std::ofstream("Vantorel/Sample") << "not a folder";
  LogCapture log;
  Run(0.0f, 0.0f, 96.0f, 0.0f);
  EXPECT_TRUE(log.Contains(
      "Failed to create path \".\\Vantorel\\Sample\", error code 0xB7: a file of that name is in the way"));
  EXPECT_TRUE(m_captures.empty());
  EXPECT_EQ(TempFolder::ReadFile("Vantorel/Sample"), "not a folder");
}

}  // namespace
