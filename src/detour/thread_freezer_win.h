#pragma once
// Holds every other thread of the process while code is rewritten.
#include <windows.h>

#include <cstdint>
#include <vector>

namespace detour {

class ThreadFreezer {
 public:
  // Where a thread stopped at eip must continue; eip itself to leave it.
  using MoveFunction = std::uint32_t (*)(const void* context, std::uint32_t eip);

  ThreadFreezer() = default;
  ThreadFreezer(const ThreadFreezer&) = delete;
  ThreadFreezer& operator=(const ThreadFreezer&) = delete;
  ~ThreadFreezer() { Thaw(); }

  // Suspends every other thread of the process that exists now. Nothing is
  // allocated or freed from the first suspension until Thaw: a held thread
  // may own the heap's lock, and this thread would then wait for ever.
  void Freeze();
  // Moves each held thread's instruction pointer as move says.
  void MoveThreads(MoveFunction move, const void* context);
  // Resumes the held threads.
  void Thaw();

 private:
  std::vector<HANDLE> m_threads;
  // The other threads' ids; kept, not freed, while they are held.
  std::vector<DWORD> m_ids;
};

}  // namespace detour
