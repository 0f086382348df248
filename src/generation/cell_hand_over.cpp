/*
 * Carries one pose from the worker to the render thread. HandToCapture writes the fields and then
 * publishes pending. TakePresent counts the Present, arms the fence once per hand-over and turns
 * its step into a PresentStep, then claims the cell by compare-exchange, so a withdraw and a claim
 * cannot both win. CaptureFinished copies the figures saved at the claim into the outcome and
 * frees the cell.
 */
#include "generation/cell_hand_over.h"

#include "capture_files/capture_files.h"
#include "generation/generation_request.h"

void CellHandOver::HandToCapture(int row, int column, std::uint32_t pose, const PoseProof& proof) {
  m_wake.Prepare();
  m_row = row;
  m_column = column;
  m_pose = pose;
  m_proof = proof;
  // Presents counted before this one began before the pose was published.
  m_publishedAt = Presents();
  // A new number for each hand-over makes TakePresent arm the fence anew, even when the same pose
  // number is handed over again.
  ++m_handOverNumber;
  // Release after the fields, so the render thread's acquire load sees them.
  m_state.store(kPending, std::memory_order_release);
}

bool CellHandOver::WithdrawCapture() {
  int expected = kPending;
  // Succeeds only while pending; once claimed, the render thread owns the cell and frees it
  // itself.
  return m_state.compare_exchange_strong(expected, kFree, std::memory_order_acq_rel);
}

void CellHandOver::WaitForCapture(std::uint32_t timeoutMilliseconds) {
  if (!CapturePending()) return;
  m_wake.Wait(timeoutMilliseconds);
}

PresentStep CellHandOver::TakePresent(double beganMilliseconds, std::uint32_t takenPose,
                                      bool (*levelUnchanged)(const CellHandOver&), bool canCapture) {
  // Presents are numbered from 1, since fetch_add returns the count before this one.
  const std::uint64_t present = m_presents.fetch_add(1, std::memory_order_acq_rel) + 1;
  const bool sampling = WantsSamples();
  // The fence forgets any known view when a sampled run begins after unsampled Presents.
  if (sampling && !m_sampling) m_fence.BeginRun(present);
  m_sampling = sampling;
  if (m_state.load(std::memory_order_acquire) != kPending) {
    NoteWaitingForRoom(false);
    return PresentStep::kWait;
  }
  // Arms on the first Present that sees this hand-over pending, and never again for it.
  if (m_armedFor != m_handOverNumber) {
    m_armedFor = m_handOverNumber;
    m_fence.Arm(m_pose, m_publishedAt, m_level.settle, m_proof);
  }
  PresentStep step = PresentStep::kWait;
  // A level change wins over Cancel, and both win over the fence, whose Ready is then not called.
  if (levelUnchanged != nullptr && !levelUnchanged(*this)) {
    step = PresentStep::kLevelChanged;
  } else if (m_request.Cancelling()) {
    step = PresentStep::kCancelled;
  } else {
    switch (m_fence.Ready(present, beganMilliseconds, takenPose, canCapture)) {
      case FenceStep::kTile:
        step = PresentStep::kCapture;
        break;
      case FenceStep::kShown:
        step = PresentStep::kShown;
        break;
      case FenceStep::kNotProven:
        step = PresentStep::kNotProven;
        break;
      case FenceStep::kWait:
        break;
    }
  }
  // Marks a wait for room only while the pose is taken and the Present yields nothing because
  // there is no room.
  NoteWaitingForRoom(step == PresentStep::kWait && !canCapture && m_fence.PoseTaken());
  if (step == PresentStep::kWait) return step;
  // The worker may have taken the cell back meanwhile (Cancel).
  int expected = kPending;
  // A withdraw that won leaves nothing to claim, so the Present just waits.
  if (!m_state.compare_exchange_strong(expected, kClaimed, std::memory_order_acq_rel)) return PresentStep::kWait;
  m_fenceForCell = CaptureOutcome{};
  m_fenceForCell.frames = m_fence.FramesSincePublished(present);
  m_fenceForCell.still = step == PresentStep::kCapture && m_fence.EndedStill();
  // With lag measurement off the view counts as shown at F, so the pose counts as proven.
  m_fenceForCell.proven = m_fence.Proven() || !m_level.settle.measureLag;
  m_fenceForCell.lag = m_fence.MeasuredLag();
  m_fenceForCell.largestLag = m_fence.LargestLag();
  return step;
}

void CellHandOver::NoteWaitingForRoom(bool waiting) {
  // Stores and wakes only on a change, so the worker is raised once per wait, not once per
  // Present.
  if (waiting == m_waitingForRoom.load(std::memory_order_relaxed)) return;
  m_waitingForRoom.store(waiting, std::memory_order_release);
  if (waiting) m_wake.Raise();
}

bool CellHandOver::WantsSamples() const {
  const RequestState state = m_request.State();
  return state == RequestState::kRunning || state == RequestState::kCancelling;
}

TileTarget CellHandOver::TargetForCell(TileWriteSink& writes) const {
  TileTarget target;
  target.row = m_row;
  target.column = m_column;
  target.path = m_level.folder + "\\" + TileFileName(m_row, m_column);
  target.sink = &writes;
  return target;
}

void CellHandOver::CaptureFinished(const CaptureOutcome& outcome) {
  m_outcome = outcome;
  // The fence's figures, saved at the claim, replace whatever the caller's outcome holds for them.
  m_outcome.frames = m_fenceForCell.frames;
  m_outcome.still = m_fenceForCell.still;
  m_outcome.proven = m_fenceForCell.proven;
  m_outcome.lag = m_fenceForCell.lag;
  m_outcome.largestLag = m_fenceForCell.largestLag;
  m_state.store(kFree, std::memory_order_release);
  m_wake.Raise();
}
