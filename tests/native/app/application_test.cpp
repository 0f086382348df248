#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/application.h"
#include "base/platform.h"
#include "capture_files/capture_files.h"
#include "generation/grid_plan.h"
#include "generation/level_name.h"
#include "support/fake_game.h"
#include "support/log_capture.h"
#include "support/scoped_platform.h"
#include "support/temp_folder.h"
#include "support/whole_tile.h"
#include "vantorel_version.h"

namespace {

// A keyboard whose F1 stays down for a number of polls, and a clock that only
// counts sleeps.
struct FakeSystem {
  int f1DownPolls = 0;
  int keyPolls = 0;
  std::vector<std::uint32_t> sleeps;
  std::vector<std::string> folders;
};
FakeSystem* g_system = nullptr;

bool FakeKeyDown(int key) {
  if (key != kFreeCameraKey) return false;
  ++g_system->keyPolls;
  if (g_system->f1DownPolls > 0) {
    --g_system->f1DownPolls;
    return true;
  }
  return false;
}

void FakeSleep(std::uint32_t milliseconds) { g_system->sleeps.push_back(milliseconds); }

Result FakeCreateDirectory(const char* path) {
  g_system->folders.push_back(path);
  return Result();
}

struct Recorder {
  int toggles = 0;
  int moves = 0;
  std::vector<float> cellSizes;
  std::vector<std::vector<float>> corners;
  // A request arriving during the given level, as the render thread could make it.
  int requestDuringLevel = -1;
};
Recorder* g_recorder = nullptr;

class ApplicationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_system = &m_system;
    g_recorder = &m_recorder;
    g_platform.keyDown = &FakeKeyDown;
    g_platform.sleepMilliseconds = &FakeSleep;
    g_platform.createDirectory = &FakeCreateDirectory;
    m_app.m_steps.toggleFreeCamera = [](Application&) { ++g_recorder->toggles; };
    m_app.m_steps.moveFreeCamera = [](Application&) { ++g_recorder->moves; };
    m_app.m_steps.generateLevel = [](Application& app, MapPoint corner1, MapPoint corner2, float cellSize) {
      const int level = static_cast<int>(g_recorder->cellSizes.size());
      g_recorder->cellSizes.push_back(cellSize);
      g_recorder->corners.push_back({corner1.x, corner1.z, corner2.x, corner2.z});
      if (level == g_recorder->requestDuringLevel) app.RequestGeneration({9.0f, 9.0f}, {10.0f, 10.0f});
      return LevelResult{};
    };
    *m_app.GetCellSize() = 500.0f;
    *m_app.GetLevelCount() = 1;
  }
  void TearDown() override {
    g_system = nullptr;
    g_recorder = nullptr;
  }

  FakeSystem m_system;
  Recorder m_recorder;
  FakeGame m_game;
  LogCapture m_log;
  Application m_app;
  ScopedPlatform m_platform;
};

TEST_F(ApplicationTest, F1HeldForManyPollsTogglesOnceAndWaitsForRelease) {
  m_system.f1DownPolls = 50;  // 49 polls of the wait loop see it down
  m_app.Tick();
  EXPECT_EQ(m_recorder.toggles, 1);
  // 49 short waits while held, then the pass's own 1 ms sleep.
  ASSERT_EQ(m_system.sleeps.size(), 50u);
  for (std::size_t i = 0; i + 1 < m_system.sleeps.size(); ++i) EXPECT_EQ(m_system.sleeps[i], kReleasePollMilliseconds);
  EXPECT_EQ(m_system.sleeps.back(), 1u);
  EXPECT_EQ(m_recorder.moves, 1);

  m_app.Tick();  // released: no second toggle
  EXPECT_EQ(m_recorder.toggles, 1);
}

TEST_F(ApplicationTest, PassWithoutF1OnlyMovesAndSleeps) {
  m_app.Tick();
  EXPECT_EQ(m_recorder.toggles, 0);
  EXPECT_EQ(m_recorder.moves, 1);
  EXPECT_EQ(m_system.sleeps, std::vector<std::uint32_t>{1});
  EXPECT_TRUE(m_recorder.cellSizes.empty());
}

TEST_F(ApplicationTest, LevelsHalveTheCellSizeAndRestoreIt) {
  struct Case {
    int levelCount;
    std::vector<float> cellSizes;
  };
  const Case cases[] = {
      {1, {500.0f}},
      {3, {500.0f, 250.0f, 125.0f}},
      {0, {}},
  };
  for (const Case& c : cases) {
    m_recorder.cellSizes.clear();
    *m_app.GetLevelCount() = c.levelCount;
    m_app.RequestGeneration({-80.0f, -30.0f}, {80.0f, 50.0f});
    m_app.Tick();
    EXPECT_EQ(m_recorder.cellSizes, c.cellSizes) << "level count " << c.levelCount;
    EXPECT_EQ(*m_app.GetCellSize(), 500.0f);
    EXPECT_EQ(m_app.GetRequest().State(), RequestState::kIdle);
  }
}

TEST_F(ApplicationTest, EveryLevelGetsTheCornersOfItsRequest) {
  *m_app.GetLevelCount() = 3;
  m_recorder.requestDuringLevel = 0;
  m_app.RequestGeneration({1.0f, 2.0f}, {3.0f, 4.0f});
  m_app.Tick();
  ASSERT_EQ(m_recorder.corners.size(), 3u);
  for (const auto& corners : m_recorder.corners) EXPECT_EQ(corners, (std::vector<float>{1.0f, 2.0f, 3.0f, 4.0f}));
  // The request made between levels was logged and ignored.
  m_app.Tick();
  EXPECT_EQ(m_recorder.corners.size(), 3u);
  int requestLines = 0;
  for (const auto& line : m_log.Lines()) requestLines += line == "Requested to start generating minimap";
  EXPECT_EQ(requestLines, 2);
}

TEST_F(ApplicationTest, CancelEndsTheRequestAfterTheRunningLevel) {
  *m_app.GetLevelCount() = 3;
  m_app.m_steps.generateLevel = [](Application& app, MapPoint, MapPoint, float cellSize) {
    g_recorder->cellSizes.push_back(cellSize);
    EXPECT_EQ(app.GetRequest().Progress().LevelCount(), 3);
    EXPECT_EQ(app.GetRequest().Progress().LevelIndex(), static_cast<int>(g_recorder->cellSizes.size()) - 1);
    if (g_recorder->cellSizes.size() == 2) app.GetRequest().Cancel();  // pressed during level 1
    return LevelResult{};
  };
  m_app.RequestGeneration({0.0f, 0.0f}, {900.0f, 0.0f});
  m_app.Tick();
  EXPECT_EQ(m_recorder.cellSizes, (std::vector<float>{500.0f, 250.0f}));
  EXPECT_EQ(*m_app.GetCellSize(), 500.0f);
  EXPECT_EQ(m_app.GetRequest().State(), RequestState::kIdle) << "a cancel must not carry over to the next request";

  m_recorder.cellSizes.clear();
  m_app.RequestGeneration({0.0f, 0.0f}, {900.0f, 0.0f});
  m_app.m_steps.generateLevel = [](Application&, MapPoint, MapPoint, float cellSize) {
    g_recorder->cellSizes.push_back(cellSize);
    return LevelResult{};
  };
  m_app.Tick();
  EXPECT_EQ(m_recorder.cellSizes, (std::vector<float>{500.0f, 250.0f, 125.0f}));
}

TEST_F(ApplicationTest, RequestWhileGeneratingIsLoggedAndChangesNoCorner) {
  m_app.RequestGeneration({1.0f, 2.0f}, {3.0f, 4.0f});
  m_app.RequestGeneration({5.0f, 6.0f}, {7.0f, 8.0f});
  EXPECT_EQ(m_log.Lines(), (std::vector<std::string>{"Requested to start generating minimap",
                                                     "Requested to start generating minimap"}));
  EXPECT_EQ(m_app.GetRequest().State(), RequestState::kRequested);
  m_app.Tick();
  ASSERT_EQ(m_recorder.corners.size(), 1u);
  EXPECT_EQ(m_recorder.corners[0], (std::vector<float>{1.0f, 2.0f, 3.0f, 4.0f}));
}

TEST_F(ApplicationTest, StartSetsTheStartValuesAndStartsTheComponentsOnce) {
  Application app;
  static int s_starts = 0;
  s_starts = 0;
  app.m_steps.startComponents = [](Application&) { ++s_starts; };
  app.Start(reinterpret_cast<void*>(0x1234));
  EXPECT_EQ(s_starts, 1);
  EXPECT_EQ(app.GetModule(), reinterpret_cast<void*>(0x1234));
  EXPECT_EQ(*app.GetCellSize(), 500.0f);
  EXPECT_EQ(*app.GetLevelCount(), 1);
  EXPECT_FALSE(*app.GetDisableFog());
  EXPECT_EQ(m_system.folders, std::vector<std::string>{".\\Vantorel"});
}

// Loaded before the game has its renderer: one line, quiet polls (no key
// read, nothing started), then the build check and the components.
struct StartRecorder {
  int readyPolls = 0;
  int pollsUntilReady = 0;
  int buildChecks = 0;
  bool buildIsOurs = true;
  int starts = 0;
  int keyPollsAtStart = -1;
  bool claimed = true;
};
StartRecorder* g_start = nullptr;

class ApplicationStartTest : public ApplicationTest {
 protected:
  void SetUp() override {
    ApplicationTest::SetUp();
    g_start = &m_start;
    g_platform.claimInstance = [] { return g_start->claimed; };
    m_starting.m_steps.gameReady = [] { return ++g_start->readyPolls > g_start->pollsUntilReady; };
    m_starting.m_steps.checkBuild = [] {
      ++g_start->buildChecks;
      return g_start->buildIsOurs;
    };
    m_starting.m_steps.startComponents = [](Application&) {
      ++g_start->starts;
      g_start->keyPollsAtStart = g_system->keyPolls;
    };
  }
  void TearDown() override {
    g_start = nullptr;
    ApplicationTest::TearDown();
  }

  StartRecorder m_start;
  Application m_starting;
};

TEST_F(ApplicationStartTest, WaitsQuietlyForTheRendererAndSaysSoOnce) {
  m_start.pollsUntilReady = 25;
  EXPECT_TRUE(m_starting.Start(nullptr));
  EXPECT_EQ(m_start.readyPolls, 26);
  const std::vector<std::string> lines = m_log.Lines();
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines[0], "Vantorel " VANTOREL_VERSION);
  EXPECT_EQ(lines[1], "Waiting for the game's renderer");
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "Waiting for the game's renderer"), 1);
  EXPECT_EQ(m_start.buildChecks, 1);
  EXPECT_EQ(m_start.starts, 1);
  EXPECT_EQ(m_start.keyPollsAtStart, 0);
  EXPECT_EQ(m_system.folders, std::vector<std::string>{".\\Vantorel"});
}

// A game that makes its renderer late is waited for quietly; a program that
// never makes one (not the game) hears once, after 30 s, that it may not be.
TEST_F(ApplicationStartTest, SaysOnceAfterThirtySecondsThatThisMayNotBeTheGame) {
  const char* const kNote =
      "Still waiting for the game's renderer after 30 s: this program may not be the game "
      "(Vantorel does nothing until a Direct3D 11 renderer of the game is there)";
  struct Case {
    int pollsUntilReady;
    int notes;
  };
  for (const Case c : {Case{25, 0}, Case{299, 0}, Case{300, 1}, Case{3000, 1}}) {
    const std::size_t before = m_log.Lines().size();
    m_start = StartRecorder{};
    m_start.pollsUntilReady = c.pollsUntilReady;
    Application starting;
    starting.m_steps = m_starting.m_steps;
    EXPECT_TRUE(starting.Start(nullptr));
    const std::vector<std::string> all = m_log.Lines();
    const std::vector<std::string> lines(all.begin() + static_cast<std::ptrdiff_t>(before), all.end());
    EXPECT_EQ(std::count(lines.begin(), lines.end(), kNote), c.notes) << c.pollsUntilReady << " polls";
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "Waiting for the game's renderer"), 1);
  }
}

TEST_F(ApplicationStartTest, ARendererAlreadyThereStartsWithoutWaiting) {
  EXPECT_TRUE(m_starting.Start(nullptr));
  EXPECT_FALSE(m_log.Contains("Waiting for the game's renderer"));
  EXPECT_EQ(m_start.starts, 1);
}

TEST_F(ApplicationStartTest, AnotherBuildStaysIdle) {
  m_start.buildIsOurs = false;
  EXPECT_FALSE(m_starting.Start(nullptr));
  EXPECT_EQ(m_start.starts, 0);
  EXPECT_TRUE(m_system.folders.empty());
}

TEST_F(ApplicationStartTest, ASecondCopyStaysIdleBeforeTouchingTheGame) {
  m_start.claimed = false;
  EXPECT_FALSE(m_starting.Start(nullptr));
  EXPECT_EQ(m_log.Lines(), (std::vector<std::string>{"Vantorel " VANTOREL_VERSION,
                                                     "Already running in this game: this copy stays idle"}));
  EXPECT_EQ(m_start.readyPolls, 0);
  EXPECT_EQ(m_start.buildChecks, 0);
  EXPECT_EQ(m_start.starts, 0);
}

// The capture settings follow the level: applied when one is there, again
// for a new level object or a new name, not again for the same level.
struct LevelRecorder {
  std::uint32_t level = 0;
  std::string name;
  int applied = 0;
};
LevelRecorder* g_level = nullptr;

TEST_F(ApplicationTest, CaptureSettingsFollowTheLevel) {
  LevelRecorder recorder;
  g_level = &recorder;
  m_app.m_steps.currentLevel = [](std::string* name) {
    *name = g_level->name;
    return g_level->level;
  };
  m_app.m_steps.applyCaptureSettings = [] { ++g_level->applied; };
  struct Step {
    std::uint32_t level;
    const char* name;
    int appliedAfter;
  };
  const Step steps[] = {
      {0, "", 0}, {0x1000, "MP_Sim", 1},   {0x1000, "MP_Sim", 1}, {0x2000, "MP_Sim", 2}, {0x2000, "MP_Other", 3},
      {0, "", 3}, {0x2000, "MP_Other", 4},
  };
  for (const Step& step : steps) {
    recorder.level = step.level;
    recorder.name = step.name;
    m_app.Tick();
    EXPECT_EQ(recorder.applied, step.appliedAfter) << step.level << " " << step.name;
  }
  const std::vector<std::string> lines = m_log.Lines();
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "Capture settings applied to MP_Sim"), 2);
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "Capture settings applied to MP_Other"), 2);
  g_level = nullptr;
}

TEST_F(ApplicationTest, ComFailureIsWarnedInHexAndStartUpGoesOn) {
  g_platform.initializeCom = [] {
    return Result::Failure(CodeKind::kHresult, 0x80010106u, "initializing COM",
                           "cannot change thread mode after it is set");
  };
  Application app;
  app.Start(nullptr);
  EXPECT_TRUE(m_log.Contains(
      "CoInitialize failed. Result 0x80010106: initializing COM: cannot change thread mode after it is set"));
  EXPECT_EQ(*app.GetLevelCount(), 1);
}

// The offer is looked for when the panel appears and every half second
// while it stays, by the clock: never by counting passes of the loop.
struct ScanRecorder {
  bool shown = false;
  int levelListings = 0;
};
ScanRecorder* g_scans = nullptr;

TEST_F(ApplicationTest, TheResumeOfferIsLookedForWhileThePanelIsShown) {
  ScanRecorder scans;
  g_scans = &scans;
  m_game.LoadLevel("Levels/MP_Sim/MP_Sim", "MP_Sim");
  g_platform.listFolder = [](const char* path, std::vector<std::string>* names) {
    names->clear();
    if (std::string(path) == ".\\Vantorel\\MP_Sim") ++g_scans->levelListings;
    return Result();
  };
  m_app.m_steps.panelShown = [](Application&) { return g_scans->shown; };

  for (int pass = 0; pass < 5000; ++pass) m_app.Tick();
  EXPECT_EQ(scans.levelListings, 0) << "looked for while the panel was hidden";

  // Taken before the Tick: the application's own time of that look is no earlier,
  // so the next look cannot come sooner than an interval after this.
  const auto shownAt = std::chrono::steady_clock::now();
  scans.shown = true;
  m_app.Tick();
  const int afterShow = scans.levelListings;
  EXPECT_GT(afterShow, 0) << "not looked for when the panel appeared";

  // The next look comes by itself, and not before the interval.
  while (scans.levelListings == afterShow && std::chrono::steady_clock::now() - shownAt < std::chrono::seconds(10)) {
    m_app.Tick();
  }
  EXPECT_GT(scans.levelListings, afterShow);
  EXPECT_GE(std::chrono::steady_clock::now() - shownAt, kResumeScanInterval);

  // Hidden and shown again: at once.
  scans.shown = false;
  m_app.Tick();
  const int beforeShowAgain = scans.levelListings;
  scans.shown = true;
  m_app.Tick();
  EXPECT_GT(scans.levelListings, beforeShowAgain);
  g_scans = nullptr;
}

// "Resume" finishes what the panel showed beside it, and the time left it
// showed is the time the run then counts. A level folder of MP_Sim on disk,
// a back buffer of the tiles' side, the panel shown.
struct ResumeRecorder {
  std::vector<std::string> resumedFolders;
  std::vector<float> generatedCellSizes;
  // The run's remaining cells when its first level began.
  double runCellsLeft = -1.0;
  bool panelShown = true;
};
ResumeRecorder* g_resumes = nullptr;

class ResumeTest : public ApplicationTest {
 protected:
  void SetUp() override {
    ApplicationTest::SetUp();
    g_resumes = &m_resumes;
    g_platform.createDirectory = m_platform.Saved().createDirectory;
    m_game.LoadLevel("Levels/MP_Sim/MP_Sim", "MP_Sim");
    m_game.AddView(800, 600);
    std::filesystem::create_directories("Vantorel/MP_Sim");
    m_app.m_steps.panelShown = [](Application&) { return g_resumes->panelShown; };
    m_app.m_steps.currentLevel = [](std::string* name) -> std::uint32_t {
      const game::Address level = game::LevelObject();
      return level != 0 && LevelShortName(name) ? level : 0;
    };
    m_app.m_steps.resumeLevel = [](Application& app, const std::string& folder, const RunRecord&) {
      NoteRunStart(app);
      g_resumes->resumedFolders.push_back(folder);
      return LevelResult{};
    };
    m_app.m_steps.generateLevel = [](Application& app, MapPoint, MapPoint, float cellSize) {
      NoteRunStart(app);
      g_resumes->generatedCellSizes.push_back(cellSize);
      return LevelResult{};
    };
  }
  void TearDown() override {
    g_resumes = nullptr;
    ApplicationTest::TearDown();
  }

  static void NoteRunStart(Application& app) {
    if (g_resumes->runCellsLeft >= 0.0) return;
    const RequestProgress& progress = app.GetRequest().Progress();
    g_resumes->runCellsLeft = progress.RequestCells() - progress.RequestCellsDone();
  }

  // Level `level` of 3 of a request of 3 x 3 cells of 300, as the run
  // planned it, with `tiles` of its tiles written.
  static void WriteMapFolder(int number, std::uint64_t requestId, int level, RunState state, int tiles) {
    RunRecord record;
    record.requestId = requestId;
    record.level = level;
    record.levels = 3;
    record.cellSize = 300.0f;
    record.cells = 3;
    record.corner1 = {0.0f, 0.0f};
    record.corner2 = {900.0f, 900.0f};
    record.firstCell = PlanQuietly(record.corner1, record.corner2, record.cellSize).startCell;
    record.width = 800;
    record.height = 600;
    record.state = state;
    record.levelName = "MP_Sim";
    const std::filesystem::path folder = "Vantorel/MP_Sim/map" + std::to_string(number);
    std::filesystem::create_directories(folder);
    std::ofstream(folder / "run.txt", std::ios::binary) << RunFileText(record);
    for (int tile = 0; tile < tiles; ++tile) WriteWholeTile(folder / TileFileName(tile / 3, tile % 3), 600);
  }

  // The offer as the panel shows it when it appears: looked for afresh.
  ResumeOfferState Offer() {
    m_resumes.panelShown = false;
    m_app.Tick();
    m_resumes.panelShown = true;
    m_app.Tick();
    return m_app.ResumeOffer();
  }

  TempFolder m_temp;
  ResumeRecorder m_resumes;
};

TEST_F(ResumeTest, TheFolderShownIsTheOneResumed) {
  WriteMapFolder(1, 0x51, 0, RunState::kCancelled, 2);
  ASSERT_EQ(Offer().folder, ".\\Vantorel\\MP_Sim\\map1");
  ASSERT_EQ(m_app.RequestResume(false).verdict, RequestVerdict::kAccept) << m_log.Text();
  m_app.Tick();
  EXPECT_EQ(m_resumes.resumedFolders, std::vector<std::string>{".\\Vantorel\\MP_Sim\\map1"});
  // Then the two levels after it, as its request asked.
  EXPECT_EQ(m_resumes.generatedCellSizes, (std::vector<float>{150.0f, 75.0f}));
  EXPECT_EQ(m_app.GetRequest().Progress().StopCause(), "");
}

// Folders that change between the press and the worker's look: the worker
// resumes none of them in place of the one shown, and says why.
TEST_F(ResumeTest, AFolderThatChangedMeanwhileIsRefusedWithALine) {
  struct Case {
    const char* name;
    void (*change)();
    const char* line;
  };
  const Case cases[] = {
      {"a newer unfinished folder", [] { WriteMapFolder(2, 0x52, 0, RunState::kCancelled, 1); },
       "Not resumed: \"Resume\" now offers .\\Vantorel\\MP_Sim\\map2, not .\\Vantorel\\MP_Sim\\map1 as shown"},
      {"the folder finished elsewhere, its later levels to come",
       [] { WriteMapFolder(1, 0x51, 0, RunState::kDone, 9); },
       "Not resumed: \"Resume\" now offers the levels after .\\Vantorel\\MP_Sim\\map1, not "
       ".\\Vantorel\\MP_Sim\\map1 as shown"},
      {"the folder gone", [] { std::filesystem::remove_all("Vantorel/MP_Sim/map1"); },
       "Not resumed: \"Resume\" now offers nothing, not .\\Vantorel\\MP_Sim\\map1 as shown"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all("Vantorel/MP_Sim");
    std::filesystem::create_directories("Vantorel/MP_Sim");
    m_resumes = ResumeRecorder();
    WriteMapFolder(1, 0x51, 0, RunState::kCancelled, 2);
    ASSERT_EQ(Offer().folder, ".\\Vantorel\\MP_Sim\\map1");
    ASSERT_EQ(m_app.RequestResume(false).verdict, RequestVerdict::kAccept) << m_log.Text();
    c.change();
    m_app.Tick();
    EXPECT_TRUE(m_resumes.resumedFolders.empty());
    EXPECT_TRUE(m_resumes.generatedCellSizes.empty());
    EXPECT_EQ(m_app.GetRequest().Progress().StopCause(), c.line);
    EXPECT_TRUE(m_log.Contains(c.line)) << m_log.Text();
    EXPECT_EQ(m_app.GetRequest().State(), RequestState::kIdle);
  }
}

// The cells "Resume" costs are the cells the run then has left: for a
// folder to finish (its written tiles counted done as it skips them) and
// for a whole folder whose later levels are still to come (its own level
// not counted again).
TEST_F(ResumeTest, TheTimeLeftShownIsTheTimeTheRunCounts) {
  struct Case {
    const char* name;
    RunState state;
    int tiles;
    double written;
  };
  const Case cases[] = {
      {"an unfinished folder", RunState::kCancelled, 2, 2.0},
      {"the levels after a whole folder", RunState::kDone, 9, 0.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all("Vantorel/MP_Sim");
    std::filesystem::create_directories("Vantorel/MP_Sim");
    m_resumes = ResumeRecorder();
    WriteMapFolder(1, 0x51, 0, c.state, c.tiles);
    ASSERT_EQ(Offer().folder, ".\\Vantorel\\MP_Sim\\map1");
    const double shown = EstimateCost(m_app.DescribeResume()).cells;
    ASSERT_EQ(m_app.RequestResume(false).verdict, RequestVerdict::kAccept) << m_log.Text();
    m_app.Tick();
    // The run counts the written tiles done once the level skips them.
    EXPECT_EQ(m_resumes.runCellsLeft - c.written, shown);
  }
}

}  // namespace
