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

  // Suspends every other thread of the process that exists now. Everything
  // that allocates happens before the first suspension, so a held thread
  // cannot own a lock this thread then waits for.
  void Freeze();
  // Moves each held thread's instruction pointer as move says.
  void MoveThreads(MoveFunction move, const void* context);
  // Resumes the held threads.
  void Thaw();

 private:
  std::vector<HANDLE> m_threads;
};

}  // namespace detour
