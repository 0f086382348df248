#pragma once
// One generation request from the click on "Generate minimap" to the end of
// its last level: what it is (its state and the settings it was submitted
// with), and the parts that carry it between threads, each with its own
// rules: the progress the worker publishes for the panel
// (RequestProgress), the cell handed to the render thread (CellHandOver)
// and the ends of the tiles' writes (TileWriteResults). The worker's own
// bookkeeping is not here: it is the RequestRun the worker keeps.
//
// Threads, for what the request is: the panel (render thread) submits while
// it is idle and cancels while it runs; the worker starts and finishes it.
// The state is one atomic, stored with release after the settings and
// loaded with acquire before reading them. The settings and the resume
// target are written only by a submit, while idle, so from the submit to
// the finish any thread may read them and nothing changes them.
#include <atomic>
#include <cstdint>
#include <string>

#include "base/map_point.h"
#include "generation/cell_fence.h"
#include "generation/cell_hand_over.h"
#include "generation/request_progress.h"
#include "generation/tile_write_results.h"
#include "generation/worker_signal.h"

enum class RequestState : int {
  kIdle,        // nothing asked for
  kRequested,   // submitted, waiting for the worker
  kRunning,     // the worker is capturing its levels
  kCancelling,  // Cancel pressed: stops after the cell being captured
};

// What a request captures, taken when it is submitted and fixed until it
// ends, whatever the panel's fields say meanwhile.
struct RequestSettings {
  MapPoint corner1{0.0f, 0.0f};
  MapPoint corner2{0.0f, 0.0f};
  float cellSize = 500.0f;
  int levelCount = 1;
  SettleSettings settle;
  // The back buffer when the request was checked (0: not known): its height
  // is the tile side, and so the bytes a confirmation agreed to.
  std::uint32_t checkedWidth = 0;
  std::uint32_t checkedHeight = 0;
};

// What "Resume" was pressed for, as the panel showed it: the worker finishes
// this map folder (or the levels after it), and refuses when the folders no
// longer offer the same.
struct ResumeTarget {
  std::string folder;  // the map folder shown beside "Resume"
  // Its level is whole: only the levels after it are still to come.
  bool nextLevelsOnly = false;
  // Its run.txt's request and level.
  std::uint64_t requestId = 0;
  int level = 0;
};

class GenerationRequest {
 public:
  GenerationRequest() = default;
  GenerationRequest(const GenerationRequest&) = delete;
  GenerationRequest& operator=(const GenerationRequest&) = delete;

  RequestState State() const { return m_state.load(std::memory_order_acquire); }
  bool Cancelling() const { return State() == RequestState::kCancelling; }

  // Render thread: asks for a capture with these settings. Only an idle
  // request takes it; false (nothing changed) otherwise. Clears the last
  // stop cause.
  bool Submit(const RequestSettings& settings);
  // Render thread: asks to finish the unfinished map folder the panel showed
  // and the levels of its request still to come, whose settings (as its
  // run.txt has them) the panel shows meanwhile. Only an idle request takes it.
  bool SubmitResume(const ResumeTarget& target, const RequestSettings& settings);
  // Render thread: a running request stops after the cell being captured
  // and starts no further level; the worker, if it sleeps, looks at once.
  void Cancel();
  // Worker: takes a submitted request (requested -> running), sets the
  // progress back to zero and gives its corners. False when none waits.
  bool Start(MapPoint* corner1, MapPoint* corner2);
  // Worker: the request has ended (any state -> idle).
  void Finish() { m_state.store(RequestState::kIdle, std::memory_order_release); }

  // Fixed from the submit to the finish.
  const RequestSettings& Settings() const { return m_settings; }
  // Whether this is a resume of ResumeChosen rather than a new capture.
  bool IsResume() const { return m_resume; }
  const ResumeTarget& ResumeChosen() const { return m_resumeChosen; }

  // The parts, each with its own thread rules (their headers).
  RequestProgress& Progress() { return m_progress; }
  const RequestProgress& Progress() const { return m_progress; }
  CellHandOver& Capture() { return m_capture; }
  const CellHandOver& Capture() const { return m_capture; }
  TileWriteResults& Writes() { return m_writes; }

 private:
  bool Take(const RequestSettings& settings, bool resume, const ResumeTarget& target);

  std::atomic<RequestState> m_state{RequestState::kIdle};
  // Written before the state becomes requested, read after it is seen.
  RequestSettings m_settings;
  bool m_resume = false;
  ResumeTarget m_resumeChosen;
  // Wakes the worker; raised by Cancel, the capture and the writes.
  WorkerSignal m_wake;
  RequestProgress m_progress;
  CellHandOver m_capture{*this, m_wake};
  TileWriteResults m_writes{m_wake};
};
