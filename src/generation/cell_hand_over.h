#pragma once
// The cell handed from the worker to the render thread, one at a time, and
// how its capture ended.
//
// Threads: the worker sets the level (SetLevel) and hands each cell over
// (HandToCapture) only while the hand-over is free, and may take back a
// cell the render thread has not claimed yet (WithdrawCapture). The render
// thread counts every Present (TakePresent), claims the cell when its frame
// has come (or to end it on Cancel or a level change), reads it only once
// claimed, and frees it last with the outcome (CaptureFinished), which wakes
// the worker; the worker reads the outcome only once CapturePending has
// cleared. One atomic with three states, free, pending and claimed, orders
// it all: stored with release after the data, loaded with acquire before
// reading it. The fence and the frames' samples are the render thread's
// alone; the Present count is an atomic the worker reads.
#include <atomic>
#include <cstdint>
#include <string>

#include "generation/cell_fence.h"
#include "generation/worker_signal.h"
#include "readback/tile_writer.h"

class GenerationRequest;

// How the capture of one handed-over cell ended.
enum class CaptureStatus : int {
  kWritten,       // the tile is on disk
  kCopied,        // the frame is copied for the writer; its write ends later (TileWriteResults)
  kWrongSize,     // the back buffer no longer fits the level's tile side: nothing written
  kFailed,        // not written; `result` says why
  kLevelChanged,  // the level changed or unloaded before the tile: nothing written
  kCancelled,     // Cancel came before the tile: nothing written
  kShown,         // an approach or anchor pose shows: no tile was to be taken
  kNotProven,     // nothing proved the pose shows within the bound: nothing written
};

struct CaptureOutcome {
  CaptureStatus status = CaptureStatus::kWritten;
  Result result;            // the failed step's
  std::uint32_t width = 0;  // the back buffer seen
  std::uint32_t height = 0;
  // Presents from the first after the pose was published to the one copied.
  std::uint64_t frames = 0;
  // Taken before "Settle ms" had passed, as the frames were still.
  bool still = false;
  // Whether a frame proved the pose's view, and how many Presents after the
  // pose was taken (the render lag); the largest lag measured this session.
  bool proven = false;
  std::uint64_t lag = 0;
  std::uint64_t largestLag = 0;
};

// What the render thread does with one Present while a cell is handed over.
enum class PresentStep {
  kWait,          // not this frame
  kCapture,       // this frame is the cell's tile
  kShown,         // an approach or anchor shows: end it without a tile
  kNotProven,     // not proven within the bound: end it without a tile
  kLevelChanged,  // the level is no longer the run's: end the cell without a tile
  kCancelled,     // Cancel: end the cell without a tile
};

// What every cell of one level shares.
struct CaptureLevel {
  std::string folder;  // the map folder its tiles go to
  // The level the run began in: its object and short name.
  std::uint32_t levelObject = 0;
  std::string levelName;
  // How its cells settle (a resumed level as its run.txt says).
  SettleSettings settle;
  // Its tiles' side: the back buffer's height the request began with; 0
  // takes any.
  std::uint32_t tileSide = 0;
};

class CellHandOver {
 public:
  // `request`: the one this hand-over serves; its state says whether frames
  // are sampled and whether Cancel ends the cell.
  CellHandOver(const GenerationRequest& request, WorkerSignal& wake) : m_request(request), m_wake(wake) {}
  CellHandOver(const CellHandOver&) = delete;
  CellHandOver& operator=(const CellHandOver&) = delete;

  // Worker, while no cell is pending: the level the next cells belong to.
  void SetLevel(const CaptureLevel& level) { m_level = level; }
  // Worker: hands a pose over (a cell's, or one on the way to it); `pose` is
  // the number PublishPose gave it, `proof` what proves it shows.
  void HandToCapture(int row, int column, std::uint32_t pose, const PoseProof& proof);
  bool CapturePending() const { return m_state.load(std::memory_order_acquire) != kFree; }
  // Worker: takes back a cell the render thread has not claimed yet; false
  // when it has (then it finishes the cell soon).
  bool WithdrawCapture();
  // Worker: sleeps until the hand-over changes (the capture finished, or
  // Cancel), or the time has passed.
  void WaitForCapture(std::uint32_t timeoutMilliseconds);
  // Worker once the capture finished, or the render thread once it claimed
  // the cell: the cell and its level.
  int Row() const { return m_row; }
  int Column() const { return m_column; }
  const CaptureLevel& Level() const { return m_level; }
  const std::string& OutputFolder() const { return m_level.folder; }

  // Render thread, at the start of every Present of the game's swap chain:
  // counts it, and says what to do with it for the cell handed over. The
  // level is asked (levelUnchanged) only while a cell is pending. While
  // the capture has no room for a frame (canCapture false) a settled cell
  // waits for a later Present, and its tile is the first frame that finds
  // room once it has settled.
  PresentStep TakePresent(double beganMilliseconds, std::uint32_t takenPose,
                          bool (*levelUnchanged)(const CellHandOver&), bool canCapture = true);
  // Render thread: whether this Present's frame should be sampled (every
  // frame while a request runs, so the fence knows the view before each
  // cell's pose is taken), which rows of a frame so high, and the rows of
  // sampled frames as they come back, in order (null: lost).
  bool WantsSamples() const;
  std::vector<std::uint32_t> RowsToSample(std::uint32_t frameHeight) const { return m_fence.RowsToSample(frameHeight); }
  void FrameArrived(std::uint64_t present, const FrameLines* lines) { m_fence.FrameArrived(present, lines); }
  // Presents counted so far (any thread).
  std::uint64_t Presents() const { return m_presents.load(std::memory_order_acquire); }
  // Worker, while a cell is pending: whether the game has taken its pose
  // and its tile waits for room in the capture (the disk is behind). The
  // render thread wakes the worker when such a wait begins.
  bool WaitingForRoom() const { return m_waitingForRoom.load(std::memory_order_acquire); }
  // Render thread, after claiming the cell: where its tile goes, its write's
  // end told to `writes`.
  TileTarget TargetForCell(TileWriteSink& writes) const;
  // Render thread: frees the claimed cell with how it ended, and wakes the
  // worker.
  void CaptureFinished(const CaptureOutcome& outcome = CaptureOutcome{});
  // Worker, once CapturePending has cleared: how the capture went.
  const CaptureOutcome& LastCapture() const { return m_outcome; }

 private:
  static constexpr int kFree = 0;
  static constexpr int kPending = 1;  // the worker's, until the render thread claims it
  static constexpr int kClaimed = 2;  // the render thread's, until it finishes it

  // Render thread: stores whether the pending cell waits for room; wakes
  // the worker as such a wait begins.
  void NoteWaitingForRoom(bool waiting);

  const GenerationRequest& m_request;
  WorkerSignal& m_wake;
  std::atomic<int> m_state{kFree};
  // Written by the worker before the state becomes pending.
  int m_row = 0;
  int m_column = 0;
  std::uint32_t m_pose = 0;
  PoseProof m_proof;
  std::uint64_t m_publishedAt = 0;
  std::uint64_t m_handOverNumber = 0;
  CaptureLevel m_level;
  // Written by the render thread before the state becomes free.
  CaptureOutcome m_outcome;
  // Written by the render thread only; the worker reads both.
  std::atomic<std::uint64_t> m_presents{0};
  std::atomic<bool> m_waitingForRoom{false};
  // Render thread only.
  std::uint64_t m_armedFor = 0;
  CellFence m_fence;
  CaptureOutcome m_fenceForCell;  // from the claim to the finish
  bool m_sampling = false;        // the last Present was sampled for a running request
};
