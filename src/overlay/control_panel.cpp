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

// A float input bound to `value`, or shown greyed out when there is nothing
// to edit or it must not change now.
void FloatInput(const char* label, float* value, float step, float fastStep, const char* format, bool locked = false) {
  float unavailable = 0.0f;
  const bool disabled = value == nullptr || locked;
  if (disabled) ImGui::BeginDisabled();
  ImGui::InputFloat(label, value != nullptr ? value : &unavailable, step, fastStep, format);
  if (disabled) ImGui::EndDisabled();
}

}  // namespace

void ControlPanel::Draw(const PanelContext& context) {
  CameraState* camera = context.cameraManager != nullptr ? &context.cameraManager->GetCamera() : nullptr;
  CaptureSettings* settings = context.settings;

  // Every frame: a size the user drags is undone at the next one.
  ImGui::SetNextWindowSize(ImVec2(kPanelWidth, kPanelHeight), ImGuiCond_Always);
  ImGui::Begin("Vantorel");
  ImGui::PushItemWidth(kInputWidth);

  // A request keeps the values it started with: what it reads is read-only
  // until it ends.
  const RequestState state = context.request != nullptr ? context.request->State() : RequestState::kIdle;
  const bool running = state != RequestState::kIdle;
  FloatInput("Camera Speed", camera != nullptr ? &camera->speed : nullptr, 1.0f, 0.0f, "%.2f");
  FloatInput("Camera Height", camera != nullptr ? &camera->transform[3][1] : nullptr, 5.0f, 0.0f, "%.0f", running);
  // The game's orthographic view size, looked up afresh every frame.
  FloatInput("OrthoView Size", game::OrthoSizeInPlace(), 1.0f, 2.0f, "%.0f", running);
  FloatInput("Resolution", settings != nullptr ? &settings->cellSize : nullptr, 1.0f, 2.0f, "%.0f", running);
  if (settings != nullptr) {
    if (running) ImGui::BeginDisabled();
    if (ImGui::InputInt("Level count", &settings->levelCount, 1, 0) && settings->levelCount <= 0) {
      settings->levelCount = 1;
    }
    ImGui::Checkbox("Disable fog", &settings->disableFog);
    // How long each cell settles once the game has taken its pose.
    if (ImGui::InputInt("Settle frames", &settings->settleFrames, 1, 0)) {
      settings->settleFrames = ClampSettle({settings->settleFrames, 0, false}).frames;
    }
    if (ImGui::InputInt("Settle ms", &settings->settleMilliseconds, 100, 0)) {
      settings->settleMilliseconds = ClampSettle({1, settings->settleMilliseconds, false}).milliseconds;
    }
    ImGui::Checkbox("Until still", &settings->untilStill);
    if (running) ImGui::EndDisabled();
  }
  ImGui::PopItemWidth();

  ImGui::Text("Click screen-to-world");
  ImGui::Text("X: %.2f", ClickWorldPoint[0]);
  ImGui::Text("Y: %.2f", ClickWorldPoint[1]);
  ImGui::Text("Drag screen-to-world");
  ImGui::Text("X: %.2f", DragWorldPoint[0]);
  ImGui::Text("Y: %.2f", DragWorldPoint[1]);

  DrawRequestButtons(context, running);

  if (state == RequestState::kRunning || state == RequestState::kCancelling) DrawProgress(*context.request);

  ImGui::End();
}

void ControlPanel::DrawRequestButtons(const PanelContext& context, bool running) {
  const MapPoint corner1{ClickWorldPoint[0], ClickWorldPoint[1]};
  const MapPoint corner2{DragWorldPoint[0], DragWorldPoint[1]};
  const bool noArea = corner1.x == corner2.x && corner1.y == corner2.y;
  // The button says when there is nothing to capture yet.
  const char* label = noArea ? "Drag area first###generate" : "Generate minimap###generate";
  if (ImGui::Button(label, ImVec2(120.0f, 30.0f)) && context.requestGeneration != nullptr) {
    const RequestCheck check = context.requestGeneration(corner1, corner2, false);
    m_message = check.verdict == RequestVerdict::kAccept ? "" : check.message;
    m_awaitingConfirmation = check.verdict == RequestVerdict::kConfirm;
    m_confirmCorner1 = corner1;
    m_confirmCorner2 = corner2;
  }
  const std::string offer = context.resumeOffer != nullptr ? context.resumeOffer() : "";
  const std::string refusal = context.resumeRefusal != nullptr ? context.resumeRefusal() : "";
  if (!running && !offer.empty() && refusal.empty() && context.requestResume != nullptr) {
    ImGui::SameLine();
    if (ImGui::Button("Resume", ImVec2(80.0f, 30.0f))) {
      m_message = context.requestResume();
      m_awaitingConfirmation = false;
    }
  }
  if (running) {
    m_awaitingConfirmation = false;
    m_message.clear();
    return;
  }
  // A large request starts only from this second press, which names its size.
  if (m_awaitingConfirmation) {
    const bool sameArea = m_confirmCorner1.x == corner1.x && m_confirmCorner1.y == corner1.y &&
                          m_confirmCorner2.x == corner2.x && m_confirmCorner2.y == corner2.y;
    if (!sameArea) {
      m_awaitingConfirmation = false;
      m_message.clear();
    } else if (ImGui::Button("Start anyway") && context.requestGeneration != nullptr) {
      const RequestCheck check = context.requestGeneration(corner1, corner2, true);
      m_message = check.verdict == RequestVerdict::kAccept ? "" : check.message;
      m_awaitingConfirmation = false;
    }
  }
  if (!m_message.empty()) {
    ImGui::TextWrapped("%s", m_message.c_str());
  } else if (!offer.empty() && !refusal.empty()) {
    ImGui::TextWrapped("Unfinished: %s cannot be resumed: %s", offer.c_str(), refusal.c_str());
  } else if (!offer.empty()) {
    ImGui::TextWrapped("Unfinished: %s", offer.c_str());
  }
  if (!noArea && context.describeRequest != nullptr) {
    ImGui::TextWrapped("%s", CostText(EstimateCost(context.describeRequest(corner1, corner2))).c_str());
  }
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

  // The whole request's time left, at the pace its cells have had so far.
  const double requestTotal = request.RequestCells();
  const double requestDone = request.RequestCellsDone();
  const int totalShown = requestTotal < 2.0e9 ? static_cast<int>(requestTotal) : 2000000000;
  const int doneShown = requestDone < 2.0e9 ? static_cast<int>(requestDone) : 2000000000;
  const double left = m_progress.Update(0, doneShown, totalShown, ImGui::GetTime());
  if (left < 0.0) {
    ImGui::Text("Time left: estimating");
  } else {
    char duration[32];
    FormatDuration(left, duration, sizeof duration);
    ImGui::Text("Time left: %s", duration);
  }

  if (request.Cancelling()) {
    ImGui::Text("Stopping after this cell");
  } else if (ImGui::Button("Cancel")) {
    request.Cancel();
  }
  const std::string waiting = request.WaitingText();
  if (!waiting.empty()) ImGui::TextWrapped("%s", waiting.c_str());
}
