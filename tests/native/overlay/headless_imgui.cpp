/*
 * Creates a Dear ImGui context for tests with a fixed display size and frame step, makes it
 * current, and restores the previously current context on destruction.
 */
#include "overlay/headless_imgui.h"

#include <cstdint>

HeadlessImGui::HeadlessImGui(float width, float height) {
  m_previous = ImGui::GetCurrentContext();
  m_context = ImGui::CreateContext();
  ImGui::SetCurrentContext(m_context);
  ImGuiIO& io = ImGui::GetIO();
  io.DisplaySize = ImVec2(width, height);
  io.DeltaTime = 1.0f / 60.0f;
  io.IniFilename = nullptr;  // tests leave no settings file behind
  unsigned char* pixels = nullptr;
  int atlasWidth = 0;
  int atlasHeight = 0;
  // The font atlas is built and given a nonzero texture ID so frames can run without a renderer.
  io.Fonts->GetTexDataAsRGBA32(&pixels, &atlasWidth, &atlasHeight);
  io.Fonts->SetTexID(reinterpret_cast<ImTextureID>(static_cast<std::intptr_t>(1)));
}

HeadlessImGui::~HeadlessImGui() {
  ImGui::DestroyContext(m_context);
  ImGui::SetCurrentContext(m_previous);
}

void HeadlessImGui::Frame(const std::function<void()>& body) {
  ImGui::NewFrame();
  body();
  ImGui::Render();
}
