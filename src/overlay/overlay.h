#pragma once
// The on-screen GUI as the rest of the system sees it: brought up on the
// game's device, shown and hidden with the free camera, drawn once per
// presented frame while shown. It stays until the game ends.
#include <atomic>

#include "base/map_point.h"
#include "base/result.h"
#include "overlay/control_panel.h"
#include "overlay/drag_selection.h"

struct ImDrawData;

// The renderer and the input hook the overlay drives. The DLL points these at
// the Direct3D 11 handler and the window-message hook; tests at fakes. An
// empty entry does nothing (init and newFrame then count as failed).
struct OverlayBackend {
  // Brings up the renderer and the GUI context on the game's device; module
  // is the library's own, which holds the shaders. A failure names the step
  // and its cause ("no device").
  Result (*init)(void* module) = nullptr;
  // Installs the window-message hook; the handle, or null (failures are logged there).
  void* (*installMessageHook)(void* module) = nullptr;
  // Starts a GUI frame; false when no frame was started.
  bool (*newFrame)() = nullptr;
  void (*renderDrawData)(ImDrawData* drawData) = nullptr;
};
extern OverlayBackend g_overlayBackend;

// Title-bar colour of the panel, active or not.
constexpr float kTitleBarColour[4] = {0.10f, 0.09f, 0.12f, 1.00f};

class Overlay {
 public:
  // On the worker thread, after the camera manager exists. The context's
  // objects outlive the overlay.
  void Init(const PanelContext& context);
  // On the worker thread, at F1, after the free camera has been toggled.
  void ToggleVisible();
  // On the render thread, for every presented frame.
  void DrawControlPanel();

  bool IsVisible() const { return m_visible.load(std::memory_order_acquire); }
  bool IsReady() const { return m_ready.load(std::memory_order_acquire); }
  void* MessageHook() const { return m_messageHook; }
  // The corners the panel holds now (render thread, or tests between frames).
  MapPoint ClickWorldPoint() const { return m_panel.ClickWorldPoint(); }
  MapPoint DragWorldPoint() const { return m_panel.DragWorldPoint(); }
  // The GUI's WantCaptureMouse at the end of the last drawn frame.
  bool WantsMouse() const { return m_wantsMouse; }
  // Whether keys typed now go to the GUI (a text field has the keyboard):
  // then they must not move the camera. False while the overlay is hidden.
  bool GuiWantsKeyboard() const { return m_guiWantsKeyboard.load(std::memory_order_acquire); }

 private:
  // Written by the worker thread, read by the render thread.
  std::atomic<bool> m_visible{false};
  bool m_wantsMouse = false;
  // Published by the render thread after each drawn frame, read by the
  // worker before it moves the camera; cleared when the overlay hides.
  std::atomic<bool> m_guiWantsKeyboard{false};
  void* m_messageHook = nullptr;
  std::atomic<bool> m_ready{false};
  PanelContext m_context;
  ControlPanel m_panel;
  DragSelection m_selection;
};
