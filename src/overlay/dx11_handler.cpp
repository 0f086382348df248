/*
 * Turns window messages into the GUI's input state and holds the drawing arithmetic that needs no
 * Direct3D. The message hook queues messages from the game's window thread into one shared queue.
 * The render thread empties that queue, either paced for one GUI frame or all at once, and both
 * paths go through HandleWindowMessage. ConfigureImGui, ProjectionMatrix and ScissorFromClip serve
 * the Direct3D side's setup and drawing.
 */
#include "overlay/dx11_handler.h"

#include <imgui.h>

namespace Dx11Handler {

namespace {
WindowMessageQueue g_windowMessages;

// Mouse positions are packed as two 16-bit fields of lParam. The signed cast keeps a position left
// of or above the client area negative, so 0xFFFF reads as -1, not 65535.
float SignedLowWord(std::intptr_t value) {
  return static_cast<float>(static_cast<std::int16_t>(static_cast<std::uint16_t>(value & 0xFFFF)));
}
float SignedHighWord(std::intptr_t value) {
  return static_cast<float>(static_cast<std::int16_t>(static_cast<std::uint16_t>((value >> 16) & 0xFFFF)));
}

// What a message changes in the GUI's input state, for the frame pacing.
enum class InputKind { kButton, kKey, kMove, kOther };

// Only button, key and move messages count for pacing. Character, wheel and all other messages are
// kOther and never hold the queue back.
InputKind KindOf(std::uint32_t message) {
  namespace wm = window_message;
  switch (message) {
    case wm::kLeftButtonDown:
    case wm::kLeftButtonUp:
    case wm::kLeftButtonDoubleClick:
    case wm::kRightButtonDown:
    case wm::kRightButtonUp:
    case wm::kRightButtonDoubleClick:
    case wm::kMiddleButtonDown:
    case wm::kMiddleButtonUp:
    case wm::kMiddleButtonDoubleClick:
      return InputKind::kButton;
    case wm::kKeyDown:
    case wm::kKeyUp:
    case wm::kSysKeyDown:
    case wm::kSysKeyUp:
      return InputKind::kKey;
    case wm::kMouseMove:
      return InputKind::kMove;
    default:
      return InputKind::kOther;
  }
}

// Codes of 256 or more are dropped, while the message still counts as taken.
void SetKey(ImGuiIO& io, std::uintptr_t virtualKey, bool down) {
  if (virtualKey < 256) io.KeysDown[virtualKey] = down;
}

}  // namespace

int HandleWindowMessage(void* /*window*/, std::uint32_t message, std::uintptr_t wParam, std::intptr_t lParam) {
  // Without a GUI context nothing is applied and the message counts as not taken.
  if (ImGui::GetCurrentContext() == nullptr) return 0;
  ImGuiIO& io = ImGui::GetIO();
  namespace wm = window_message;
  switch (message) {
    case wm::kLeftButtonDown:
    case wm::kLeftButtonDoubleClick:
      io.MouseDown[0] = true;
      return 1;
    case wm::kLeftButtonUp:
      io.MouseDown[0] = false;
      return 1;
    case wm::kRightButtonDown:
    case wm::kRightButtonDoubleClick:
      io.MouseDown[1] = true;
      return 1;
    case wm::kRightButtonUp:
      io.MouseDown[1] = false;
      return 1;
    case wm::kMiddleButtonDown:
    case wm::kMiddleButtonDoubleClick:
      io.MouseDown[2] = true;
      return 1;
    case wm::kMiddleButtonUp:
      io.MouseDown[2] = false;
      return 1;
    case wm::kMouseWheel: {
      // One notch per message, whatever the delta; a zero delta counts as down.
      const std::int16_t delta = static_cast<std::int16_t>(static_cast<std::uint16_t>((wParam >> 16) & 0xFFFF));
      io.MouseWheel += delta > 0 ? 1.0f : -1.0f;
      return 1;
    }
    case wm::kMouseMove:
      io.MousePos = ImVec2(SignedLowWord(lParam), SignedHighWord(lParam));
      return 1;
    case wm::kKeyDown:
    case wm::kSysKeyDown:
      SetKey(io, wParam, true);
      return 1;
    case wm::kKeyUp:
    case wm::kSysKeyUp:
      SetKey(io, wParam, false);
      return 1;
    case wm::kChar:
      // Only a UTF-16 code unit from 1 to 0xFFFF is passed on; a zero character is dropped.
      if (wParam > 0 && wParam < 0x10000) io.AddInputCharacterUTF16(static_cast<ImWchar16>(wParam));
      return 1;
    default:
      return 0;
  }
}

void QueueWindowMessage(std::uint32_t message, std::uintptr_t wParam, std::intptr_t lParam) {
  // A full queue means nobody is drawing frames; the message is dropped.
  g_windowMessages.Push({message, wParam, lParam});
}

void HookedWindowMessage(int code, std::uintptr_t removal, bool inputActive, std::uint32_t message,
                         std::uintptr_t wParam, std::intptr_t lParam) {
  // A negative code asks for the message to be handed on untouched.
  if (code < 0 || removal != window_message::kRemove || !inputActive) return;
  QueueWindowMessage(message, wParam, lParam);
}

// Example: a queue of move, button down, move, button up takes four frames. They are the first
// move, then the down at its own position, then the second move, then the up. A button message
// that was only peeked stays queued for the next frame.
void ApplyWindowMessagesForFrame() {
  if (ImGui::GetCurrentContext() == nullptr) return;
  bool moved = false;
  WindowMessage queued;
  while (g_windowMessages.Peek(&queued)) {
    const InputKind kind = KindOf(queued.message);
    // The GUI should see the mouse arrive before the button changes there.
    if (kind == InputKind::kButton && moved) return;
    g_windowMessages.Pop(&queued);
    if (kind == InputKind::kButton) {
      // Setting the cursor from the button message's own lParam makes the click land there even
      // when no move came before it in this frame.
      ImGui::GetIO().MousePos = ImVec2(SignedLowWord(queued.lParam), SignedHighWord(queued.lParam));
    }
    HandleWindowMessage(nullptr, queued.message, queued.wParam, queued.lParam);
    // Whatever follows a change belongs to the frames after it.
    if (kind == InputKind::kButton || kind == InputKind::kKey) return;
    moved = moved || kind == InputKind::kMove;
  }
}

// Without a GUI context each message is still popped and then ignored by HandleWindowMessage, so
// the queue empties either way.
void ApplyAllWindowMessages() {
  WindowMessage queued;
  while (g_windowMessages.Pop(&queued)) HandleWindowMessage(nullptr, queued.message, queued.wParam, queued.lParam);
}

void ConfigureImGui(void* imeWindow) {
  ImGuiIO& io = ImGui::GetIO();
  namespace vk = virtual_key;
  io.KeyMap[ImGuiKey_Tab] = vk::kTab;
  io.KeyMap[ImGuiKey_LeftArrow] = vk::kLeft;
  io.KeyMap[ImGuiKey_RightArrow] = vk::kRight;
  io.KeyMap[ImGuiKey_UpArrow] = vk::kUp;
  io.KeyMap[ImGuiKey_DownArrow] = vk::kDown;
  io.KeyMap[ImGuiKey_PageUp] = vk::kPrior;
  io.KeyMap[ImGuiKey_PageDown] = vk::kNext;
  io.KeyMap[ImGuiKey_Home] = vk::kHome;
  io.KeyMap[ImGuiKey_End] = vk::kEnd;
  io.KeyMap[ImGuiKey_Delete] = vk::kDelete;
  io.KeyMap[ImGuiKey_Backspace] = vk::kBack;
  io.KeyMap[ImGuiKey_Enter] = vk::kReturn;
  io.KeyMap[ImGuiKey_Escape] = vk::kEscape;
  // Virtual-key codes of letters are their capital letters, which lets the GUI's Ctrl shortcuts,
  // such as copy and paste, see these keys.
  io.KeyMap[ImGuiKey_A] = 'A';
  io.KeyMap[ImGuiKey_C] = 'C';
  io.KeyMap[ImGuiKey_V] = 'V';
  io.KeyMap[ImGuiKey_X] = 'X';
  io.KeyMap[ImGuiKey_Y] = 'Y';
  io.KeyMap[ImGuiKey_Z] = 'Z';
  io.ImeWindowHandle = imeWindow;
  // Draw commands carry their own vertex offsets, so one frame may hold more
  // vertices than 16-bit indices reach.
  io.BackendFlags |= ImGuiBackendFlags_RendererHasVtxOffset;
  io.BackendRendererName = "vantorel_dx11";
}

// Example: left 0 and right 1920 send x 0 to -1 and x 1920 to 1. Top 0 and bottom 1080 send y 0 to
// 1 and y 1080 to -1. A depth of 0 becomes 0.5.
void ProjectionMatrix(float left, float top, float right, float bottom, float out[16]) {
  const float matrix[16] = {
      2.0f / (right - left),
      0.0f,
      0.0f,
      0.0f,
      0.0f,
      2.0f / (top - bottom),
      0.0f,
      0.0f,
      0.0f,
      0.0f,
      0.5f,
      0.0f,
      (right + left) / (left - right),
      (top + bottom) / (bottom - top),
      0.5f,
      1.0f,
  };
  for (int k = 0; k < 16; ++k) out[k] = matrix[k];
}

namespace {
// Truncation toward zero, saturated so that no clip value is out of range.
std::int32_t Truncate(float value) {
  // A NaN fails the self-comparison and becomes 0. 2147483648 is 2^31, the first float past
  // INT32_MAX, so anything from there up saturates instead of overflowing the cast.
  if (value != value) return 0;
  if (value <= -2147483648.0f) return INT32_MIN;
  if (value >= 2147483648.0f) return INT32_MAX;
  return static_cast<std::int32_t>(value);
}
}  // namespace

ScissorRect ScissorFromClip(float x1, float y1, float x2, float y2, float originX, float originY) {
  return {Truncate(x1 - originX), Truncate(y1 - originY), Truncate(x2 - originX), Truncate(y2 - originY)};
}

}  // namespace Dx11Handler
