#pragma once
// The Direct3D 11 handler's platform-free half: the translation of window
// messages into the GUI's input state, the GUI's key map, and the arithmetic
// of drawing (projection, scissor rectangles, buffer growth). The Direct3D
// half is in dx11_handler_win.h.
#include <cstdint>

#include "overlay/window_message_queue.h"

struct ImDrawData;

// Window messages the handler understands, numbered as Windows numbers them.
namespace window_message {
constexpr std::uint32_t kKeyDown = 0x0100;
constexpr std::uint32_t kKeyUp = 0x0101;
constexpr std::uint32_t kChar = 0x0102;
constexpr std::uint32_t kSysKeyDown = 0x0104;
constexpr std::uint32_t kSysKeyUp = 0x0105;
constexpr std::uint32_t kMouseMove = 0x0200;
constexpr std::uint32_t kLeftButtonDown = 0x0201;
constexpr std::uint32_t kLeftButtonUp = 0x0202;
constexpr std::uint32_t kLeftButtonDoubleClick = 0x0203;
constexpr std::uint32_t kRightButtonDown = 0x0204;
constexpr std::uint32_t kRightButtonUp = 0x0205;
constexpr std::uint32_t kRightButtonDoubleClick = 0x0206;
constexpr std::uint32_t kMiddleButtonDown = 0x0207;
constexpr std::uint32_t kMiddleButtonUp = 0x0208;
constexpr std::uint32_t kMiddleButtonDoubleClick = 0x0209;
constexpr std::uint32_t kMouseWheel = 0x020A;
constexpr std::uint32_t kSysChar = 0x0106;
// How a message is being taken from the queue (PeekMessage's flags).
constexpr std::uintptr_t kNoRemove = 0;
constexpr std::uintptr_t kRemove = 1;
}  // namespace window_message

// Windows virtual-key codes.
namespace virtual_key {
constexpr int kBack = 8;
constexpr int kTab = 9;
constexpr int kReturn = 13;
constexpr int kShift = 16;
constexpr int kControl = 17;
constexpr int kMenu = 18;
constexpr int kEscape = 27;
constexpr int kPrior = 33;
constexpr int kNext = 34;
constexpr int kEnd = 35;
constexpr int kHome = 36;
constexpr int kLeft = 37;
constexpr int kUp = 38;
constexpr int kRight = 39;
constexpr int kDown = 40;
constexpr int kDelete = 46;
}  // namespace virtual_key

namespace Dx11Handler {

// Vertices and indices of headroom a buffer gets beyond the frame's need.
constexpr int kVertexHeadroom = 5000;
constexpr int kIndexHeadroom = 10000;

// Applies one window message to the GUI's input state. 1 when the message is
// one the GUI takes (even if its value was out of range and nothing was
// stored), else 0. The window is not looked at. A double-click counts as a
// press; Alt combinations (the system key messages) are key changes.
int HandleWindowMessage(void* window, std::uint32_t message, std::uintptr_t wParam, std::intptr_t lParam);

// The message hook's side: queues a message for the render thread.
void QueueWindowMessage(std::uint32_t message, std::uintptr_t wParam, std::intptr_t lParam);
// What the message hook does with a message the game's window thread takes:
// code and removal as the hook gets them (removal PM_REMOVE or PM_NOREMOVE).
// A message is queued once, when it is removed: a game that peeks before it
// removes would otherwise feed every message twice.
void HookedWindowMessage(int code, std::uintptr_t removal, bool inputActive, std::uint32_t message,
                         std::uintptr_t wParam, std::intptr_t lParam);
// The render thread's side, before a GUI frame: applies queued messages in
// order, but at most one button or key change, so that a press and its
// release always reach the GUI in different frames. A button change waits
// for the next frame when a mouse move was applied in this one, and takes
// the mouse position from its own message: a click lands where the button
// went down, a drag starts and ends where the button changed.
void ApplyWindowMessagesForFrame();
// The render thread's side while no GUI frame is drawn: applies every queued
// message at once.
void ApplyAllWindowMessages();

// The GUI's key map (named keys to virtual-key codes), its IME window and the
// renderer's capabilities. Needs a current GUI context.
void ConfigureImGui(void* imeWindow);

// The orthographic projection of the display, 16 floats row after row, with
// the display's top-left corner at clip-space (-1, 1).
void ProjectionMatrix(float left, float top, float right, float bottom, float out[16]);

struct ScissorRect {
  std::int32_t left, top, right, bottom;
};
// A draw command's clip rectangle (x1, y1, x2, y2) relative to the display
// origin, truncated toward zero.
ScissorRect ScissorFromClip(float x1, float y1, float x2, float y2, float originX, float originY);

// Whether a buffer must be (re)created for a frame needing `total` elements.
inline bool NeedsNewBuffer(bool exists, int capacity, int total) { return !exists || capacity < total; }

}  // namespace Dx11Handler
