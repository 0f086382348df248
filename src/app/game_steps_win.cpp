/*
 * Builds the ApplicationSteps table through which the Application drives the game-side parts: each
 * step is a function or lambda it calls at a set point. startComponents makes the camera manager,
 * the DX11 overlay with the panel's callbacks and the tile capture, then fills g_hookCalls, and
 * only after that installs the hooks. Detours reach the Application through s_hooked, since they
 * carry no argument of ours. The camera manager and overlay stay null until startComponents has
 * run, which is why the steps that use them check first.
 */
#include "app/game_steps.h"

#include <dxgi.h>

#include "camera/camera_manager.h"
#include "game/build_check.h"
#include "game/game_build.h"
#include "game/hooks.h"
#include "game/hooks_win.h"
#include "game/level_capture_settings.h"
#include "generation/generation_run.h"
#include "generation/level_name.h"
#include "generation/tile_capture_win.h"
#include "overlay/dx11_handler_win.h"
#include "overlay/overlay.h"
#include "overlay/overlay_win.h"

namespace {

// The application the detours reach: a detour has no argument of ours, so
// the hooks' table of calls finds it here. Set once, before the hooks are
// installed, and never cleared (the library is never unloaded).
Application* s_hooked = nullptr;

// Must run before InstallHooks: every call filled in below dereferences s_hooked with no null
// check.
void FillHookCalls(Application& application) {
  s_hooked = &application;
  g_hookCalls.writeCameraTransform = [](float* matrix) {
    CameraManager* cameraManager = s_hooked->GetCameraManager();
    if (cameraManager != nullptr) cameraManager->WriteTransform(matrix);
  };
  g_hookCalls.fogDisabled = [] { return s_hooked->GetDisableFog()->load(std::memory_order_acquire); };
  g_hookCalls.tileCapture = [] {
    // The pose the game had taken when this Present began.
    const CameraManager* cameraManager = s_hooked->GetCameraManager();
    // Without a camera manager the pose handed on is 0.
    s_hooked->m_tileCapture->OnPresent(cameraManager != nullptr ? cameraManager->TakenPose() : 0);
  };
  g_hookCalls.drawOverlay = [](void* swapChain) {
    Overlay* overlay = s_hooked->GetOverlay();
    if (overlay == nullptr) return;
    // The swap chain the detour passes in is given to the DX11 handler before each draw, so a
    // changed chain is picked up on the next call.
    Dx11Handler::SetSwapChain(static_cast<IDXGISwapChain*>(swapChain));
    overlay->DrawControlPanel();
  };
}

}  // namespace

ApplicationSteps GameSteps() {
  ApplicationSteps steps;
  steps.gameReady = &game::RendererReady;
  steps.checkBuild = &game::CheckGameBuild;
  steps.startComponents = [](Application& application) {
    application.m_cameraManager = new CameraManager();
    // Set before the Overlay is made, so Init below already runs against the DX11 backend.
    g_overlayBackend = Dx11OverlayBackend();
    PanelContext panel;
    panel.module = application.GetModule();
    panel.cameraManager = application.m_cameraManager;
    panel.settings = &application.GetSettings();
    panel.request = &application.GetRequest();
    // The panel's callbacks capture this pointer; the Application is never deleted, so it outlives
    // them.
    Application* app = &application;
    panel.requestGeneration = [app](MapPoint corner1, MapPoint corner2, bool confirmed) {
      return app->CheckAndRequestGeneration(corner1, corner2, confirmed);
    };
    panel.describeRequest = [app](MapPoint corner1, MapPoint corner2) {
      return app->DescribeRequest(corner1, corner2);
    };
    panel.resumeOffer = [app] { return app->ResumeOffer(); };
    panel.requestResume = [app](bool confirmed) { return app->RequestResume(confirmed); };
    panel.describeResume = [app] { return app->DescribeResume(); };
    // Stored only once Init has returned; the message hook does not need it.
    Overlay* overlay = new Overlay();
    overlay->Init(panel);
    application.m_overlay = overlay;
    // Made before FillHookCalls because the tileCapture call uses m_tileCapture without a null
    // check.
    application.m_tileCapture = new TileCapture(application.GetRequest());
    FillHookCalls(application);
    // The hooks go in last, once every call they can make is in place.
    UseGameHooks();
    InstallHooks();
  };
  steps.toggleFreeCamera = [](Application& application) {
    if (application.m_cameraManager != nullptr) application.m_cameraManager->ToggleFreeCamera();
    if (application.m_overlay != nullptr) application.m_overlay->ToggleVisible();
  };
  steps.generateLevel = [](Application& application, MapPoint corner1, MapPoint corner2, float cellSize) {
    return GenerationRun(application.GetRequest(), application.GetRun(), application.m_cameraManager, corner1, corner2,
                         cellSize);
  };
  steps.resumeLevel = [](Application& application, const std::string& mapFolder, const RunRecord& record) {
    return ResumeRun(application.GetRequest(), application.GetRun(), application.m_cameraManager, mapFolder, record);
  };
  steps.moveFreeCamera = [](Application& application) {
    // Keys typed into a panel field are the GUI's, not the camera's.
    const Overlay* overlay = application.m_overlay;
    if (overlay != nullptr && overlay->GuiWantsKeyboard()) return;
    if (application.m_cameraManager != nullptr) application.m_cameraManager->UpdateMovement();
  };
  // The level object's address is the result; 0 means there is no level object or its short name
  // could not be read into `name`.
  steps.currentLevel = [](std::string* name) -> std::uint32_t {
    const game::Address level = game::LevelObject();
    if (level == 0 || !LevelShortName(name)) return 0;
    return level;
  };
  steps.applyCaptureSettings = &game::ApplyLevelCaptureSettings;
  steps.panelShown = [](Application& application) {
    return application.m_overlay != nullptr && application.m_overlay->IsVisible();
  };
  // Looks the swap chain up on each call; 0 stands for no renderer, no chain or a failed GetDesc,
  // and otherwise the DXGI_FORMAT value is returned as a plain number.
  steps.backBufferFormat = []() -> std::uint32_t {
    const game::Address renderer = game::Renderer();
    auto* swapChain =
        renderer != 0 ? static_cast<IDXGISwapChain*>(game::ToPointer(game::SwapChain(renderer))) : nullptr;
    DXGI_SWAP_CHAIN_DESC description;
    if (swapChain == nullptr || FAILED(swapChain->GetDesc(&description))) return 0;
    return static_cast<std::uint32_t>(description.BufferDesc.Format);
  };
  return steps;
}
