#pragma once
// One generation request from the click on "Generate minimap" to the end of
// its last level: its state, its corners, its progress counters, and the cell
// it hands to the capture on the render thread.
//
// Threads: the panel (render thread) submits and cancels and reads progress;
// the worker starts, runs and finishes it; the capture (render thread) takes
// the cell handed to it and reports back. Each hand-over flag is stored with
// release after the data it guards and loaded with acquire before reading it.
#include <atomic>
#include <string>

#include "base/map_point.h"

enum class RequestState : int {
  kIdle,        // nothing asked for
  kRequested,   // submitted, waiting for the worker
  kRunning,     // the worker is capturing its levels
  kCancelling,  // Cancel pressed: stops after the cell being captured
};

class GenerationRequest {
 public:
  GenerationRequest() = default;
  GenerationRequest(const GenerationRequest&) = delete;
  GenerationRequest& operator=(const GenerationRequest&) = delete;

  RequestState State() const { return m_state.load(std::memory_order_acquire); }

  // Render thread: asks for a capture of the area between the corners. Only
  // an idle request takes it; false (nothing changed) otherwise.
  bool Submit(MapPoint corner1, MapPoint corner2);
  // Worker: takes a submitted request (requested -> running) and gives its
  // corners. False when none is waiting.
  bool Start(MapPoint* corner1, MapPoint* corner2);
  // Render thread: a running request stops after the cell being captured and
  // starts no further level.
  void Cancel();
  bool Cancelling() const { return State() == RequestState::kCancelling; }
  // Worker: the request has ended (any state -> idle).
  void Finish();

  // Progress, written by the worker, read by the panel.
  void BeginLevel(int levelIndex, int levelCount);
  void BeginCells(int cellsTotal);
  int LevelIndex() const { return m_levelIndex.load(std::memory_order_acquire); }
  int LevelCount() const { return m_levelCount.load(std::memory_order_acquire); }
  int CellsDone() const { return m_cellsDone.load(std::memory_order_acquire); }
  int CellsTotal() const { return m_cellsTotal.load(std::memory_order_acquire); }

  // The capture hand-over, one cell at a time. The worker sets the folder
  // (only while no capture is pending), then hands each cell over and waits
  // for CapturePending to clear; the capture reads row, column and folder
  // only while it is set and clears it last.
  void SetOutputFolder(const std::string& folder) { m_outputFolder = folder; }
  void HandToCapture(int row, int column);
  bool CapturePending() const { return m_captureRequested.load(std::memory_order_acquire); }
  int Row() const { return m_row; }
  int Column() const { return m_column; }
  const std::string& OutputFolder() const { return m_outputFolder; }
  void CaptureFinished() { m_captureRequested.store(false, std::memory_order_release); }
  // Worker: one more cell of the level is behind it; the new count.
  int CountCell() { return m_cellsDone.fetch_add(1, std::memory_order_acq_rel) + 1; }

 private:
  std::atomic<RequestState> m_state{RequestState::kIdle};
  // Written before the state becomes requested, read after it is seen.
  MapPoint m_corner1{0.0f, 0.0f};
  MapPoint m_corner2{0.0f, 0.0f};
  std::atomic<int> m_levelIndex{0};
  std::atomic<int> m_levelCount{0};
  std::atomic<int> m_cellsDone{0};
  std::atomic<int> m_cellsTotal{0};
  std::atomic<bool> m_captureRequested{false};
  int m_row = 0;
  int m_column = 0;
  std::string m_outputFolder;
};
