#include "overlay/overlay.h"

#include <imgui.h>

#include "app/log.h"
#include "app/platform.h"
#include "camera/picking.h"
#include "game/game_host.h"
#include "overlay/dx11_handler.h"

OverlayBackend g_overlayBackend;

void Overlay::Init() {
  m_ready.store(false);
  if (g_overlayBackend.init == nullptr || !g_overlayBackend.init()) {
    LogError("Failed to initialize ImGui DX11 handler. GetLastError 0x%X", g_platform.lastError());
    return;
  }
  if (g_overlayBackend.installMessageHook != nullptr) m_messageHook = g_overlayBackend.installMessageHook();
  m_visible.store(false);
  m_wantsMouse = false;

  // The classic colour set, as the panel was first designed with.
  ImGui::StyleColorsClassic();
  ImGuiStyle& style = ImGui::GetStyle();
  style.WindowRounding = 0.0f;
  style.ChildRounding = 0.0f;
  const ImVec4 titleBar(kTitleBarColour[0], kTitleBarColour[1], kTitleBarColour[2], kTitleBarColour[3]);
  style.Colors[ImGuiCol_TitleBg] = titleBar;
  style.Colors[ImGuiCol_TitleBgActive] = titleBar;

  m_ready.store(true);
}

void Overlay::ToggleVisible() {
  const bool visible = !m_visible.load();
  m_visible.store(visible);
  // The game's own cursor handling follows the overlay.
  const game::GameCalls& calls = game::g_gameCalls;
  game::Address input = game::InputObject();
  if (input != 0 && calls.virtualBoolBool != nullptr) {
    calls.virtualBoolBool(input, game::offset::InputCursorOperation, visible, true);
  }
  input = game::InputObject();
  if (input != 0 && calls.virtualBool != nullptr)
    calls.virtualBool(input, game::offset::InputCaptureOperation, visible);
}

void Overlay::DrawControlPanel() {
  // Announce the frame before looking at the ready flag; Shutdown clears the
  // flag before looking at this one, so one of the two always sees the other.
  m_drawing.store(true);
  if (!m_ready.load()) {
    m_drawing.store(false);
    return;
  }
  // Input reaches the GUI whether or not the overlay is shown.
  Dx11Handler::ApplyQueuedWindowMessages();

  if (m_visible.load() && g_overlayBackend.newFrame != nullptr && g_overlayBackend.newFrame()) {
    m_panel.Draw();
    ImGui::Render();
    if (g_overlayBackend.renderDrawData != nullptr) g_overlayBackend.renderDrawData(ImGui::GetDrawData());
    m_wantsMouse = ImGui::GetIO().WantCaptureMouse;
    UpdateDragSelection(m_wantsMouse);
  }
  m_drawing.store(false);
}

void Overlay::Shutdown() {
  m_ready.store(false);
  m_visible.store(false);
  while (m_drawing.load()) g_platform.sleepMilliseconds(1);
  if (g_overlayBackend.invalidateDeviceObjects != nullptr) g_overlayBackend.invalidateDeviceObjects();
  if (g_overlayBackend.shutdown != nullptr) g_overlayBackend.shutdown();
}
