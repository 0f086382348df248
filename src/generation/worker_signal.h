#pragma once
// The one signal the worker sleeps on while a request runs: the render
// thread raises it when a cell's capture ends or its tile begins to wait
// for room, the panel when it cancels, the writer thread when a tile's
// write ends. The worker makes it on first
// use (with the platform's calls in place then); it is closed with the
// request.
#include <atomic>
#include <cstdint>

class WorkerSignal {
 public:
  WorkerSignal() = default;
  ~WorkerSignal();
  WorkerSignal(const WorkerSignal&) = delete;
  WorkerSignal& operator=(const WorkerSignal&) = delete;

  // Worker: makes the signal when it is not made yet.
  void Prepare();
  // Any thread: wakes the worker. Before the signal is made nobody waits,
  // and nothing is raised.
  void Raise();
  // Worker: sleeps until the signal is raised or the time has passed.
  void Wait(std::uint32_t timeoutMilliseconds);

 private:
  std::atomic<void*> m_signal{nullptr};
};
