#include "overlay/control_panel.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <cstdio>

#include "base/duration_text.h"
#include "base/number_text.h"
#include "camera/camera_manager.h"
#include "overlay/panel_settings.h"

namespace {

// A float input with - and + buttons, laid out as the GUI's own numeric
// inputs are (the same IDs and places), showing the shortest text that reads
// back to the value. Greyed out and read-only when there is nothing to edit
// or it must not change now. True when the value changed.
bool FloatField(const char* label, float* value, float step, float fastStep, bool locked = false) {
  float unavailable = 0.0f;
  float* bound = value != nullptr ? value : &unavailable;
  const bool disabled = value == nullptr || locked;
  if (disabled) ImGui::BeginDisabled();
  ImGuiStyle& style = ImGui::GetStyle();
  const float buttonSide = ImGui::GetFrameHeight();
  bool changed = false;
  ImGui::BeginGroup();
  ImGui::PushID(label);
  ImGui::SetNextItemWidth(ImMax(1.0f, ImGui::CalcItemWidth() - (buttonSide + style.ItemInnerSpacing.x) * 2.0f));
  char text[kShortestFloatTextSize];
  ShortestFloatText(*bound, text, sizeof text);
  // The label pushed above and "" give the field the label's own ID.
  if (ImGui::InputText("", text, sizeof text,
                       ImGuiInputTextFlags_CharsScientific | ImGuiInputTextFlags_AutoSelectAll)) {
    float typed = 0.0f;
    if (ParseFloatText(text, &typed)) {
      *bound = typed;
      changed = true;
    }
  }
  const ImVec2 padding = style.FramePadding;
  style.FramePadding.x = style.FramePadding.y;
  const float stepNow = ImGui::GetIO().KeyCtrl && fastStep != 0.0f ? fastStep : step;
  const ImGuiButtonFlags repeat = ImGuiButtonFlags_Repeat;
  ImGui::SameLine(0.0f, style.ItemInnerSpacing.x);
  if (ImGui::ButtonEx("-", ImVec2(buttonSide, buttonSide), repeat)) {
    *bound -= stepNow;
    changed = true;
  }
  ImGui::SameLine(0.0f, style.ItemInnerSpacing.x);
  if (ImGui::ButtonEx("+", ImVec2(buttonSide, buttonSide), repeat)) {
    *bound += stepNow;
    changed = true;
  }
  ImGui::SameLine(0.0f, style.ItemInnerSpacing.x);
  ImGui::TextUnformatted(label);
  style.FramePadding = padding;
  ImGui::PopID();
  ImGui::EndGroup();
  if (disabled) ImGui::EndDisabled();
  return changed;
}

bool SamePoint(MapPoint a, MapPoint b) { return a.x == b.x && a.z == b.z; }

// The panel's height below where it stands (as the last frame left it).
float PanelHeight(const ImGuiWindow* window) {
  const float display = ImGui::GetIO().DisplaySize.y;
  if (window == nullptr || !(display > 0.0f)) return kPanelHeight;
  return ImClamp(display - window->Pos.y, kMinPanelHeight, kPanelHeight);
}

}  // namespace

bool SameRequest(const ConfirmedRequest& first, const ConfirmedRequest& second) {
  const RequestSettings& a = first.settings;
  const RequestSettings& b = second.settings;
  return first.resume == second.resume && SamePoint(a.corner1, b.corner1) && SamePoint(a.corner2, b.corner2) &&
         a.cellSize == b.cellSize && a.levelCount == b.levelCount && a.settle.frames == b.settle.frames &&
         a.settle.milliseconds == b.settle.milliseconds && a.settle.untilStill == b.settle.untilStill &&
         a.checkedWidth == b.checkedWidth && a.checkedHeight == b.checkedHeight;
}

void ControlPanel::Draw(const PanelContext& context) {
  CameraManager* camera = context.cameraManager;
  PanelSettings* settings = context.settings;

  // Every frame: a size the user drags is undone at the next one. The panel
  // stays where the user put it, and ends at the display's bottom edge when
  // it would run past it: what does not fit then scrolls, so all of it is
  // reachable in a low window.
  ImGui::SetNextWindowSize(ImVec2(kPanelWidth, PanelHeight(ImGui::FindWindowByName("Vantorel"))), ImGuiCond_Always);
  ImGui::Begin("Vantorel");
  ImGui::PushItemWidth(kInputWidth);

  // A request keeps the values it started with: while it runs the fields
  // show its own values, read-only.
  const RequestState state = context.request != nullptr ? context.request->State() : RequestState::kIdle;
  const bool running = state != RequestState::kIdle;
  RequestSettings shown;
  if (running) shown = context.request->Settings();
  // The camera's pose is the worker's: the panel asks for a speed and a
  // height, which the worker takes before it next moves the camera.
  float speed = camera != nullptr ? camera->WantedSpeed() : 0.0f;
  const bool speedEdited = FloatField("Camera Speed", camera != nullptr ? &speed : nullptr, 1.0f, 0.0f);
  if (speedEdited && camera != nullptr) camera->SetWantedSpeed(speed);
  float height = camera != nullptr ? camera->ShownHeight() : 0.0f;
  const bool heightEdited = FloatField("Camera Height", camera != nullptr ? &height : nullptr, 5.0f, 0.0f, running);
  if (heightEdited && camera != nullptr) camera->RequestHeight(height);
  // The game's orthographic view size is the worker's too: the panel shows
  // what it published and asks it for a new size.
  float orthoSize = 0.0f;
  const bool hasView = camera != nullptr && camera->ShownViewSize(&orthoSize);
  if (FloatField("OrthoView Size", hasView ? &orthoSize : nullptr, 1.0f, 2.0f, running) && hasView) {
    camera->RequestViewSize(orthoSize);
  }
  FloatField("Resolution", running ? &shown.cellSize : (settings != nullptr ? &settings->cellSize : nullptr), 1.0f,
             2.0f, running);
  if (settings != nullptr) {
    if (running) ImGui::BeginDisabled();
    int* levelCount = running ? &shown.levelCount : &settings->levelCount;
    if (ImGui::InputInt("Level count", levelCount, 1, 0) && !running && settings->levelCount <= 0) {
      settings->levelCount = 1;
    }
    bool disableFog = settings->disableFog.load(std::memory_order_acquire);
    if (ImGui::Checkbox("Disable fog", &disableFog)) settings->disableFog.store(disableFog, std::memory_order_release);
    // How long each cell settles once the game has taken its pose.
    int* settleFrames = running ? &shown.settle.frames : &settings->settleFrames;
    if (ImGui::InputInt("Settle frames", settleFrames, 1, 0) && !running) {
      settings->settleFrames = ClampSettle({settings->settleFrames, 0, false}).frames;
    }
    int* settleMilliseconds = running ? &shown.settle.milliseconds : &settings->settleMilliseconds;
    if (ImGui::InputInt("Settle ms", settleMilliseconds, 100, 0) && !running) {
      settings->settleMilliseconds = ClampSettle({1, settings->settleMilliseconds, false}).milliseconds;
    }
    ImGui::Checkbox("Until still", running ? &shown.settle.untilStill : &settings->untilStill);
    if (running) ImGui::EndDisabled();
  }
  ImGui::PopItemWidth();

  ImGui::Text("Click screen-to-world");
  ImGui::Text("X: %.2f", m_clickWorldPoint.x);
  ImGui::Text("Y: %.2f", m_clickWorldPoint.z);
  ImGui::Text("Drag screen-to-world");
  ImGui::Text("X: %.2f", m_dragWorldPoint.x);
  ImGui::Text("Y: %.2f", m_dragWorldPoint.z);
  if (!m_pickHint.empty()) ImGui::TextWrapped("%s", m_pickHint.c_str());

  DrawRequestButtons(context, running);

  if (state == RequestState::kRunning || state == RequestState::kCancelling) DrawProgress(*context.request);

  ImGui::End();
}

ConfirmedRequest ControlPanel::CurrentRequest(const PanelContext& context, bool resume) const {
  ConfirmedRequest request;
  request.resume = resume;
  // The back buffer the overlay draws on: its height is the tile side, so
  // a resize changes what a confirmation agreed to.
  const ImVec2 display = ImGui::GetIO().DisplaySize;
  request.settings.checkedWidth = display.x > 0.0f ? static_cast<std::uint32_t>(display.x) : 0;
  request.settings.checkedHeight = display.y > 0.0f ? static_cast<std::uint32_t>(display.y) : 0;
  if (resume) return request;
  request.settings.corner1 = m_clickWorldPoint;
  request.settings.corner2 = m_dragWorldPoint;
  if (context.settings != nullptr) {
    request.settings.cellSize = context.settings->cellSize;
    request.settings.levelCount = context.settings->levelCount;
    request.settings.settle = {context.settings->settleFrames, context.settings->settleMilliseconds,
                               context.settings->untilStill};
  }
  return request;
}

void ControlPanel::TakePick(const PickedSquare& picked) {
  switch (picked.outcome) {
    case PickOutcome::kCorners:
      m_clickWorldPoint = picked.corner1;
      m_dragWorldPoint = picked.corner2;
      m_pickHint.clear();
      break;
    case PickOutcome::kNotOrthographic:
      // The square on screen is not what the old corners would capture.
      m_clickWorldPoint = m_dragWorldPoint = MapPoint{0.0f, 0.0f};
      m_pickHint = "A drag picks corners only from above: switch on the free camera (F1) first";
      break;
    case PickOutcome::kNothing:
    case PickOutcome::kNoWholeCells:
      break;
  }
}

void ControlPanel::TakeCheck(const RequestCheck& check, const ConfirmedRequest& request) {
  m_message = check.verdict == RequestVerdict::kAccept ? "" : check.message;
  m_awaitingConfirmation = check.verdict == RequestVerdict::kConfirm;
  m_confirming = request;
}

void ControlPanel::DrawRequestButtons(const PanelContext& context, bool running) {
  const ConfirmedRequest current = CurrentRequest(context, false);
  const MapPoint corner1 = current.settings.corner1;
  const MapPoint corner2 = current.settings.corner2;
  const bool noArea = SamePoint(corner1, corner2);
  // The button says when there is nothing to capture yet; while a request
  // runs it is visibly out of use.
  const char* label = noArea && !running ? "Drag area first###generate" : "Generate minimap###generate";
  if (running) ImGui::BeginDisabled();
  if (ImGui::Button(label, ImVec2(120.0f, 30.0f)) && context.requestGeneration != nullptr) {
    TakeCheck(context.requestGeneration(corner1, corner2, false), current);
  }
  if (running) ImGui::EndDisabled();
  const ResumeOfferState offer = context.resumeOffer != nullptr ? context.resumeOffer() : ResumeOfferState{};
  const bool resumable = !running && !offer.folder.empty() && offer.refusal.empty() && context.requestResume != nullptr;
  if (resumable) {
    ImGui::SameLine();
    if (ImGui::Button("Resume", ImVec2(80.0f, 30.0f))) {
      TakeCheck(context.requestResume(false), CurrentRequest(context, true));
    }
  }
  if (running) {
    m_awaitingConfirmation = false;
    m_message.clear();
    return;
  }
  // A large request starts only from this second press, which names its
  // size; any change to what it would start withdraws the question.
  if (m_awaitingConfirmation) {
    const ConfirmedRequest now = CurrentRequest(context, m_confirming.resume);
    if (!SameRequest(now, m_confirming) || (m_confirming.resume && !resumable)) {
      m_awaitingConfirmation = false;
      m_message.clear();
    } else if (ImGui::Button("Start anyway")) {
      const RequestCheck check = m_confirming.resume ? context.requestResume(true)
                                 : context.requestGeneration != nullptr
                                     ? context.requestGeneration(corner1, corner2, true)
                                     : RequestCheck{};
      TakeCheck(check, m_confirming);
      m_awaitingConfirmation = false;
    }
  }
  const char* join = kNoBreakSpace;
  if (!m_message.empty()) ImGui::TextWrapped("%s", m_message.c_str());
  // Why the last request stopped, until the next one starts.
  const std::string stopCause = context.request != nullptr ? context.request->Progress().StopCause() : "";
  if (!stopCause.empty()) ImGui::TextWrapped("%s", stopCause.c_str());
  if (!offer.folder.empty() && !offer.refusal.empty()) {
    ImGui::TextWrapped("Unfinished: %s cannot be resumed: %s", offer.folder.c_str(), offer.refusal.c_str());
  } else if (!offer.folder.empty()) {
    std::string line = "Unfinished: " + offer.folder;
    if (offer.tilesTotal > 0) {
      line += " (" + std::to_string(offer.tilesWritten) + " of " + CountText(offer.tilesTotal, "tile", "tiles", join) +
              " written)";
    }
    ImGui::TextWrapped("%s", line.c_str());
    if (context.describeResume != nullptr) {
      ImGui::TextWrapped("%s", CostText(EstimateCost(context.describeResume()), join, "Resume").c_str());
    }
  }
  if (!noArea && context.describeRequest != nullptr) {
    ImGui::TextWrapped("%s", CostText(EstimateCost(context.describeRequest(corner1, corner2)), join).c_str());
  }
}

void ControlPanel::DrawProgress(GenerationRequest& request) {
  const RequestProgress& progress = request.Progress();
  const int levelIndex = progress.LevelIndex();
  const int levels = progress.LevelCount();
  const int done = progress.CellsDone();
  const int total = progress.CellsTotal();
  const char* join = kNoBreakSpace;

  ImGui::Separator();
  ImGui::Text("Level %d of %d", levelIndex + 1, levels);
  char overlayText[48];
  std::snprintf(overlayText, sizeof overlayText, "%d / %d%scells", done, total, join);
  const float fraction = total > 0 ? static_cast<float>(done) / static_cast<float>(total) : 0.0f;
  ImGui::ProgressBar(fraction, ImVec2(-1.0f, 0.0f), overlayText);

  // The whole request's time left, at the pace its cells have had so far;
  // it stands still while the run waits for a back buffer.
  const std::string waiting = progress.WaitingText();
  const double requestTotal = progress.RequestCells();
  const double requestDone = progress.RequestCellsDone();
  const int totalShown = requestTotal < 2.0e9 ? static_cast<int>(requestTotal) : 2000000000;
  const int doneShown = requestDone < 2.0e9 ? static_cast<int>(requestDone) : 2000000000;
  const double left = m_progress.Update(0, doneShown, totalShown, ImGui::GetTime(), !waiting.empty());
  if (left < 0.0) {
    ImGui::Text("Time left: estimating");
  } else {
    char duration[48];
    FormatDuration(left, duration, sizeof duration, join);
    ImGui::Text("Time left: %s", duration);
  }

  if (request.Cancelling()) {
    ImGui::Text("Stopping after this cell");
  } else if (ImGui::Button("Cancel")) {
    request.Cancel();
  }
  if (!waiting.empty()) ImGui::TextWrapped("%s", waiting.c_str());
}
