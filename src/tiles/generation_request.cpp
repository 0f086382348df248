/*
 * A cross-thread request for tile generation, passed between threads through the atomic m_state.
 * It moves from idle to requested (Submit), then running (Start), then optionally cancelling
 * (Cancel), then back to idle (Finish). Corners and the capture cell are plain fields published by
 * a release store and read after an acquire. Start and the Begin methods reset the progress
 * counters that another thread reads.
 */
#include "tiles/generation_request.h"

bool GenerationRequest::Submit(MapPoint corner1, MapPoint corner2) {
  // Only the render thread submits, so an idle request stays idle until the
  // state below is stored.
  if (State() != RequestState::kIdle) return false;
  // The corners are written while the state is still idle, and the release store below publishes
  // them to the thread that Starts.
  m_corner1 = corner1;
  m_corner2 = corner2;
  m_state.store(RequestState::kRequested, std::memory_order_release);
  return true;
}

bool GenerationRequest::Start(MapPoint* corner1, MapPoint* corner2) {
  RequestState expected = RequestState::kRequested;
  // The compare-exchange lets exactly one caller take a requested job. Its acquire makes the
  // corners stored before kRequested visible here.
  if (!m_state.compare_exchange_strong(expected, RequestState::kRunning, std::memory_order_acq_rel)) return false;
  *corner1 = m_corner1;
  *corner2 = m_corner2;
  // Progress is zeroed for the new run, so a reader does not see the previous run's counts.
  m_levelIndex.store(0, std::memory_order_release);
  m_levelCount.store(0, std::memory_order_release);
  m_cellsDone.store(0, std::memory_order_release);
  m_cellsTotal.store(0, std::memory_order_release);
  return true;
}

void GenerationRequest::Cancel() {
  RequestState expected = RequestState::kRunning;
  // Has an effect only while running; in any other state the request is left unchanged.
  m_state.compare_exchange_strong(expected, RequestState::kCancelling, std::memory_order_acq_rel);
}

// Returns to idle from any state, including cancelling, so the next Submit can succeed.
void GenerationRequest::Finish() { m_state.store(RequestState::kIdle, std::memory_order_release); }

void GenerationRequest::BeginLevel(int levelIndex, int levelCount) {
  // The count is stored before the index, so a reader that sees the new index also sees its level
  // count.
  m_levelCount.store(levelCount, std::memory_order_release);
  m_levelIndex.store(levelIndex, std::memory_order_release);
  m_cellsDone.store(0, std::memory_order_release);
  m_cellsTotal.store(0, std::memory_order_release);
}

void GenerationRequest::BeginCells(int cellsTotal) {
  m_cellsDone.store(0, std::memory_order_release);
  m_cellsTotal.store(cellsTotal, std::memory_order_release);
}

// The row and column are plain stores, published by the release store of m_captureRequested that
// follows them.
void GenerationRequest::HandToCapture(int row, int column) {
  m_row = row;
  m_column = column;
  m_captureRequested.store(true, std::memory_order_release);
}
