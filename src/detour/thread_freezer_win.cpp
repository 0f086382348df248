#include "detour/thread_freezer_win.h"

#include <tlhelp32.h>

namespace detour {

void ThreadFreezer::Freeze() {
  Thaw();
  const DWORD process = GetCurrentProcessId();
  const DWORD self = GetCurrentThreadId();
  m_ids.clear();
  const HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
  if (snapshot != INVALID_HANDLE_VALUE) {
    THREADENTRY32 entry;
    entry.dwSize = sizeof entry;
    if (Thread32First(snapshot, &entry)) {
      do {
        if (entry.dwSize >= offsetof(THREADENTRY32, th32OwnerProcessID) + sizeof entry.th32OwnerProcessID &&
            entry.th32OwnerProcessID == process && entry.th32ThreadID != self) {
          m_ids.push_back(entry.th32ThreadID);
        }
        entry.dwSize = sizeof entry;
      } while (Thread32Next(snapshot, &entry));
    }
    CloseHandle(snapshot);
  }

  // Every handle is opened, and the list's room made, before any thread is
  // held.
  m_threads.reserve(m_ids.size());
  for (const DWORD id : m_ids) {
    const HANDLE thread = OpenThread(
        THREAD_SUSPEND_RESUME | THREAD_GET_CONTEXT | THREAD_SET_CONTEXT | THREAD_QUERY_INFORMATION, FALSE, id);
    if (thread != nullptr) m_threads.push_back(thread);  // else it has ended since the snapshot
  }
  std::size_t held = 0;
  for (const HANDLE thread : m_threads) {
    if (SuspendThread(thread) == static_cast<DWORD>(-1)) {
      CloseHandle(thread);  // it has ended meanwhile
      continue;
    }
    m_threads[held++] = thread;
  }
  m_threads.resize(held);  // shrinking frees nothing
}

void ThreadFreezer::MoveThreads(MoveFunction move, const void* context) {
  for (const HANDLE thread : m_threads) {
    // Reading the context also waits until the suspension has taken effect.
    CONTEXT registers;
    registers.ContextFlags = CONTEXT_CONTROL;
    if (!GetThreadContext(thread, &registers)) continue;
    const std::uint32_t eip = move(context, registers.Eip);
    if (eip != registers.Eip) {
      registers.Eip = eip;
      SetThreadContext(thread, &registers);
    }
  }
}

void ThreadFreezer::Thaw() {
  for (const HANDLE thread : m_threads) {
    ResumeThread(thread);
    CloseHandle(thread);
  }
  m_threads.clear();
}

}  // namespace detour
