#pragma once
// The one application object: start-up, the main loop, and the state the
// worker thread shares with the game's threads. The library is never
// unloaded: once started, the application and everything it made stay until
// the game process ends.
#include <cstdint>

#include "base/map_point.h"
#include "tiles/capture_settings.h"
#include "tiles/generation_request.h"

class Application;
class CameraManager;
class Overlay;

// The places where the components the Application owns join its start-up
// and main loop. The DLL fills them with the game components (GameSteps);
// tests put recorders here. An empty step does nothing.
struct ApplicationSteps {
  void (*startComponents)(Application& application) = nullptr;   // camera, overlay, hooks
  void (*toggleFreeCamera)(Application& application) = nullptr;  // F1 action
  void (*generateLevel)(Application& application, MapPoint corner1, MapPoint corner2, float cellSize) = nullptr;
  void (*moveFreeCamera)(Application& application) = nullptr;
};

class Application {
 public:
  Application() = default;
  Application(const Application&) = delete;
  Application& operator=(const Application&) = delete;

  // Start-up, then the main loop for as long as the game runs.
  [[noreturn]] void Run(void* module);
  // Start-up alone: console, COM, the root folder, the components, the
  // start-up overrides and the start values.
  void Start(void* module);
  // One pass of the main loop.
  void Tick();
  // "Generate minimap": logs the request and hands it to the request object,
  // which ignores it while another request is pending or running.
  void RequestGeneration(MapPoint corner1, MapPoint corner2);

  void* GetModule() const { return m_module; }
  CameraManager* GetCameraManager() const { return m_cameraManager; }
  Overlay* GetOverlay() const { return m_overlay; }
  int* GetLevelCount() { return &m_settings.levelCount; }
  float* GetCellSize() { return &m_settings.cellSize; }
  bool* GetDisableFog() { return &m_settings.disableFog; }
  CaptureSettings& GetSettings() { return m_settings; }
  GenerationRequest& GetRequest() { return m_request; }

  ApplicationSteps m_steps;

  void* m_module = nullptr;
  // Created at start-up, before the hooks; read-only afterwards.
  CameraManager* m_cameraManager = nullptr;
  Overlay* m_overlay = nullptr;

 private:
  CaptureSettings m_settings;
  GenerationRequest m_request;
};

extern Application* g_application;

// Virtual-key code of F1.
constexpr int kFreeCameraKey = 0x70;
