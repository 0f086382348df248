#pragma once
// One level of a generation request, on the worker thread.
#include <string>

#include "base/map_point.h"
#include "capture_files/capture_files.h"
#include "generation/request_run.h"

class CameraManager;
class GenerationRequest;

// How a level ended; a stopped level ends its request.
enum class LevelOutcome {
  kDone,        // every tile written
  kIncomplete,  // walked to the end, some tiles missing (logged)
  kCancelled,
  kStopped,  // a failure no later cell could escape, or nothing could start
};

// How a level ended, as its return value: the outcome and, for a stopped
// level, the one line that says why (already logged), which the request
// keeps for the panel. Empty when the stop had no line of its own to give.
struct LevelResult {
  LevelOutcome outcome = LevelOutcome::kDone;
  std::string stopLine;
};

// Sets the game's capture values, plans the grid for cellSize, makes the next
// free map folder with its run.txt and info.txt and walks the free camera
// over every cell, handing each one to the capture through the request.
// `run` is the worker's record of the request (its id, its tile side, a
// folder to reuse) and of the session's render lag, carried from level to
// level. While the back buffer does not fit the request's tile side it waits. Ends
// with "Done" only when every tile was written, "Cancelled" when cancelled,
// or one error line; puts the game's usual values back on every way out.
LevelResult GenerationRun(GenerationRequest& request, RequestRun& run, CameraManager* cameraManager, MapPoint corner1,
                          MapPoint corner2, float cellSize);

// Finishes a level cut short: the plan of its run.txt, only the tiles the
// folder lacks (leftover .partial files deleted first), then info.txt whole.
LevelResult ResumeRun(GenerationRequest& request, RequestRun& run, CameraManager* cameraManager,
                      const std::string& mapFolder, const RunRecord& record);
