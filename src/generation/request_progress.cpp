/*
 * Holds the request counters that the worker writes and the panel reads. BeginRequest, BeginLevel
 * and BeginCells reset them from the widest scope down, while SkipCells and CountCell advance the
 * level's and the request's done cells together. Measured cell times are kept as a sum and a
 * count, and their quotient paces the estimates. WaitingText turns the waiting atomics into a
 * line, and the stop cause sits behind a spin lock.
 */
#include "generation/request_progress.h"

#include <cstdio>

#include "base/spin_lock.h"

void RequestProgress::BeginRequest() {
  m_levelIndex.store(0, std::memory_order_release);
  m_levelCount.store(0, std::memory_order_release);
  m_cellsDone.store(0, std::memory_order_release);
  m_cellsTotal.store(0, std::memory_order_release);
  m_requestCells.store(0.0, std::memory_order_release);
  m_requestCellsDone.store(0.0, std::memory_order_release);
  m_waitingSide.store(0, std::memory_order_release);
  ClearWaitingForDisk();
}

void RequestProgress::BeginLevel(int levelIndex, int levelCount) {
  m_levelCount.store(levelCount, std::memory_order_release);
  m_levelIndex.store(levelIndex, std::memory_order_release);
  m_cellsDone.store(0, std::memory_order_release);
  m_cellsTotal.store(0, std::memory_order_release);
}

void RequestProgress::BeginCells(int cellsTotal) {
  m_cellsDone.store(0, std::memory_order_release);
  m_cellsTotal.store(cellsTotal, std::memory_order_release);
}

void RequestProgress::SkipCells(int cells) {
  m_cellsDone.fetch_add(cells, std::memory_order_acq_rel);
  m_requestCellsDone.fetch_add(cells, std::memory_order_acq_rel);
}

int RequestProgress::CountCell() {
  m_requestCellsDone.fetch_add(1.0, std::memory_order_acq_rel);
  // fetch_add hands back the old count, so adding 1 gives the count that includes this cell: with
  // 4 done, 5 is returned.
  return m_cellsDone.fetch_add(1, std::memory_order_acq_rel) + 1;
}

void RequestProgress::RecordCellSeconds(double seconds) {
  // The worker is the only writer: the mean may be read between the two
  // stores, which is off by one cell at most.
  m_measuredSeconds.store(m_measuredSeconds.load(std::memory_order_relaxed) + seconds, std::memory_order_release);
  m_measuredCells.fetch_add(1, std::memory_order_acq_rel);
}

double RequestProgress::SecondsBeyondSettle() const {
  const int cells = m_measuredCells.load(std::memory_order_acquire);
  // Three cells totalling 0.6 s give 0.2 s; with none measured, the division is skipped and 0 is
  // returned.
  return cells > 0 ? m_measuredSeconds.load(std::memory_order_acquire) / cells : 0.0;
}

void RequestProgress::SetWaiting(std::uint32_t side, std::uint32_t width, std::uint32_t height) {
  m_waitingWidth.store(width, std::memory_order_release);
  m_waitingHeight.store(height, std::memory_order_release);
  // The side is stored last, so a reader that acquires a nonzero side also sees the width and
  // height stored before it.
  m_waitingSide.store(side, std::memory_order_release);
}

std::string RequestProgress::WaitingText() const {
  const std::uint32_t side = m_waitingSide.load(std::memory_order_acquire);
  // A back-buffer wait is shown ahead of a disk wait; the disk counter is read only when no side
  // is set.
  if (side == 0) {
    const int tiles = m_waitingForDiskTiles.load(std::memory_order_acquire);
    return tiles == kNotWaitingForDisk ? "" : DiskWaitingLine(tiles);
  }
  return WaitingLine(side, m_waitingWidth.load(std::memory_order_acquire),
                     m_waitingHeight.load(std::memory_order_acquire));
}

void RequestProgress::SetStopCause(const std::string& line) {
  SpinLock lock(m_stopCauseLock);
  m_stopCause = line;
}

std::string RequestProgress::StopCause() const {
  SpinLock lock(m_stopCauseLock);
  return m_stopCause;
}

bool BackBufferFitsTiles(std::uint32_t side, std::uint32_t width, std::uint32_t height) {
  // A side of 0 never fits; side 1080 fits a 1920 x 1080 buffer but not a 1080 x 1920 one.
  return side != 0 && height == side && width >= side;
}

std::string BackBufferNeeded(std::uint32_t side, std::uint32_t width, std::uint32_t height) {
  char text[128];
  std::snprintf(text, sizeof text, "a back buffer %u x %u or wider (now %u x %u)", side, side, width, height);
  return text;
}

std::string WaitingLine(std::uint32_t side, std::uint32_t width, std::uint32_t height) {
  return "Waiting for " + BackBufferNeeded(side, width, height);
}

std::string DiskWaitingLine(int tiles) {
  return "Waiting for the disk: " + std::to_string(tiles) + " tiles still being written";
}
