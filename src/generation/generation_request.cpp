#include "generation/generation_request.h"

#include <cstdio>

#include "base/platform.h"
#include "base/spin_lock.h"
#include "capture_files/capture_files.h"

GenerationRequest::~GenerationRequest() {
  void* wake = m_wake.load(std::memory_order_acquire);
  if (wake != nullptr) g_platform.closeSignal(wake);
}

bool GenerationRequest::Submit(MapPoint corner1, MapPoint corner2) {
  RequestSettings settings;
  settings.corner1 = corner1;
  settings.corner2 = corner2;
  return Submit(settings);
}

bool GenerationRequest::Submit(const RequestSettings& settings) {
  // Only the render thread submits, so an idle request stays idle until the
  // state below is stored.
  if (State() != RequestState::kIdle) return false;
  m_settings = settings;
  m_resume = false;
  m_resumeFolder.clear();
  m_stopCause.clear();
  m_state.store(RequestState::kRequested, std::memory_order_release);
  return true;
}

bool GenerationRequest::SubmitResume(const std::string& mapFolder, const RequestSettings& settings) {
  if (State() != RequestState::kIdle) return false;
  m_settings = settings;
  m_stopCause.clear();
  m_resume = true;
  m_resumeFolder = mapFolder;
  m_state.store(RequestState::kRequested, std::memory_order_release);
  return true;
}

bool GenerationRequest::Start(MapPoint* corner1, MapPoint* corner2) {
  RequestState expected = RequestState::kRequested;
  if (!m_state.compare_exchange_strong(expected, RequestState::kRunning, std::memory_order_acq_rel)) return false;
  *corner1 = m_settings.corner1;
  *corner2 = m_settings.corner2;
  m_levelIndex.store(0, std::memory_order_release);
  m_levelCount.store(0, std::memory_order_release);
  m_cellsDone.store(0, std::memory_order_release);
  m_cellsTotal.store(0, std::memory_order_release);
  m_tileSide.store(0, std::memory_order_release);
  m_requestCells.store(0.0, std::memory_order_release);
  m_requestCellsDone.store(0.0, std::memory_order_release);
  m_waitingSide.store(0, std::memory_order_release);
  m_lateViewTold = false;
  return true;
}

void GenerationRequest::Cancel() {
  RequestState expected = RequestState::kRunning;
  m_state.compare_exchange_strong(expected, RequestState::kCancelling, std::memory_order_acq_rel);
  // A worker waiting for a capture looks at once.
  void* wake = m_wake.load(std::memory_order_acquire);
  if (wake != nullptr) g_platform.raiseSignal(wake);
}

void GenerationRequest::Finish() { m_state.store(RequestState::kIdle, std::memory_order_release); }

void GenerationRequest::BeginLevel(int levelIndex, int levelCount) {
  m_levelCount.store(levelCount, std::memory_order_release);
  m_levelIndex.store(levelIndex, std::memory_order_release);
  m_cellsDone.store(0, std::memory_order_release);
  m_cellsTotal.store(0, std::memory_order_release);
}

void GenerationRequest::BeginCells(int cellsTotal) {
  m_cellsDone.store(0, std::memory_order_release);
  m_cellsTotal.store(cellsTotal, std::memory_order_release);
}

void GenerationRequest::HandToCapture(int row, int column, std::uint32_t pose) {
  if (m_wake.load(std::memory_order_relaxed) == nullptr) {
    m_wake.store(g_platform.createSignal(), std::memory_order_release);
  }
  m_row = row;
  m_column = column;
  m_pose = pose;
  // Presents counted before this one began before the pose was published.
  m_publishedAt = Presents();
  ++m_handOverNumber;
  m_capture.store(kHandOverPending, std::memory_order_release);
}

bool GenerationRequest::WithdrawCapture() {
  int expected = kHandOverPending;
  return m_capture.compare_exchange_strong(expected, kHandOverFree, std::memory_order_acq_rel);
}

void GenerationRequest::WaitForCapture(std::uint32_t timeoutMilliseconds) {
  if (!CapturePending()) return;
  g_platform.waitSignal(m_wake.load(std::memory_order_relaxed), timeoutMilliseconds);
}

PresentStep GenerationRequest::TakePresent(double beganMilliseconds, std::uint32_t takenPose,
                                           bool (*levelUnchanged)(const GenerationRequest&), bool canCapture) {
  const std::uint64_t present = m_presents.fetch_add(1, std::memory_order_acq_rel) + 1;
  const bool sampling = WantsSamples();
  if (sampling && !m_sampling) m_fence.BeginRun(present);
  m_sampling = sampling;
  if (m_capture.load(std::memory_order_acquire) != kHandOverPending) return PresentStep::kWait;
  if (m_armedFor != m_handOverNumber) {
    m_armedFor = m_handOverNumber;
    m_fence.Arm(m_pose, m_publishedAt, m_levelSettle);
  }
  PresentStep step = PresentStep::kWait;
  if (levelUnchanged != nullptr && !levelUnchanged(*this)) {
    step = PresentStep::kLevelChanged;
  } else if (Cancelling()) {
    step = PresentStep::kCancelled;
  } else if (m_fence.Ready(present, beganMilliseconds, takenPose) && canCapture) {
    step = PresentStep::kCapture;
  }
  if (step == PresentStep::kWait) return step;
  // The worker may have taken the cell back meanwhile (Cancel).
  int expected = kHandOverPending;
  if (!m_capture.compare_exchange_strong(expected, kHandOverClaimed, std::memory_order_acq_rel)) {
    return PresentStep::kWait;
  }
  m_fenceForCell = CaptureOutcome{};
  m_fenceForCell.frames = m_fence.FramesSincePublished(present);
  m_fenceForCell.still = step == PresentStep::kCapture && m_fence.EndedStill();
  m_fenceForCell.changeSeen = m_fence.ChangeSeen();
  m_fenceForCell.lag = m_fence.MeasuredLag();
  m_fenceForCell.largestLag = m_fence.LargestLag();
  return step;
}

bool GenerationRequest::WantsSamples() const {
  const RequestState state = State();
  return state == RequestState::kRunning || state == RequestState::kCancelling;
}

void GenerationRequest::CaptureFinished(const CaptureOutcome& outcome) {
  m_captureOutcome = outcome;
  m_captureOutcome.frames = m_fenceForCell.frames;
  m_captureOutcome.still = m_fenceForCell.still;
  m_captureOutcome.changeSeen = m_fenceForCell.changeSeen;
  m_captureOutcome.lag = m_fenceForCell.lag;
  m_captureOutcome.largestLag = m_fenceForCell.largestLag;
  m_capture.store(kHandOverFree, std::memory_order_release);
  void* wake = m_wake.load(std::memory_order_acquire);
  if (wake != nullptr) g_platform.raiseSignal(wake);
}

namespace {

void ReportToRequest(void* context, const TileTarget& target, std::uint32_t result) {
  static_cast<GenerationRequest*>(context)->WriteFinished(target.row, target.column, result);
}

}  // namespace

TileTarget GenerationRequest::TargetForCell() {
  TileTarget target;
  target.row = m_row;
  target.column = m_column;
  target.path = m_outputFolder + "\\" + TileFileName(m_row, m_column);
  target.finished = &ReportToRequest;
  target.context = this;
  return target;
}

void GenerationRequest::WriteFinished(int row, int column, std::uint32_t result) {
  {
    SpinLock lock(m_writesLock);
    m_writes.push_back({row, column, result});
  }
  void* wake = m_wake.load(std::memory_order_acquire);
  if (wake != nullptr) g_platform.raiseSignal(wake);
}

void GenerationRequest::TakeWriteResults(std::vector<WriteResult>* results) {
  SpinLock lock(m_writesLock);
  results->insert(results->end(), m_writes.begin(), m_writes.end());
  m_writes.clear();
}

void GenerationRequest::WaitForWrites(std::uint32_t timeoutMilliseconds) {
  g_platform.waitSignal(m_wake.load(std::memory_order_acquire), timeoutMilliseconds);
}

void GenerationRequest::SkipCells(int cells) {
  m_cellsDone.fetch_add(cells, std::memory_order_acq_rel);
  m_requestCellsDone.fetch_add(cells, std::memory_order_acq_rel);
}

int GenerationRequest::CountCell() {
  m_requestCellsDone.fetch_add(1.0, std::memory_order_acq_rel);
  return m_cellsDone.fetch_add(1, std::memory_order_acq_rel) + 1;
}

void GenerationRequest::RecordCellSeconds(double seconds) {
  // The worker is the only writer: the mean may be read between the two
  // stores, which is off by one cell at most.
  m_measuredSeconds.store(m_measuredSeconds.load(std::memory_order_relaxed) + seconds, std::memory_order_release);
  m_measuredCells.fetch_add(1, std::memory_order_acq_rel);
}

double GenerationRequest::SecondsBeyondSettle() const {
  const int cells = m_measuredCells.load(std::memory_order_acquire);
  return cells > 0 ? m_measuredSeconds.load(std::memory_order_acquire) / cells : 0.0;
}

void GenerationRequest::SetWaiting(std::uint32_t side, std::uint32_t width, std::uint32_t height) {
  m_waitingWidth.store(width, std::memory_order_release);
  m_waitingHeight.store(height, std::memory_order_release);
  m_waitingSide.store(side, std::memory_order_release);
}

std::string GenerationRequest::WaitingText() const {
  const std::uint32_t side = m_waitingSide.load(std::memory_order_acquire);
  if (side == 0) return "";
  return WaitingLine(side, m_waitingWidth.load(std::memory_order_acquire),
                     m_waitingHeight.load(std::memory_order_acquire));
}

bool BackBufferFitsTiles(std::uint32_t side, std::uint32_t width, std::uint32_t height) {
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
