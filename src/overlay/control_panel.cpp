#include "overlay/control_panel.h"

#include <imgui.h>

#include <cstdio>

#include "base/duration_text.h"
#include "camera/camera_manager.h"
#include "camera/picking.h"
#include "game/game_host.h"
#include "tiles/capture_settings.h"
#include "tiles/generation_request.h"

namespace {

// A float input bound to `value`, or shown greyed out when there is nothing to edit.
void FloatInput(const char* label, float* value, float step, float fastStep, const char* format) {
  float unavailable = 0.0f;
  if (value == nullptr) ImGui::BeginDisabled();
  ImGui::InputFloat(label, value != nullptr ? value : &unavailable, step, fastStep, format);
  if (value == nullptr) ImGui::EndDisabled();
}

}  // namespace

void ControlPanel::Draw(const PanelContext& context) {
  CameraState* camera = context.cameraManager != nullptr ? &context.cameraManager->GetCamera() : nullptr;
  CaptureSettings* settings = context.settings;

  // Every frame: a size the user drags is undone at the next one.
  ImGui::SetNextWindowSize(ImVec2(kPanelWidth, kPanelHeight), ImGuiCond_Always);
  ImGui::Begin("Vantorel");

  FloatInput("Camera Speed", camera != nullptr ? &camera->speed : nullptr, 1.0f, 0.0f, "%.2f");
  FloatInput("Camera Height", camera != nullptr ? &camera->transform[3][1] : nullptr, 5.0f, 0.0f, "%.0f");
  // The game's orthographic view size, looked up afresh every frame.
  FloatInput("OrthoView Size", game::OrthoSizeInPlace(), 1.0f, 2.0f, "%.0f");
  FloatInput("Resolution", settings != nullptr ? &settings->cellSize : nullptr, 1.0f, 2.0f, "%.0f");
  if (settings != nullptr) {
    if (ImGui::InputInt("Level count", &settings->levelCount, 1, 0) && settings->levelCount <= 0) {
      settings->levelCount = 1;
    }
    ImGui::Checkbox("Disable fog", &settings->disableFog);
  }

  ImGui::Text("Click screen-to-world");
  ImGui::Text("X: %.2f", ClickWorldPoint[0]);
  ImGui::Text("Y: %.2f", ClickWorldPoint[1]);
  ImGui::Text("Drag screen-to-world");
  ImGui::Text("X: %.2f", DragWorldPoint[0]);
  ImGui::Text("Y: %.2f", DragWorldPoint[1]);

  if (ImGui::Button("Generate minimap", ImVec2(120.0f, 30.0f)) && context.requestGeneration != nullptr) {
    context.requestGeneration({ClickWorldPoint[0], ClickWorldPoint[1]}, {DragWorldPoint[0], DragWorldPoint[1]});
  }

  if (context.request != nullptr) {
    const RequestState state = context.request->State();
    if (state == RequestState::kRunning || state == RequestState::kCancelling) DrawProgress(*context.request);
  }

  ImGui::End();
}

void ControlPanel::DrawProgress(GenerationRequest& request) {
  const int levelIndex = request.LevelIndex();
  const int levels = request.LevelCount();
  const int done = request.CellsDone();
  const int total = request.CellsTotal();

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

  if (request.Cancelling()) {
    ImGui::Text("Stopping after this cell");
  } else if (ImGui::Button("Cancel")) {
    request.Cancel();
  }
}
