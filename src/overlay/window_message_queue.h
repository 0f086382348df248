#pragma once
// Window messages on their way from the game window's thread (the message
// hook) to the render thread, which applies them to the GUI's input state at
// the start of its frames. The GUI's input record, its typed-character queue
// above all, is not safe to write from a second thread while a frame reads it.
#include <atomic>
#include <cstdint>

struct WindowMessage {
  std::uint32_t message;
  std::uintptr_t wParam;
  std::intptr_t lParam;
};

// One producer thread, one consumer thread, no lock.
class WindowMessageQueue {
 public:
  static constexpr std::uint32_t kCapacity = 4096;  // a power of two

  // Producer. False when the queue is full: the message is dropped.
  bool Push(const WindowMessage& message);
  // Consumer. False when the queue is empty.
  bool Pop(WindowMessage* message);
  // Consumer: the oldest message, left in the queue. False when empty.
  bool Peek(WindowMessage* message) const;

 private:
  std::atomic<std::uint32_t> m_written{0};  // messages pushed so far (wraps)
  std::atomic<std::uint32_t> m_read{0};     // messages popped so far (wraps)
  WindowMessage m_slots[kCapacity] = {};
};
