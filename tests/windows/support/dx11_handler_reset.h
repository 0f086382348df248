#pragma once
// Puts the overlay renderer back as the library loads it, between tests: the
// library itself never takes its renderer down (it stays until the game ends).
#include <imgui.h>

#include "overlay/dx11_handler_win.h"

inline void ResetDx11Handler() {
  Dx11Handler::InvalidateDeviceObjects();
  if (ImGui::GetCurrentContext() != nullptr) ImGui::DestroyContext();
  Dx11Handler::State() = Dx11Handler::Dx11HandlerState{};
}
