#pragma once
// Holds a spin lock for its scope: for the few short sections two threads
// share (the DLL's thread model has no std::mutex).
#include <atomic>

class SpinLock {
 public:
  explicit SpinLock(std::atomic_flag& flag) : m_flag(flag) {
    while (m_flag.test_and_set(std::memory_order_acquire)) {
    }
  }
  ~SpinLock() { m_flag.clear(std::memory_order_release); }
  SpinLock(const SpinLock&) = delete;
  SpinLock& operator=(const SpinLock&) = delete;

 private:
  std::atomic_flag& m_flag;
};
