// One level of a generation request, on the worker thread: prepares the
// game's view, plans the grid, makes the map folder with its info.txt and
// walks the free camera over every cell, handing each frame to the capture
// on the render thread.
#include <atomic>
#include <chrono>
#include <string>

#include "app/application.h"
#include "app/log.h"
#include "app/platform.h"
#include "camera/camera_manager.h"
#include "game/game_host.h"
#include "overlay/generation_progress.h"
#include "tiles/grid_plan.h"
#include "tiles/info_file.h"
#include "tiles/level_name.h"

namespace {

// The game needs this long to render the camera's new position.
constexpr std::uint32_t kSettleMilliseconds = 1000;
constexpr std::uint32_t kCapturePollMilliseconds = 100;

// Cells of the whole grid, for the progress display; saturates.
int CellCount(const GridPlan& plan) {
  if (!(plan.gridAmount > 0.0f)) return 0;
  const double side = static_cast<double>(plan.gridAmount);
  const double cells = side * side;
  return cells >= 2147483647.0 ? 2147483647 : static_cast<int>(cells);
}

// Values that make the game draw what a map tile needs.
void SetCaptureValues(float orthoSize) {
  const game::Address viewSettings = game::ViewSettings();
  if (viewSettings != 0) {
    game::SetOrthoSize(viewSettings, orthoSize);
  } else {
    LogWarning("No view settings: orthographic size left as it is");
  }
  const game::Address factor = game::Factor();
  if (factor != 0) game::SetFactorValue(factor, 0.01f);
  // The scene object is asked for afresh before each write.
  game::Address sceneObject = game::SceneObject();
  if (sceneObject != 0) game::SetSceneObjectFloatA(sceneObject, 0.0f);
  sceneObject = game::SceneObject();
  if (sceneObject != 0) game::SetSceneObjectFloatB(sceneObject, 0.0f);
}

// The game's usual values, whatever they were before the run.
void SetPlayValues() {
  const game::Address factor = game::Factor();
  if (factor != 0) game::SetFactorValue(factor, 1.0f);
  game::Address sceneObject = game::SceneObject();
  if (sceneObject != 0) game::SetSceneObjectFloatA(sceneObject, -1.0f);
  sceneObject = game::SceneObject();
  if (sceneObject != 0) game::SetSceneObjectFloatB(sceneObject, -1.0f);
}

// The first "map<k>" under the level folder that does not exist yet.
bool CreateMapFolder(const std::string& levelFolder, std::string* mapFolder) {
  std::uint32_t error = kErrorAlreadyExists;
  std::string path;
  for (std::uint32_t k = 1; k != 0; ++k) {
    path = levelFolder + "\\map" + std::to_string(k);
    error = g_platform.createDirectory(path.c_str());
    if (error == 0) {
      *mapFolder = path;
      return true;
    }
    if (error != kErrorAlreadyExists) break;
  }
  LogError("Failed to create path \"%s\", error code 0x%X", path.c_str(), error);
  return false;
}

void LogProgress(const Application& application, int done, double secondsSoFar) {
  const int total = application.m_cellsTotal.load(std::memory_order_acquire);
  char left[32];
  FormatDuration(secondsSoFar / done * (total - done), left, sizeof left);
  LogInfo("Level %d of %d: %d of %d cells, %s left", application.m_levelIndex.load() + 1,
          application.m_levelsInRequest.load(), done, total, left);
}

}  // namespace

void Application::GenerationRun(float corner1X, float corner1Y, float corner2X, float corner2Y) {
  LogInfo("Begin generating");
  SetCaptureValues(m_cellSize);
  const GridPlan plan = Plan({corner1X, corner1Y}, {corner2X, corner2Y}, m_cellSize);
  m_cellsDone.store(0, std::memory_order_release);
  m_cellsTotal.store(0, std::memory_order_release);

  // Every early end leaves the game as a finished run does.
  const auto endEarly = [this] {
    SetPlayValues();
    m_generating.store(false, std::memory_order_release);
  };
  if (!IsPlanUsable(plan)) return endEarly();
  if (m_cameraManager == nullptr) {
    LogError("No free camera: nothing generated");
    return endEarly();
  }
  std::string levelName;
  if (!LevelShortName(&levelName)) {
    LogError("No level loaded: nothing generated");
    return endEarly();
  }

  const std::string levelFolder = ".\\Vantorel\\" + SafeFolderName(levelName);
  // An existing level folder is the usual case; a real failure shows up
  // when the map folder inside it cannot be made.
  g_platform.createDirectory(levelFolder.c_str());
  std::string mapFolder;
  if (!CreateMapFolder(levelFolder, &mapFolder)) return endEarly();
  // The flag is clear: the render thread does not read the folder now.
  m_outputFolder = mapFolder;

  InfoFile info;
  if (!info.Open(m_outputFolder + "\\info.txt")) return endEarly();
  const game::Address renderer = game::Renderer();
  info.WriteHeader(renderer != 0 ? game::ScreenHeight(renderer) : 0, plan.gridAmount, plan.cellSize);

  m_cellsTotal.store(CellCount(plan), std::memory_order_release);
  CameraState& camera = m_cameraManager->GetCamera();
  bool cancelled = false;
  const auto levelStart = std::chrono::steady_clock::now();
  auto lastProgressLine = levelStart;
  for (m_row = 0; !cancelled && IndexInGrid(plan, m_row); ++m_row) {
    for (m_column = 0; !cancelled && IndexInGrid(plan, m_column); ++m_column) {
      const MapPoint centre = CellCentre(plan, m_row, m_column);
      camera.transform[3][0] = centre.x;
      camera.transform[3][2] = centre.y;
      info.WriteEntry(camera.transform[3][0], camera.transform[3][2]);
      g_platform.sleepMilliseconds(kSettleMilliseconds);
      // Row, column, folder and pose are written; the capture reads them
      // after it sees the flag and clears the flag when it is done.
      m_captureRequested.store(true, std::memory_order_release);
      while (m_captureRequested.load(std::memory_order_acquire)) g_platform.sleepMilliseconds(kCapturePollMilliseconds);
      const int done = m_cellsDone.fetch_add(1, std::memory_order_acq_rel) + 1;
      cancelled = m_cancelRequested.load(std::memory_order_acquire);
      // The same progress as the panel, at most once a second.
      const auto now = std::chrono::steady_clock::now();
      if (now - lastProgressLine >= std::chrono::seconds(1)) {
        lastProgressLine = now;
        LogProgress(*this, done, std::chrono::duration<double>(now - levelStart).count());
      }
    }
    info.EndLine();
  }

  SetPlayValues();
  info.Close();
  if (cancelled) {
    LogInfo("Cancelled");
  } else {
    LogInfo("Done");
  }
  m_generating.store(false, std::memory_order_release);
}
