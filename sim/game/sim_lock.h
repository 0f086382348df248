#pragma once
#include <windows.h>

namespace sim {
// The win32 thread model of mingw-w64 has no std::mutex; this fills in.
class Lock {
 public:
  void lock() { AcquireSRWLockExclusive(&m_lock); }
  void unlock() { ReleaseSRWLockExclusive(&m_lock); }

 private:
  SRWLOCK m_lock = SRWLOCK_INIT;
};
}  // namespace sim
