#pragma once
// The one application object: start-up, the main loop, and the state the
// worker thread shares with the game's threads. The library is never
// unloaded: once started, the application and everything it made stay until
// the game process ends.
#include <cstdint>
#include <string>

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
  // Whether the game has what start-up needs (renderer, device, swap chain,
  // camera); asked until it does. Empty: the game is ready.
  bool (*gameReady)() = nullptr;
  // Whether this is the game build the library was made for; logs its own
  // error line when not. Empty: it is.
  bool (*checkBuild)() = nullptr;
  void (*startComponents)(Application& application) = nullptr;   // camera, overlay, hooks
  void (*toggleFreeCamera)(Application& application) = nullptr;  // F1 action
  void (*generateLevel)(Application& application, MapPoint corner1, MapPoint corner2, float cellSize) = nullptr;
  void (*moveFreeCamera)(Application& application) = nullptr;
  // The level the game has loaded: its object (0 when none) and its name.
  std::uint32_t (*currentLevel)(std::string* name) = nullptr;
  // Stores the capture settings into the loaded level's objects.
  void (*applyCaptureSettings)() = nullptr;
};

class Application {
 public:
  Application() = default;
  Application(const Application&) = delete;
  Application& operator=(const Application&) = delete;

  // Start-up, then the main loop for as long as the game runs. Returns only
  // when the library is to stay idle (another copy runs, or another build).
  void Run(void* module);
  // Start-up alone: console, the one-instance claim, waiting for the game's
  // renderer, the build check, COM, the root folder, the components and the
  // start values. False when the library is to stay idle.
  bool Start(void* module);
  // One pass of the main loop.
  void Tick();
  // Applies the capture settings when a level is there that was not before
  // (another level object, or another name), with one line saying so.
  void FollowLevel();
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
  // The level the capture settings were last applied to.
  std::uint32_t m_level = 0;
  std::string m_levelName;
  CaptureSettings m_settings;
  GenerationRequest m_request;
};

extern Application* g_application;

// Virtual-key code of F1.
constexpr int kFreeCameraKey = 0x70;
