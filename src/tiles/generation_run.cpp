// One level of a generation request, on the worker thread: prepares the
// game's view, plans the grid, makes the map folder with its info.txt and
// walks the free camera over every cell, handing each frame to the capture
// on the render thread.
#include "tiles/generation_run.h"

#include <atomic>
#include <chrono>
#include <string>

#include "base/duration_text.h"
#include "base/log.h"
#include "base/platform.h"
#include "camera/camera_manager.h"
#include "game/game_host.h"
#include "tiles/generation_request.h"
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

void LogProgress(const GenerationRequest& request, int done, double secondsSoFar) {
  const int total = request.CellsTotal();
  char left[32];
  FormatDuration(secondsSoFar / done * (total - done), left, sizeof left);
  LogInfo("Level %d of %d: %d of %d cells, %s left", request.LevelIndex() + 1, request.LevelCount(), done, total, left);
}

}  // namespace

void GenerationRun(GenerationRequest& request, CameraManager* cameraManager, MapPoint corner1, MapPoint corner2,
                   float cellSize) {
  LogInfo("Begin generating");
  game::SetCaptureValues(cellSize);
  const GridPlan plan = Plan(corner1, corner2, cellSize);
  request.BeginCells(0);

  if (!IsPlanUsable(plan)) return game::SetPlayValues();
  if (cameraManager == nullptr) {
    LogError("No free camera: nothing generated");
    return game::SetPlayValues();
  }
  std::string levelName;
  if (!LevelShortName(&levelName)) {
    LogError("No level loaded: nothing generated");
    return game::SetPlayValues();
  }

  const std::string levelFolder = ".\\Vantorel\\" + SafeFolderName(levelName);
  // An existing level folder is the usual case; a real failure shows up
  // when the map folder inside it cannot be made.
  g_platform.createDirectory(levelFolder.c_str());
  std::string mapFolder;
  if (!CreateMapFolder(levelFolder, &mapFolder)) return game::SetPlayValues();
  // No capture is pending: the render thread does not read the folder now.
  request.SetOutputFolder(mapFolder);

  InfoFile info;
  if (!info.Open(mapFolder + "\\info.txt")) return game::SetPlayValues();
  const game::Address renderer = game::Renderer();
  info.WriteHeader(renderer != 0 ? game::ScreenHeight(renderer) : 0, plan.gridAmount, plan.cellSize);

  request.BeginCells(CellCount(plan));
  CameraState& camera = cameraManager->GetCamera();
  bool cancelled = false;
  const auto levelStart = std::chrono::steady_clock::now();
  auto lastProgressLine = levelStart;
  for (int row = 0; !cancelled && IndexInGrid(plan, row); ++row) {
    for (int column = 0; !cancelled && IndexInGrid(plan, column); ++column) {
      const MapPoint centre = CellCentre(plan, row, column);
      camera.transform[3][0] = centre.x;
      camera.transform[3][2] = centre.y;
      info.WriteEntry(camera.transform[3][0], camera.transform[3][2]);
      g_platform.sleepMilliseconds(kSettleMilliseconds);
      // The capture reads the cell after it sees the hand-over and clears it
      // when it is done.
      request.HandToCapture(row, column);
      while (request.CapturePending()) g_platform.sleepMilliseconds(kCapturePollMilliseconds);
      const int done = request.CountCell();
      cancelled = request.Cancelling();
      // The same progress as the panel, at most once a second.
      const auto now = std::chrono::steady_clock::now();
      if (now - lastProgressLine >= std::chrono::seconds(1)) {
        lastProgressLine = now;
        LogProgress(request, done, std::chrono::duration<double>(now - levelStart).count());
      }
    }
    info.EndLine();
  }

  game::SetPlayValues();
  info.Close();
  if (cancelled) {
    LogInfo("Cancelled");
  } else {
    LogInfo("Done");
  }
}
