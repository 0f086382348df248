#pragma once
// A Dear ImGui context without any backend: a fixed display, a built font
// atlas and frames driven by hand, so GUI code runs in native tests.
#include <imgui.h>

#include <functional>

class HeadlessImGui {
 public:
  explicit HeadlessImGui(float width = 1280.0f, float height = 720.0f);
  ~HeadlessImGui();
  HeadlessImGui(const HeadlessImGui&) = delete;
  HeadlessImGui& operator=(const HeadlessImGui&) = delete;

  // One whole frame: NewFrame, the body, Render.
  void Frame(const std::function<void()>& body);
  // Mouse state for the next frame.
  void MoveMouse(float x, float y) { ImGui::GetIO().MousePos = ImVec2(x, y); }
  void SetButton(int button, bool down) { ImGui::GetIO().MouseDown[button] = down; }

  ImGuiContext* Context() const { return m_context; }

 private:
  ImGuiContext* m_previous;
  ImGuiContext* m_context;
};
