#include "overlay/control_panel.h"

#include <imgui.h>

#include <cstdio>

#include "app/application.h"
#include "camera/camera_manager.h"
#include "camera/picking.h"
#include "game/game_host.h"

namespace {

// The free camera the panel edits; null before the camera manager exists.
CameraState* PanelCamera() {
  if (g_application == nullptr || g_application->GetCameraManager() == nullptr) return nullptr;
  return &g_application->GetCameraManager()->GetCamera();
}

// The game's orthographic view size, looked up afresh every frame.
float* OrthoSize() {
  const game::Address viewSettings = game::ViewSettings();
  if (viewSettings == 0) return nullptr;
  return static_cast<float*>(game::ToPointer(game::MemberAddress(viewSettings, game::offset::ViewSettingsOrthoSize)));
}

// A float input bound to `value`, or shown greyed out when there is nothing to edit.
void FloatInput(const char* label, float* value, float step, float fastStep, const char* format) {
  float unavailable = 0.0f;
  if (value == nullptr) ImGui::BeginDisabled();
  ImGui::InputFloat(label, value != nullptr ? value : &unavailable, step, fastStep, format);
  if (value == nullptr) ImGui::EndDisabled();
}

}  // namespace

void ControlPanel::Draw() {
  if (g_application == nullptr) return;
  Application& app = *g_application;
  CameraState* camera = PanelCamera();

  // Every frame: a size the user drags is undone at the next one.
  ImGui::SetNextWindowSize(ImVec2(kPanelWidth, kPanelHeight), ImGuiCond_Always);
  ImGui::Begin("Vantorel");

  FloatInput("Camera Speed", camera != nullptr ? &camera->speed : nullptr, 1.0f, 0.0f, "%.2f");
  FloatInput("Camera Height", camera != nullptr ? &camera->transform[3][1] : nullptr, 5.0f, 0.0f, "%.0f");
  FloatInput("OrthoView Size", OrthoSize(), 1.0f, 2.0f, "%.0f");
  FloatInput("Resolution", app.GetCellSize(), 1.0f, 2.0f, "%.0f");
  int* levelCount = app.GetLevelCount();
  if (ImGui::InputInt("Level count", levelCount, 1, 0) && *levelCount <= 0) *levelCount = 1;
  ImGui::Checkbox("Disable fog", app.GetDisableFog());

  ImGui::Text("Click screen-to-world");
  ImGui::Text("X: %.2f", ClickWorldPoint[0]);
  ImGui::Text("Y: %.2f", ClickWorldPoint[1]);
  ImGui::Text("Drag screen-to-world");
  ImGui::Text("X: %.2f", DragWorldPoint[0]);
  ImGui::Text("Y: %.2f", DragWorldPoint[1]);

  if (ImGui::Button("Generate minimap", ImVec2(120.0f, 30.0f))) {
    app.RequestGeneration({ClickWorldPoint[0], ClickWorldPoint[1]}, {DragWorldPoint[0], DragWorldPoint[1]});
  }

  if (app.m_requestInProgress.load(std::memory_order_acquire)) DrawProgress();

  ImGui::End();
}

void ControlPanel::DrawProgress() {
  Application& app = *g_application;
  const int levelIndex = app.m_levelIndex.load(std::memory_order_acquire);
  const int levels = app.m_levelsInRequest.load(std::memory_order_acquire);
  const int done = app.m_cellsDone.load(std::memory_order_acquire);
  const int total = app.m_cellsTotal.load(std::memory_order_acquire);

  ImGui::Separator();
  ImGui::Text("Level %d of %d", levelIndex + 1, levels);
  char overlayText[48];
  std::snprintf(overlayText, sizeof overlayText, "%d / %d cells", done, total);
  const float fraction = total > 0 ? static_cast<float>(done) / static_cast<float>(total) : 0.0f;
  ImGui::ProgressBar(fraction, ImVec2(-1.0f, 0.0f), overlayText);

  const double left = m_progress.Update(levelIndex, done, total, ImGui::GetTime());
  if (left < 0.0) {
    ImGui::Text("Time left in this level: estimating");
  } else {
    char duration[32];
    FormatDuration(left, duration, sizeof duration);
    ImGui::Text("Time left in this level: %s", duration);
  }

  if (app.m_cancelRequested.load(std::memory_order_acquire)) {
    ImGui::Text("Stopping after this cell");
  } else if (ImGui::Button("Cancel")) {
    app.m_cancelRequested.store(true, std::memory_order_release);
  }
}
