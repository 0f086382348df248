#pragma once
// One level of a generation request, on the worker thread.
#include "base/map_point.h"

class CameraManager;
class GenerationRequest;

// Sets the game's capture values, plans the grid for cellSize, makes the next
// free map folder with its info.txt and walks the free camera over every
// cell, handing each one to the capture through the request. Ends with
// "Done", or "Cancelled" when the request was cancelled; puts the game's
// usual values back on every way out.
void GenerationRun(GenerationRequest& request, CameraManager* cameraManager, MapPoint corner1, MapPoint corner2,
                   float cellSize);
