#include "app/application.h"

#include "base/log.h"
#include "base/platform.h"

Application* g_application = nullptr;

namespace {
// How often the game is asked whether its renderer is there yet.
constexpr std::uint32_t kGamePollMilliseconds = 100;
}  // namespace

void Application::Run(void* module) {
  if (!Start(module)) return;
  for (;;) Tick();
}

bool Application::Start(void* module) {
  m_module = module;
  g_platform.openConsole();

  if (!g_platform.claimInstance()) {
    LogWarning("Already running in this game: this copy stays idle");
    return false;
  }

  // Loaded at process start or at a menu, the game may have no renderer yet:
  // wait quietly, touching nothing of the game and reading no key.
  if (m_steps.gameReady != nullptr && !m_steps.gameReady()) {
    LogInfo("Waiting for the game's renderer");
    do {
      g_platform.sleepMilliseconds(kGamePollMilliseconds);
    } while (!m_steps.gameReady());
  }
  if (m_steps.checkBuild != nullptr && !m_steps.checkBuild()) return false;

  const std::int32_t comResult = g_platform.initializeCom();
  if (comResult != 0) LogWarning("CoInitialize failed. Result 0x%X", static_cast<unsigned>(comResult));

  // An existing folder is fine; the run reports its own folder failures.
  g_platform.createDirectory("Vantorel");

  if (m_steps.startComponents != nullptr) m_steps.startComponents(*this);

  m_settings.cellSize = kDefaultCellSize;
  m_settings.levelCount = kDefaultLevelCount;
  FollowLevel();
  return true;
}

void Application::FollowLevel() {
  if (m_steps.currentLevel == nullptr) return;
  std::string name;
  const std::uint32_t level = m_steps.currentLevel(&name);
  if (level == 0) {
    // Gone: whatever comes next is a new level, even at the same address.
    m_level = 0;
    return;
  }
  if (level == m_level && name == m_levelName) return;
  m_level = level;
  m_levelName = name;
  if (m_steps.applyCaptureSettings != nullptr) m_steps.applyCaptureSettings();
  LogInfo("Capture settings applied to %s", name.c_str());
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
  FollowLevel();

  g_platform.sleepMilliseconds(1);
}

void Application::RequestGeneration(MapPoint corner1, MapPoint corner2) {
  LogInfo("Requested to start generating minimap");
  m_request.Submit(corner1, corner2);
}
