#pragma once
// The GUI window "Vantorel": the free camera's and the generation's inputs,
// the two picked world points, the button that requests a generation, and
// the progress of a running request.
#include <functional>
#include <string>

#include "base/map_point.h"
#include "camera/picking.h"
#include "generation/generation_request.h"
#include "generation/request_check.h"
#include "overlay/generation_progress.h"

class CameraManager;
struct PanelSettings;

constexpr float kPanelWidth = 300.0f;
constexpr float kPanelHeight = 480.0f;
// Lower than this the panel is not made, whatever room is left below it.
constexpr float kMinPanelHeight = 120.0f;
// Inputs leave room for their labels inside the panel's width.
constexpr float kInputWidth = 175.0f;

// What the panel edits and shows; owned by the application. Null entries are
// shown greyed out (or not at all).
struct PanelContext {
  // The library's own module: the overlay's shaders and message hook.
  void* module = nullptr;
  CameraManager* cameraManager = nullptr;
  PanelSettings* settings = nullptr;
  GenerationRequest* request = nullptr;
  // The application's answers, given to the panel when it is made.
  // "Generate minimap" with the two picked corners; `confirmed` is the
  // second press on a large request.
  std::function<RequestCheck(MapPoint corner1, MapPoint corner2, bool confirmed)> requestGeneration;
  // The request these corners would make now, for its cost.
  std::function<RequestInput(MapPoint corner1, MapPoint corner2)> describeRequest;
  // What "Resume" would finish (and why not, when its run.txt is damaged), the press (`confirmed`: the second press on
  // a large remainder), and what remains, for its cost.
  std::function<ResumeOfferState()> resumeOffer;
  std::function<RequestCheck(bool confirmed)> requestResume;
  std::function<RequestInput()> describeResume;
};

// What a confirmation was asked for: starting anything else needs its own.
struct ConfirmedRequest {
  bool resume = false;
  RequestSettings settings;
};
bool SameRequest(const ConfirmedRequest& first, const ConfirmedRequest& second);

class ControlPanel {
 public:
  // Draws the window inside a GUI frame (between NewFrame and Render).
  void Draw(const PanelContext& context);
  // Render thread, after each drawn frame: what the drag picked. The corners
  // are the panel's own: shown under "Click/Drag screen-to-world" and what
  // "Generate minimap" asks for.
  void TakePick(const PickedSquare& picked);
  MapPoint ClickWorldPoint() const { return m_clickWorldPoint; }
  MapPoint DragWorldPoint() const { return m_dragWorldPoint; }

 private:
  void DrawProgress(GenerationRequest& request);
  void DrawRequestButtons(const PanelContext& context, bool running);
  // The request the panel's values make now.
  ConfirmedRequest CurrentRequest(const PanelContext& context, bool resume) const;
  void TakeCheck(const RequestCheck& check, const ConfirmedRequest& request);

  GenerationProgress m_progress;
  // The drag's start and its snapped end on the ground; zero before any drag.
  MapPoint m_clickWorldPoint{0.0f, 0.0f};
  MapPoint m_dragWorldPoint{0.0f, 0.0f};
  // Why the last drag picked nothing, until one picks.
  std::string m_pickHint;
  // The last refusal or confirmation question, shown until the next press.
  std::string m_message;
  bool m_awaitingConfirmation = false;
  ConfirmedRequest m_confirming;
};
