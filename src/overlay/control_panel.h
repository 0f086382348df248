#pragma once
// The GUI window "Vantorel": the free camera's and the generation's inputs,
// the two picked world points, the button that requests a generation, and
// the progress of a running request.
#include "overlay/generation_progress.h"

constexpr float kPanelWidth = 300.0f;
constexpr float kPanelHeight = 400.0f;

class ControlPanel {
 public:
  // Draws the window inside a GUI frame (between NewFrame and Render).
  void Draw();

 private:
  void DrawProgress();

  GenerationProgress m_progress;
};
