/*
 * A lock-free ring between one producer and one consumer. Each side stores only its own counter,
 * with release, after touching a slot, and loads the other side's counter with acquire before
 * touching one.
 */
#include "overlay/window_message_queue.h"

// Because 2^32 is a multiple of the capacity, counter % kCapacity stays continuous when a counter
// wraps past 0xFFFFFFFF.
static_assert((WindowMessageQueue::kCapacity & (WindowMessageQueue::kCapacity - 1)) == 0,
              "the counters wrap around a power of two");

bool WindowMessageQueue::Push(const WindowMessage& message) {
  const std::uint32_t written = m_written.load(std::memory_order_relaxed);
  // The unsigned difference counts queued messages even across a wrap; for example, written 2 and
  // read 0xFFFFFFFE give 4.
  if (written - m_read.load(std::memory_order_acquire) == kCapacity) return false;
  m_slots[written % kCapacity] = message;
  m_written.store(written + 1, std::memory_order_release);
  return true;
}

bool WindowMessageQueue::Pop(WindowMessage* message) {
  const std::uint32_t read = m_read.load(std::memory_order_relaxed);
  if (read == m_written.load(std::memory_order_acquire)) return false;
  *message = m_slots[read % kCapacity];
  m_read.store(read + 1, std::memory_order_release);
  return true;
}

bool WindowMessageQueue::Peek(WindowMessage* message) const {
  const std::uint32_t read = m_read.load(std::memory_order_relaxed);
  if (read == m_written.load(std::memory_order_acquire)) return false;
  *message = m_slots[read % kCapacity];
  return true;
}
