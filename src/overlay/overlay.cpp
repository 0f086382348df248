#include "overlay/overlay.h"

#include <imgui.h>

#include "base/log.h"
#include "game/game_build.h"
#include "generation/generation_request.h"
#include "overlay/drag_selection.h"
#include "overlay/dx11_handler.h"
#include "overlay/panel_settings.h"

OverlayBackend g_overlayBackend;

void Overlay::Init(const PanelContext& context) {
  m_ready.store(false);
  m_context = context;
  const Result started = g_overlayBackend.init != nullptr
                             ? g_overlayBackend.init(context.module)
                             : Result::Failure("starting the overlay", "no renderer to draw with");
  if (!started.Ok()) {
    LogError("Failed to initialize ImGui DX11 handler. %s", started.Text().c_str());
    return;
  }
  if (g_overlayBackend.installMessageHook != nullptr) {
    m_messageHook = g_overlayBackend.installMessageHook(context.module);
  }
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
  if (!visible) m_guiWantsKeyboard.store(false, std::memory_order_release);
  // The game's own cursor handling follows the overlay.
  const game::GameCalls& calls = game::g_gameCalls;
  game::Address input = game::InputObject();
  if (input != 0 && calls.virtualBoolBool != nullptr) {
    calls.virtualBoolBool(input, game::offset::InputCursorOperation, visible, true);
  }
  input = game::InputObject();
  if (input != 0 && calls.virtualBool != nullptr) {
    calls.virtualBool(input, game::offset::InputCaptureOperation, visible);
  }
}

void Overlay::DrawControlPanel() {
  if (!m_ready.load()) return;
  // Input reaches the GUI whether or not the overlay is shown: while hidden
  // all of it at once, while shown one frame's worth per frame.
  if (!m_visible.load()) {
    Dx11Handler::ApplyAllWindowMessages();
    return;
  }
  Dx11Handler::ApplyWindowMessagesForFrame();

  if (g_overlayBackend.newFrame != nullptr && g_overlayBackend.newFrame()) {
    m_panel.Draw(m_context);
    ImGui::Render();
    if (g_overlayBackend.renderDrawData != nullptr) g_overlayBackend.renderDrawData(ImGui::GetDrawData());
    m_wantsMouse = ImGui::GetIO().WantCaptureMouse;
    // A frame drawn just after the overlay was hidden must not publish.
    m_guiWantsKeyboard.store(ImGui::GetIO().WantCaptureKeyboard && m_visible.load(), std::memory_order_release);
    const bool requestActive = m_context.request != nullptr && m_context.request->State() != RequestState::kIdle;
    if (m_context.settings != nullptr) {
      m_panel.TakePick(m_selection.Update(m_wantsMouse, requestActive, m_context.settings->cellSize));
    }
  }
}
