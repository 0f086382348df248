#include "app/application.h"

#include "app/log.h"
#include "app/platform.h"
#include "app/startup_overrides.h"

Application* g_application = nullptr;

Application::~Application() {
  if (m_steps.removeHooks != nullptr) m_steps.removeHooks(*this);
  m_module = nullptr;
  if (m_steps.destroyComponents != nullptr) m_steps.destroyComponents(*this);
}

void Application::Run(void* module) {
  m_module = module;
  g_platform.openConsole();
  m_generating.store(false);
  m_captureRequested.store(false);
  m_quit = false;

  const std::int32_t comResult = g_platform.initializeCom();
  if (comResult != 0) LogWarning("CoInitialize failed. Result 0x%X", static_cast<unsigned>(comResult));

  // An existing folder is fine; the run reports its own folder failures.
  g_platform.createDirectory("Vantorel");

  if (m_steps.startComponents != nullptr) m_steps.startComponents(*this);

  ApplyStartupOverrides();

  m_cellSize = 500.0f;
  m_levelCount = 1;

  while (!m_quit) Tick();
}

void Application::Tick() {
  if (g_platform.keyDown(kFreeCameraKey)) {
    if (m_steps.toggleFreeCamera != nullptr) m_steps.toggleFreeCamera(*this);
    // Holding F1 toggles once: the whole pass waits for the release.
    while (g_platform.keyDown(kFreeCameraKey)) g_platform.sleepMilliseconds(100);
  }

  if (m_generating.load(std::memory_order_acquire)) {
    m_requestInProgress.store(true, std::memory_order_release);
    // Every level of one request uses the corners of that request.
    const float corner1X = m_corner1X.load(std::memory_order_relaxed);
    const float corner1Y = m_corner1Y.load(std::memory_order_relaxed);
    const float corner2X = m_corner2X.load(std::memory_order_relaxed);
    const float corner2Y = m_corner2Y.load(std::memory_order_relaxed);
    const float savedCellSize = m_cellSize;
    m_cancelRequested.store(false, std::memory_order_release);
    for (int level = 0; level < m_levelCount; ++level) {
      // A cancelled level ends the whole request.
      if (m_cancelRequested.load(std::memory_order_acquire)) break;
      m_levelsInRequest.store(m_levelCount, std::memory_order_release);
      m_levelIndex.store(level, std::memory_order_release);
      if (m_steps.generateLevel != nullptr) m_steps.generateLevel(*this, corner1X, corner1Y, corner2X, corner2Y);
      m_cellSize = m_cellSize / 2.0f;
    }
    m_cellSize = savedCellSize;
    // Each run clears the flag; clearing it here too keeps a request with no
    // level from staying pending for ever.
    m_generating.store(false, std::memory_order_release);
    m_cancelRequested.store(false, std::memory_order_release);
    m_requestInProgress.store(false, std::memory_order_release);
  }

  if (m_steps.moveFreeCamera != nullptr) m_steps.moveFreeCamera(*this);

  g_platform.sleepMilliseconds(1);
}

void Application::RequestGeneration(MapPoint corner1, MapPoint corner2) {
  LogInfo("Requested to start generating minimap");
  if (m_generating.load(std::memory_order_acquire) || m_requestInProgress.load(std::memory_order_acquire)) return;
  m_corner1X.store(corner1.x, std::memory_order_relaxed);
  m_corner1Y.store(corner1.y, std::memory_order_relaxed);
  m_corner2X.store(corner2.x, std::memory_order_relaxed);
  m_corner2Y.store(corner2.y, std::memory_order_relaxed);
  m_generating.store(true, std::memory_order_release);
}
