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
#include <cstdint>
#include <string>
#include <vector>

#include "base/map_point.h"
#include "generation/cell_fence.h"
#include "readback/tile_writer.h"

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

// How the capture of one handed-over cell ended.
enum class CaptureStatus : int {
  kWritten,       // the tile is on disk
  kCopied,        // the frame is copied for the writer; its write ends later (TakeWriteResults)
  kWrongSize,     // the back buffer no longer fits the level's tile side: nothing written
  kFailed,        // not written; `result` says why
  kLevelChanged,  // the level changed or unloaded before the tile: nothing written
  kCancelled,     // Cancel came before the tile: nothing written
};

struct CaptureOutcome {
  CaptureStatus status = CaptureStatus::kWritten;
  std::uint32_t result = 0;  // the failed step's result code
  std::uint32_t width = 0;   // the back buffer seen
  std::uint32_t height = 0;
  // Presents from the first after the pose was published to the one copied.
  std::uint64_t frames = 0;
  // Taken before "Settle ms" had passed, as the frames were still.
  bool still = false;
  // Whether the frames showed the cell's view appear, and how many Presents
  // after the pose was taken (the render lag); the largest lag measured
  // this session.
  bool changeSeen = false;
  std::uint64_t lag = 0;
  std::uint64_t largestLag = 0;
};

// How the write of a copied tile ended.
struct WriteResult {
  int row = 0;
  int column = 0;
  std::uint32_t result = 0;  // 0: the tile is on disk
};

// What the render thread does with one Present while a cell is handed over.
enum class PresentStep {
  kWait,          // not this frame
  kCapture,       // this frame is the cell's tile
  kLevelChanged,  // the level is no longer the run's: end the cell without a tile
  kCancelled,     // Cancel: end the cell without a tile
};

class GenerationRequest {
 public:
  GenerationRequest() = default;
  ~GenerationRequest();
  GenerationRequest(const GenerationRequest&) = delete;
  GenerationRequest& operator=(const GenerationRequest&) = delete;

  RequestState State() const { return m_state.load(std::memory_order_acquire); }

  // Render thread: asks for a capture of the area between the corners. Only
  // an idle request takes it; false (nothing changed) otherwise.
  bool Submit(MapPoint corner1, MapPoint corner2);
  bool Submit(const RequestSettings& settings);
  // Render thread: asks to finish the unfinished map folder (its path) and
  // the levels of its request still to come, whose settings (as its run.txt
  // has them) the panel shows meanwhile. Only an idle request takes it.
  bool SubmitResume(const std::string& mapFolder, const RequestSettings& settings);
  // Worker: takes a submitted request (requested -> running) and gives its
  // corners. False when none is waiting.
  bool Start(MapPoint* corner1, MapPoint* corner2);
  // After Start: the settings submitted, and whether this is a resume (of
  // ResumeFolder) rather than a new capture.
  // Written only by Submit and SubmitResume while the request is idle, so
  // fixed from the submit to the end: any thread may read it meanwhile.
  const RequestSettings& Settings() const { return m_settings; }
  bool IsResume() const { return m_resume; }
  const std::string& ResumeFolder() const { return m_resumeFolder; }
  // The id every level of this request writes into its run.txt.
  std::uint64_t RequestId() const { return m_requestId; }
  void SetRequestId(std::uint64_t id) { m_requestId = id; }
  // Worker: a map folder the next level takes instead of a new one (a level
  // cut short before its run.txt landed left it holding nothing but
  // leftovers); empty: none. Taking it clears it.
  void SetFolderToReuse(const std::string& folder) { m_folderToReuse = folder; }
  std::string TakeFolderToReuse() {
    std::string folder;
    folder.swap(m_folderToReuse);
    return folder;
  }
  // Worker: the tile side of this request (the back buffer's height when it
  // started); 0 until the first level takes it.
  std::uint32_t TileSide() const { return m_tileSide.load(std::memory_order_acquire); }
  void SetTileSide(std::uint32_t side) { m_tileSide.store(side, std::memory_order_release); }
  // Render thread: a running request stops after the cell being captured and
  // starts no further level.
  void Cancel();
  bool Cancelling() const { return State() == RequestState::kCancelling; }
  // Worker, while running: the line that says why the request stopped.
  // Panel, once the request is idle again: that line, until the next submit.
  // (The worker writes it only between Start and Finish, the panel reads it
  // only while idle: the state's hand-over orders the two.)
  void SetStopCause(const std::string& line) { m_stopCause = line; }
  const std::string& StopCause() const { return m_stopCause; }
  // Worker: true the first time in this request that a cell's render lag
  // reached its settle frames (the run says so once).
  bool FirstLateView() {
    const bool first = !m_lateViewTold;
    m_lateViewTold = true;
    return first;
  }
  // Worker: the largest render lag the capture has measured this session,
  // as the cells' outcomes brought it (LagMeasured false before any was).
  void NoteLagSeen(std::uint64_t lag) {
    m_lagMeasured = true;
    if (lag > m_largestLagSeen) m_largestLagSeen = lag;
  }
  bool LagMeasured() const { return m_lagMeasured; }
  std::uint64_t LargestLagSeen() const { return m_largestLagSeen; }
  // Worker: the request has ended (any state -> idle).
  void Finish();

  // Progress, written by the worker, read by the panel.
  void BeginLevel(int levelIndex, int levelCount);
  void BeginCells(int cellsTotal);
  // Cells found already written when a level is resumed.
  void SkipCells(int cells);
  // The whole request's cells, for the time left; the worker sets the total.
  void SetRequestCells(double cells) { m_requestCells.store(cells, std::memory_order_release); }
  double RequestCells() const { return m_requestCells.load(std::memory_order_acquire); }
  double RequestCellsDone() const { return m_requestCellsDone.load(std::memory_order_acquire); }
  // The time one cell took beyond its settle milliseconds, fed by the
  // worker; the mean of this session's cells, or 0 before any was measured.
  void RecordCellSeconds(double seconds);
  double SecondsBeyondSettle() const;
  // The run waits for a back buffer that fits its tiles (side x side or
  // wider); the panel shows it. Width and height are the back buffer now.
  void SetWaiting(std::uint32_t side, std::uint32_t width, std::uint32_t height);
  void ClearWaiting() { m_waitingSide.store(0, std::memory_order_release); }
  // The waiting line, empty when the run is not waiting.
  std::string WaitingText() const;
  int LevelIndex() const { return m_levelIndex.load(std::memory_order_acquire); }
  int LevelCount() const { return m_levelCount.load(std::memory_order_acquire); }
  int CellsDone() const { return m_cellsDone.load(std::memory_order_acquire); }
  int CellsTotal() const { return m_cellsTotal.load(std::memory_order_acquire); }

  // The capture hand-over, one cell at a time. The worker sets the folder
  // and the level (only while no capture is pending), then hands each cell
  // over with its pose and waits for CapturePending to clear; the render
  // thread reads the cell only after it claimed it (TakePresent) and clears
  // it last (CaptureFinished), which wakes the worker.
  void SetOutputFolder(const std::string& folder) { m_outputFolder = folder; }
  // The level the run started in (its object and short name) and how its
  // cells settle (a resumed level as its run.txt says).
  void SetLevel(std::uint32_t levelObject, const std::string& levelName, const SettleSettings& settle) {
    m_levelObject = levelObject;
    m_levelName = levelName;
    m_levelSettle = settle;
  }
  std::uint32_t LevelObject() const { return m_levelObject; }
  const std::string& LevelName() const { return m_levelName; }
  // `pose`: the number PublishPose gave the cell's pose.
  void HandToCapture(int row, int column, std::uint32_t pose);
  bool CapturePending() const { return m_capture.load(std::memory_order_acquire) != kHandOverFree; }
  // Worker: takes a cell back that the render thread has not claimed yet;
  // false when it has (then it finishes the cell soon).
  bool WithdrawCapture();
  // Worker: sleeps until the hand-over changes (the capture finished, or
  // Cancel), or the time passes.
  void WaitForCapture(std::uint32_t timeoutMilliseconds);
  int Row() const { return m_row; }
  int Column() const { return m_column; }
  const std::string& OutputFolder() const { return m_outputFolder; }
  // Render thread, at the start of every Present of the game's swap chain:
  // counts it, and says what to do with it for the cell handed over. The
  // level is asked (levelUnchanged) only while a cell is pending. While
  // the capture has no room for a frame (canCapture false) a settled cell
  // waits for a later Present.
  PresentStep TakePresent(double beganMilliseconds, std::uint32_t takenPose,
                          bool (*levelUnchanged)(const GenerationRequest&), bool canCapture = true);
  // Render thread: whether this Present's frame should be sampled (every
  // frame while a request runs, so the fence knows the view before each
  // cell's pose is taken), that it was sampled, and the lines of sampled
  // frames as they come back, in order (null: lost).
  bool WantsSamples() const;
  void FrameSampled(std::uint64_t present) { m_fence.Sampled(present); }
  void FrameArrived(std::uint64_t present, const FrameLines* lines) { m_fence.FrameArrived(present, lines); }
  // Presents counted so far.
  std::uint64_t Presents() const { return m_presents.load(std::memory_order_acquire); }
  void CaptureFinished(const CaptureOutcome& outcome = CaptureOutcome{});
  // Worker, once CapturePending has cleared: how the capture went.
  const CaptureOutcome& LastCapture() const { return m_captureOutcome; }
  // Worker: one more cell of the level is behind it; the new count.
  int CountCell();

  // The writes of copied tiles. Render thread, after claiming a cell: where
  // its tile goes, reporting back here. Any thread: a write ended (wakes the
  // worker). Worker: the writes ended since it last asked, oldest first, and
  // a wait for the next one.
  TileTarget TargetForCell();
  void WriteFinished(int row, int column, std::uint32_t result);
  void TakeWriteResults(std::vector<WriteResult>* results);
  void WaitForWrites(std::uint32_t timeoutMilliseconds);

 private:
  std::atomic<RequestState> m_state{RequestState::kIdle};
  std::atomic<int> m_levelIndex{0};
  std::atomic<int> m_levelCount{0};
  std::atomic<int> m_cellsDone{0};
  std::atomic<int> m_cellsTotal{0};
  // The hand-over: free, pending (the worker's, until the render thread
  // claims it), claimed (the render thread's, until it finishes).
  static constexpr int kHandOverFree = 0;
  static constexpr int kHandOverPending = 1;
  static constexpr int kHandOverClaimed = 2;
  std::atomic<int> m_capture{kHandOverFree};
  int m_row = 0;
  int m_column = 0;
  std::uint32_t m_pose = 0;
  std::uint64_t m_publishedAt = 0;
  std::uint64_t m_handOverNumber = 0;
  std::string m_outputFolder;
  std::uint32_t m_levelObject = 0;
  std::string m_levelName;
  SettleSettings m_levelSettle;
  // Render thread only.
  std::atomic<std::uint64_t> m_presents{0};
  std::uint64_t m_armedFor = 0;
  CellFence m_fence;
  // Wakes the worker waiting for a capture: made by the worker on first use,
  // raised by the render thread.
  std::atomic<void*> m_wake{nullptr};
  CaptureOutcome m_captureOutcome;  // written before the flag clears
  // Ended writes the worker has not taken yet, under a spin lock (the DLL
  // has no std::mutex).
  std::atomic_flag m_writesLock = ATOMIC_FLAG_INIT;
  std::vector<WriteResult> m_writes;
  CaptureOutcome m_fenceForCell;  // render thread, from the claim to the finish
  bool m_sampling = false;        // render thread: the last Present was sampled for a running request
  // Written before the state becomes requested, read after it is seen.
  RequestSettings m_settings;
  bool m_resume = false;
  std::string m_resumeFolder;
  std::uint64_t m_requestId = 0;
  std::string m_folderToReuse;  // worker only
  bool m_lateViewTold = false;  // worker only
  bool m_lagMeasured = false;   // worker only, for the session
  std::uint64_t m_largestLagSeen = 0;
  std::atomic<std::uint32_t> m_tileSide{0};
  std::string m_stopCause;
  std::atomic<double> m_requestCells{0.0};
  std::atomic<double> m_requestCellsDone{0.0};
  std::atomic<double> m_measuredSeconds{0.0};
  std::atomic<int> m_measuredCells{0};
  std::atomic<std::uint32_t> m_waitingSide{0};
  std::atomic<std::uint32_t> m_waitingWidth{0};
  std::atomic<std::uint32_t> m_waitingHeight{0};
};

// Whether a back buffer gives tiles of this side: as high as the side and at
// least as wide.
bool BackBufferFitsTiles(std::uint32_t side, std::uint32_t width, std::uint32_t height);
// "a back buffer <side> x <side> or wider (now <width> x <height>)".
std::string BackBufferNeeded(std::uint32_t side, std::uint32_t width, std::uint32_t height);
// "Waiting for " and the back buffer needed.
std::string WaitingLine(std::uint32_t side, std::uint32_t width, std::uint32_t height);
