#pragma once
// The one application object: start-up, the main loop, and the state the
// worker thread shares with the game's threads. The library is never
// unloaded: once started, the application and everything it made stay until
// the game process ends.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>

#include "base/focused_keys.h"
#include "base/map_point.h"
#include "base/spin_lock.h"
#include "generation/generation_request.h"
#include "generation/generation_run.h"
#include "generation/request_check.h"
#include "generation/request_run.h"
#include "generation/resume_plan.h"
#include "overlay/panel_settings.h"

class Application;
class CameraManager;
class Overlay;
class TileCapture;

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
  // One level of a request; how it ended is its return value.
  LevelResult (*generateLevel)(Application& application, MapPoint corner1, MapPoint corner2, float cellSize) = nullptr;
  void (*moveFreeCamera)(Application& application) = nullptr;
  // The level the game has loaded: its object (0 when none) and its name.
  std::uint32_t (*currentLevel)(std::string* name) = nullptr;
  // Stores the capture settings into the loaded level's objects.
  void (*applyCaptureSettings)() = nullptr;
  // Finishes a cut-short map folder with the plan of its run.txt.
  LevelResult (*resumeLevel)(Application& application, const std::string& mapFolder, const RunRecord& record) = nullptr;
  // Whether the panel is shown: the "Resume" offer is looked for when it
  // appears and every kResumeScanInterval while it stays. Empty: never.
  bool (*panelShown)(Application& application) = nullptr;
  // The back buffer's DXGI format now; 0 when unknown.
  std::uint32_t (*backBufferFormat)() = nullptr;
};

// How often the F1 release is looked for while F1 is held: the key state is
// read as the game reads it (GetAsyncKeyState), which signals nothing.
constexpr std::uint32_t kReleasePollMilliseconds = 5;

// How often the "Resume" offer is looked for while the panel is shown.
constexpr std::chrono::milliseconds kResumeScanInterval{500};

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
  // "Generate minimap" from the panel: checks the request as it would run
  // now and hands it on only when it can be right (and, when large, once
  // `confirmed`). Refusals and the confirmation question are logged once.
  RequestCheck CheckAndRequestGeneration(MapPoint corner1, MapPoint corner2, bool confirmed);
  // The request the panel's values and these corners would make now
  // (render thread: the panel's values are its own).
  RequestInput DescribeRequest(MapPoint corner1, MapPoint corner2) const;
  // What a request with these settings would meet now: the back buffer,
  // its format and this session's pace. Reads no panel value, so the
  // worker may ask it of the request it runs.
  RequestInput InputFor(const RequestSettings& settings) const;
  // "Resume": the same checks and confirmation as a new request, on what
  // remains of the unfinished one. Refusals are logged once.
  RequestCheck RequestResume(bool confirmed);
  // What remains of the request "Resume" would finish, for its cost.
  RequestInput DescribeResume() const;
  // The map folder "Resume" would finish (empty folder: none).
  ResumeOfferState ResumeOffer() const;

  void* GetModule() const { return m_module; }
  CameraManager* GetCameraManager() const { return m_cameraManager; }
  Overlay* GetOverlay() const { return m_overlay; }
  int* GetLevelCount() { return &m_settings.levelCount; }
  float* GetCellSize() { return &m_settings.cellSize; }
  std::atomic<bool>* GetDisableFog() { return &m_settings.disableFog; }
  PanelSettings& GetSettings() { return m_settings; }
  GenerationRequest& GetRequest() { return m_request; }
  // The worker's record of the request it runs (worker only).
  RequestRun& GetRun() { return m_run; }

  ApplicationSteps m_steps;

  void* m_module = nullptr;
  // Created at start-up, before the hooks; read-only afterwards.
  CameraManager* m_cameraManager = nullptr;
  Overlay* m_overlay = nullptr;
  // The Present step and the GPU side of the tiles it owns (the DLL's).
  TileCapture* m_tileCapture = nullptr;

 private:
  // The level the capture settings were last applied to.
  std::uint32_t m_level = 0;
  std::string m_levelName;
  // The settle the panel's fields give, in range (render thread).
  SettleSettings PanelSettle() const;
  // The settings a press would submit now (render thread).
  RequestSettings PanelRequest(MapPoint corner1, MapPoint corner2) const;
  void RunRequest(MapPoint corner1, MapPoint corner2);
  // The free space where the tiles go.
  void DescribeOutput(RequestInput* input) const;
  // Logs a check's refusal or confirmation question once.
  static void LogCheck(const RequestCheck& check);
  void RunResume();
  void RunLevels(int firstLevel, float cellSize, MapPoint corner1, MapPoint corner2, int levels);
  // Whether the request goes on after a level that ended so; a stopped
  // level's line is kept for the panel.
  bool GoesOn(const LevelResult& result);
  // Looks for an unfinished map folder of the loaded level (worker only).
  void RefreshResumeOffer();
  // Refreshes the offer when the panel appears and every
  // kResumeScanInterval while it is shown, and after a request ends.
  void KeepResumeOfferFresh();

  // The panel's values: edited and read on the render thread only; the
  // worker sees them only as the settings copied into a submitted request.
  PanelSettings m_settings;
  GenerationRequest m_request;
  RequestRun m_run;  // worker only
  // F1 counts only while the game has the focus.
  FocusedKeys m_keys;
  bool m_panelWasShown = false;
  std::string m_refusalLogged;  // worker only
  bool m_resumeOfferStale = true;
  std::chrono::steady_clock::time_point m_lastResumeScan{};
  // Guards the offer, written by the worker and read by the panel. A spin
  // lock: the DLL's thread model has no std::mutex, and both sides hold it
  // for a string copy.
  using OfferLock = SpinLock;
  mutable std::atomic_flag m_resumeLock = ATOMIC_FLAG_INIT;
  std::string m_resumeFolder;
  std::string m_resumeRefusal;
  RunRecord m_resumeRecord;
  long long m_resumeTilesWritten = 0;
  bool m_resumeNextLevelsOnly = false;
};

// The settings a resume of the level `record` describes: its own corners,
// cell size, level count and settle, whatever the panel shows.
RequestSettings ResumeSettings(const RunRecord& record);
// What a resume of `record` still captures: its level's cells, or with
// nextLevelsOnly (its level is whole) only the levels after it. The cost
// "Resume" shows and the time left the run counts both start from it.
RequestSettings ResumeRest(const RunRecord& record, bool nextLevelsOnly);

// Virtual-key code of F1.
constexpr int kFreeCameraKey = 0x70;
