#pragma once
// What the panel shows of a request: the level and cells the worker is at,
// the whole request's cells for the time left, the back buffer it waits
// for, and why it stopped.
//
// Threads: the worker writes it, the panel (render thread) reads it; the
// panel also clears the stop cause when it submits the next request. Each
// number is an atomic of its own (stored with release, loaded with
// acquire), so a frame may show one counter a cell ahead of another; the
// stop cause is a string under a spin lock (the DLL has no std::mutex).
#include <atomic>
#include <cstdint>
#include <string>

class RequestProgress {
 public:
  // Worker, as a request starts: every counter from zero. The session's
  // cell times stay: they pace the next requests too.
  void BeginRequest();
  void BeginLevel(int levelIndex, int levelCount);
  void BeginCells(int cellsTotal);
  // Cells found already written when a level is resumed.
  void SkipCells(int cells);
  // One more cell of the level is behind the worker; the new count.
  int CountCell();
  // The whole request's cells, for the time left.
  void SetRequestCells(double cells) { m_requestCells.store(cells, std::memory_order_release); }
  // The time one cell took beyond its settle milliseconds; the mean of this
  // session's cells paces the estimates.
  void RecordCellSeconds(double seconds);
  // The run waits for a back buffer that fits its tiles (side x side or
  // wider); width and height are the back buffer now.
  void SetWaiting(std::uint32_t side, std::uint32_t width, std::uint32_t height);
  void ClearWaiting() { m_waitingSide.store(0, std::memory_order_release); }
  // The run waits for the disk: a cell's tile finds no room while `tiles`
  // copied are still being written.
  void SetWaitingForDisk(int tiles) { m_waitingForDiskTiles.store(tiles, std::memory_order_release); }
  void ClearWaitingForDisk() { m_waitingForDiskTiles.store(kNotWaitingForDisk, std::memory_order_release); }
  // Worker: the line that says why the request stopped. Panel: cleared when
  // the next request is submitted.
  void SetStopCause(const std::string& line);

  int LevelIndex() const { return m_levelIndex.load(std::memory_order_acquire); }
  int LevelCount() const { return m_levelCount.load(std::memory_order_acquire); }
  int CellsDone() const { return m_cellsDone.load(std::memory_order_acquire); }
  int CellsTotal() const { return m_cellsTotal.load(std::memory_order_acquire); }
  double RequestCells() const { return m_requestCells.load(std::memory_order_acquire); }
  double RequestCellsDone() const { return m_requestCellsDone.load(std::memory_order_acquire); }
  // The mean time beyond settle of this session's cells; 0 before any.
  double SecondsBeyondSettle() const;
  // The waiting line (for a back buffer, or else for the disk), empty when
  // the run is not waiting.
  std::string WaitingText() const;
  // Empty while no request has stopped since the last submit.
  std::string StopCause() const;

 private:
  std::atomic<int> m_levelIndex{0};
  std::atomic<int> m_levelCount{0};
  std::atomic<int> m_cellsDone{0};
  std::atomic<int> m_cellsTotal{0};
  std::atomic<double> m_requestCells{0.0};
  std::atomic<double> m_requestCellsDone{0.0};
  std::atomic<double> m_measuredSeconds{0.0};
  std::atomic<int> m_measuredCells{0};
  std::atomic<std::uint32_t> m_waitingSide{0};
  std::atomic<std::uint32_t> m_waitingWidth{0};
  std::atomic<std::uint32_t> m_waitingHeight{0};
  static constexpr int kNotWaitingForDisk = -1;
  std::atomic<int> m_waitingForDiskTiles{kNotWaitingForDisk};
  mutable std::atomic_flag m_stopCauseLock = ATOMIC_FLAG_INIT;
  std::string m_stopCause;
};

// Whether a back buffer gives tiles of this side: as high as the side and at
// least as wide.
bool BackBufferFitsTiles(std::uint32_t side, std::uint32_t width, std::uint32_t height);
// "a back buffer <side> x <side> or wider (now <width> x <height>)".
std::string BackBufferNeeded(std::uint32_t side, std::uint32_t width, std::uint32_t height);
// "Waiting for " and the back buffer needed.
std::string WaitingLine(std::uint32_t side, std::uint32_t width, std::uint32_t height);
// "Waiting for the disk: <tiles> tiles still being written".
std::string DiskWaitingLine(int tiles);
