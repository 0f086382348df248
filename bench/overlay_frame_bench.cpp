// CPU time of the overlay's GUI work per presented frame: queued input,
// the frame, the control panel's widgets, the render step and the drag
// selection (the Direct3D part is timed under Wine by overlay_frame_timing).
#include <benchmark/benchmark.h>
#include <imgui.h>

#include "camera/camera_manager.h"
#include "game/game_build.h"
#include "generation/generation_request.h"
#include "overlay/dx11_handler.h"
#include "overlay/headless_imgui.h"
#include "overlay/overlay.h"
#include "overlay/panel_settings.h"
#include "support/fake_game.h"

namespace {

int g_vertices = 0;

void OverlayFrame(benchmark::State& state) {
  FakeGame game;
  const game::Address renderer = game.Allocate(256);
  const game::Address camera = game.Allocate(4096);
  const game::Address viewSettings = game.Allocate(256);
  game.SetRoot(game::address::RendererRoot, renderer);
  game.SetRoot(game::address::CameraRoot, camera);
  game.SetVirtualResult(camera, game::offset::CameraViewSettingsOperation, viewSettings);
  game.Set<std::uint32_t>(renderer + game::offset::RendererScreenWidth, 1920);
  game.Set<std::uint32_t>(renderer + game::offset::RendererScreenHeight, 1080);
  game.Set<float>(camera + game::offset::CameraOrthoWidth, 1920.0f);
  game.Set<float>(camera + game::offset::CameraOrthoHeight, 1080.0f);
  game.Set<std::uint32_t>(camera + game::offset::CameraIsOrthographic, 1);
  game::g_gameCalls.getDebugDrawer = [] { return game::Address{1}; };
  game::g_gameCalls.drawRectangle = [](game::Address, const float*, const float*, std::uint32_t) {};
  game::g_gameCalls.drawLine = [](game::Address, const float*, const float*, std::uint32_t) {};

  HeadlessImGui gui(1920.0f, 1080.0f);
  PanelSettings settings;
  settings.cellSize = 100.0f;
  GenerationRequest request;
  CameraManager cameraManager;
  PanelContext context;
  context.cameraManager = &cameraManager;
  context.settings = &settings;
  context.request = &request;

  g_overlayBackend = {};
  g_overlayBackend.init = [](void*) {
    Dx11Handler::ConfigureImGui(nullptr);
    return Result();
  };
  g_overlayBackend.newFrame = [] {
    ImGui::NewFrame();
    return true;
  };
  g_overlayBackend.renderDrawData = [](ImDrawData* drawData) { g_vertices = drawData->TotalVtxCount; };
  Overlay overlay;
  overlay.Init(context);
  overlay.ToggleVisible();

  // A drag over the game view in progress, with the mouse moving each frame.
  ImGuiIO& io = ImGui::GetIO();
  io.MousePos = ImVec2(900.0f, 500.0f);
  overlay.DrawControlPanel();
  io.MouseDown[0] = true;
  float x = 1300.0f;
  for (auto _ : state) {
    x = x < 1800.0f ? x + 1.0f : 1300.0f;
    Dx11Handler::QueueWindowMessage(window_message::kMouseMove, 0,
                                    static_cast<std::intptr_t>(static_cast<int>(x)) | (300 << 16));
    overlay.DrawControlPanel();
  }
  state.counters["vertices"] = g_vertices;
  g_overlayBackend = {};
}
BENCHMARK(OverlayFrame);

}  // namespace

BENCHMARK_MAIN();
