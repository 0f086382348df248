#include "app/game_steps.h"

#include "camera/camera_manager.h"
#include "game/hooks.h"
#include "game/hooks_win.h"
#include "overlay/overlay.h"
#include "overlay/overlay_win.h"

ApplicationSteps GameSteps() {
  ApplicationSteps steps;
  steps.startComponents = [](Application& application) {
    application.m_cameraManager = new CameraManager();
    g_overlayBackend = Dx11OverlayBackend();
    // Stored only once Init has returned; the message hook does not need it.
    Overlay* overlay = new Overlay();
    overlay->Init();
    application.m_overlay = overlay;
    UseGameHooks();
    InstallHooks();
  };
  steps.toggleFreeCamera = [](Application& application) {
    if (application.m_cameraManager != nullptr) application.m_cameraManager->ToggleFreeCamera();
    if (application.m_overlay != nullptr) application.m_overlay->ToggleVisible();
  };
  steps.generateLevel = [](Application& application, float corner1X, float corner1Y, float corner2X, float corner2Y) {
    application.GenerationRun(corner1X, corner1Y, corner2X, corner2Y);
  };
  steps.moveFreeCamera = [](Application& application) {
    if (application.m_cameraManager != nullptr) application.m_cameraManager->UpdateMovement();
  };
  steps.removeHooks = [](Application&) { RemoveHooks(); };
  steps.destroyComponents = [](Application& application) {
    delete application.m_cameraManager;
    application.m_cameraManager = nullptr;
    if (application.m_overlay != nullptr) {
      application.m_overlay->Shutdown();
      delete application.m_overlay;
      application.m_overlay = nullptr;
    }
  };
  return steps;
}
