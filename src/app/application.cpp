#include "app/application.h"

#include "base/log.h"
#include "base/platform.h"
#include "game/startup_overrides.h"

Application* g_application = nullptr;

void Application::Run(void* module) {
  Start(module);
  for (;;) Tick();
}

void Application::Start(void* module) {
  m_module = module;
  g_platform.openConsole();

  const std::int32_t comResult = g_platform.initializeCom();
  if (comResult != 0) LogWarning("CoInitialize failed. Result 0x%X", static_cast<unsigned>(comResult));

  // An existing folder is fine; the run reports its own folder failures.
  g_platform.createDirectory("Vantorel");

  if (m_steps.startComponents != nullptr) m_steps.startComponents(*this);

  game::ApplyStartupOverrides();

  m_settings.cellSize = kDefaultCellSize;
  m_settings.levelCount = kDefaultLevelCount;
}

void Application::Tick() {
  if (g_platform.keyDown(kFreeCameraKey)) {
    if (m_steps.toggleFreeCamera != nullptr) m_steps.toggleFreeCamera(*this);
    // Holding F1 toggles once: the whole pass waits for the release.
    while (g_platform.keyDown(kFreeCameraKey)) g_platform.sleepMilliseconds(100);
  }

  MapPoint corner1;
  MapPoint corner2;
  if (m_request.Start(&corner1, &corner2)) {
    // Every level of one request uses the corners of that request.
    const float savedCellSize = m_settings.cellSize;
    for (int level = 0; level < m_settings.levelCount; ++level) {
      // A cancelled level ends the whole request.
      if (m_request.Cancelling()) break;
      m_request.BeginLevel(level, m_settings.levelCount);
      if (m_steps.generateLevel != nullptr) m_steps.generateLevel(*this, corner1, corner2, m_settings.cellSize);
      m_settings.cellSize = m_settings.cellSize / 2.0f;
    }
    m_settings.cellSize = savedCellSize;
    m_request.Finish();
  }

  if (m_steps.moveFreeCamera != nullptr) m_steps.moveFreeCamera(*this);

  g_platform.sleepMilliseconds(1);
}

void Application::RequestGeneration(MapPoint corner1, MapPoint corner2) {
  LogInfo("Requested to start generating minimap");
  m_request.Submit(corner1, corner2);
}
