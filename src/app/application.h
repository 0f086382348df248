#pragma once
// The one application object: start-up, the main loop, and the state the
// worker thread shares with the game's threads.
#include <atomic>
#include <cstdint>
#include <string>

class Application;
class CameraManager;
class Overlay;

// A point of the map plane: x is world X, y is world Z.
struct MapPoint {
  float x;
  float y;
};

// The places where the components the Application owns join its start-up,
// main loop and teardown. The DLL fills them with the game components
// (GameSteps); tests put recorders here. An empty step does nothing.
struct ApplicationSteps {
  void (*startComponents)(Application& application) = nullptr;   // camera, overlay, hooks
  void (*toggleFreeCamera)(Application& application) = nullptr;  // F1 action
  void (*generateLevel)(Application& application, float corner1X, float corner1Y, float corner2X,
                        float corner2Y) = nullptr;
  void (*moveFreeCamera)(Application& application) = nullptr;
  void (*removeHooks)(Application& application) = nullptr;
  void (*destroyComponents)(Application& application) = nullptr;  // camera, then overlay
};

class Application {
 public:
  Application() = default;
  Application(const Application&) = delete;
  Application& operator=(const Application&) = delete;
  ~Application();

  void Run(void* module);
  void Tick();
  void RequestGeneration(MapPoint corner1, MapPoint corner2);
  // One level of a request: plans the grid, makes the folder, walks the cells.
  void GenerationRun(float corner1X, float corner1Y, float corner2X, float corner2Y);

  void* GetModule() const { return m_module; }
  CameraManager* GetCameraManager() const { return m_cameraManager; }
  Overlay* GetOverlay() const { return m_overlay; }
  int* GetLevelCount() { return &m_levelCount; }
  float* GetCellSize() { return &m_cellSize; }
  bool* GetDisableFog() { return &m_disableFog; }

  ApplicationSteps m_steps;

  void* m_module = nullptr;
  bool m_quit = false;
  CameraManager* m_cameraManager = nullptr;
  Overlay* m_overlay = nullptr;
  // Set by RequestGeneration after the corners (release), read by Tick
  // before them (acquire); each level's run clears it.
  std::atomic<bool> m_generating{false};
  std::atomic<float> m_corner1X{0.0f};
  std::atomic<float> m_corner1Y{0.0f};
  std::atomic<float> m_corner2X{0.0f};
  std::atomic<float> m_corner2Y{0.0f};
  int m_levelCount = 0;
  // Set by the run after the row, column, folder and pose (release); the
  // capture on the render thread reads them after it (acquire) and clears it last.
  std::atomic<bool> m_captureRequested{false};
  int m_row = 0;
  int m_column = 0;
  std::string m_outputFolder;
  float m_cellSize = 0.0f;
  bool m_disableFog = false;
  // True from the first to the last level of a request, so that a request
  // arriving between its levels is ignored like one arriving during a level.
  std::atomic<bool> m_requestInProgress{false};
  // Progress of the running request, shown by the control panel: Tick sets
  // the level index (0-based) and the number of levels of the request; each
  // level's run sets the total of its cells, then counts the captured ones.
  std::atomic<int> m_levelIndex{0};
  std::atomic<int> m_levelsInRequest{0};
  std::atomic<int> m_cellsDone{0};
  std::atomic<int> m_cellsTotal{0};
  // Set by the panel's "Cancel": the run stops after the cell being captured
  // and Tick starts no further level; cleared when a request starts and ends.
  std::atomic<bool> m_cancelRequested{false};
};

extern Application* g_application;

// Virtual-key code of F1.
constexpr int kFreeCameraKey = 0x70;
