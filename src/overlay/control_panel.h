#pragma once
// The GUI window "Vantorel": the free camera's and the generation's inputs,
// the two picked world points, the button that requests a generation, and
// the progress of a running request.
#include "base/map_point.h"
#include "overlay/generation_progress.h"

class CameraManager;
class GenerationRequest;
struct CaptureSettings;

constexpr float kPanelWidth = 300.0f;
constexpr float kPanelHeight = 400.0f;

// What the panel edits and shows; owned by the application. Null entries are
// shown greyed out (or not at all).
struct PanelContext {
  // The library's own module: the overlay's shaders and message hook.
  void* module = nullptr;
  CameraManager* cameraManager = nullptr;
  CaptureSettings* settings = nullptr;
  GenerationRequest* request = nullptr;
  // "Generate minimap" with the two picked corners.
  void (*requestGeneration)(MapPoint corner1, MapPoint corner2) = nullptr;
};

class ControlPanel {
 public:
  // Draws the window inside a GUI frame (between NewFrame and Render).
  void Draw(const PanelContext& context);

 private:
  void DrawProgress(GenerationRequest& request);

  GenerationProgress m_progress;
};
