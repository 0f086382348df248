#pragma once
// How the writes of copied tiles ended, kept until the worker takes them.
//
// Threads: the writer thread tells each write's end (WriteFinished; the
// render thread does when a copy could not be mapped), which wakes the
// worker; the worker takes the ends, oldest first, and sleeps for the next.
// The list is under a spin lock (the DLL has no std::mutex).
#include <atomic>
#include <cstdint>
#include <vector>

#include "generation/worker_signal.h"
#include "readback/tile_writer.h"

struct WriteResult {
  int row = 0;
  int column = 0;
  Result result;  // a success: the tile is on disk
};

class TileWriteResults : public TileWriteSink {
 public:
  explicit TileWriteResults(WorkerSignal& wake) : m_wake(wake) {}
  TileWriteResults(const TileWriteResults&) = delete;
  TileWriteResults& operator=(const TileWriteResults&) = delete;

  // Any thread: a write ended.
  void WriteFinished(int row, int column, const Result& result) override;
  // Worker: the writes ended since it last asked, oldest first, added to
  // `results`.
  void Take(std::vector<WriteResult>* results);
  // Worker: sleeps until a write ends (or a capture, or Cancel), or the
  // time has passed.
  void WaitForNext(std::uint32_t timeoutMilliseconds) { m_wake.Wait(timeoutMilliseconds); }

 private:
  WorkerSignal& m_wake;
  std::atomic_flag m_lock = ATOMIC_FLAG_INIT;
  std::vector<WriteResult> m_ended;
};
