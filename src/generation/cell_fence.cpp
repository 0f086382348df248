#include "generation/cell_fence.h"

#include <algorithm>

#include "readback/view_shift.h"

SettleSettings ClampSettle(SettleSettings settle) {
  settle.frames = std::clamp(settle.frames, kMinSettleFrames, kMaxSettleFrames);
  settle.milliseconds = std::clamp(settle.milliseconds, 0, kMaxSettleMilliseconds);
  return settle;
}

void CellFence::BeginRun(std::uint64_t present) {
  m_armed = false;
  m_first = 0;
  m_proven = 0;
  m_hasView = false;
  m_viewPresent = present;
  m_hasBefore = false;
  m_lastPresent = 0;
}

void CellFence::Arm(std::uint32_t pose, std::uint64_t publishedAt, const SettleSettings& settle,
                    const PoseProof& proof) {
  // The last pose's view is what this one is proven against: proven, or an
  // anchor's; a pose that was not proven leaves nothing to start from.
  if (m_armed && m_proof.kind != PoseKind::kAnchor) {
    if (m_proven != 0 && m_settle.measureLag) {
      TakeAsView(m_proven, m_provenLines);
      m_moving = m_provenMoving;
    } else {
      m_hasView = false;
    }
  }
  m_armed = true;
  m_pose = pose;
  m_publishedAt = publishedAt;
  m_settle = ClampSettle(settle);
  m_proof = proof;
  m_first = 0;
  m_firstBegan = 0.0;
  m_proven = 0;
  m_provenBegan = 0.0;
  m_tile = 0;
  m_ended = false;
  m_alikeRun = 0;
  m_endedStill = false;
  m_anchorChanged = false;
  m_anchorShown = false;
  // The frame before F: the latest seen, until a later one before F comes.
  m_hasBefore = m_lastPresent != 0;
  if (m_hasBefore) m_before = m_last;
}

bool CellFence::BoundPassed(std::uint64_t present, double beganMilliseconds) const {
  return present >= m_first + kProofFrames && beganMilliseconds - m_firstBegan >= kProofMilliseconds;
}

std::vector<std::uint32_t> CellFence::RowsToSample(std::uint32_t frameHeight) const {
  const bool shifted = m_armed && m_proof.kind != PoseKind::kAnchor && m_settle.measureLag;
  return ::RowsToSample(frameHeight, shifted ? m_proof.dy : 0);
}

FenceStep CellFence::Ready(std::uint64_t present, double beganMilliseconds, std::uint32_t takenPose, bool roomForTile) {
  m_began[present % kBeganKept] = beganMilliseconds;
  if (!m_armed || m_ended) return FenceStep::kWait;
  if (m_first == 0) {
    // Pose numbers rise and never wrap within a session.
    if (takenPose < m_pose) return FenceStep::kWait;
    m_first = present;
    m_firstBegan = beganMilliseconds;
  }
  const std::uint64_t settleFrames = static_cast<std::uint64_t>(m_settle.frames);
  const double settleMilliseconds = static_cast<double>(m_settle.milliseconds);
  if (!m_settle.measureLag) {
    // The control: the view is trusted to show at F.
    if (m_proof.kind != PoseKind::kCell) {
      m_ended = true;
      return FenceStep::kShown;
    }
    if (present < m_first + settleFrames || beganMilliseconds - m_firstBegan < settleMilliseconds || !roomForTile) {
      return FenceStep::kWait;
    }
    m_ended = true;
    m_tile = present;
    return FenceStep::kTile;
  }
  if (m_proof.kind == PoseKind::kLook) {
    m_ended = true;
    return FenceStep::kShown;
  }
  if (m_proof.kind == PoseKind::kAnchor) {
    if (m_anchorShown || BoundPassed(present, beganMilliseconds)) {
      // Past the bound the latest frame stands in: the next pose's proof
      // (or its failure) says whether it showed the anchor.
      if (!m_anchorShown && m_lastPresent >= m_first) TakeAsView(m_lastPresent, m_last);
      if (!m_anchorShown && m_lastPresent < m_first) m_hasView = false;
      m_ended = true;
      return FenceStep::kShown;
    }
    return FenceStep::kWait;
  }
  if (m_proven == 0) {
    if (!BoundPassed(present, beganMilliseconds)) return FenceStep::kWait;
    if (m_proof.kind == PoseKind::kCell && m_proof.lastTry) {
      if (!roomForTile) return FenceStep::kWait;
      m_ended = true;
      m_tile = present;
      return FenceStep::kTile;
    }
    m_ended = true;
    return FenceStep::kNotProven;
  }
  if (m_proof.kind == PoseKind::kApproach) {
    m_ended = true;
    return FenceStep::kShown;
  }
  // Every frame after C that has come back showed C's view (one that did
  // not dropped the proof); waiting for all of them would cost every cell
  // the readback's own latency.
  if (present < m_proven + settleFrames) return FenceStep::kWait;
  const bool timePassed = beganMilliseconds - m_provenBegan >= settleMilliseconds;
  m_endedStill = !timePassed && m_settle.untilStill && m_alikeRun >= kStillFrames - 1;
  if ((!timePassed && !m_endedStill) || !roomForTile) return FenceStep::kWait;
  m_ended = true;
  m_tile = present;
  return FenceStep::kTile;
}

void CellFence::FrameArrived(std::uint64_t present, const FrameLines* lines) {
  if (lines == nullptr) {
    // A frame not seen breaks a run of alike frames.
    m_alikeRun = 0;
    m_lastPresent = 0;
    return;
  }
  const bool ofThisPose = m_armed && m_first != 0 && present >= m_first;
  if (!ofThisPose) {
    if (m_armed && m_proof.kind == PoseKind::kAnchor) {
      m_before = *lines;
      m_hasBefore = true;
    } else if (m_hasView && present > m_viewPresent) {
      SeenAgain(*lines);
    }
  } else if (m_settle.measureLag) {
    if (m_proof.kind == PoseKind::kAnchor) {
      AnchorFrame(present, *lines);
    } else {
      FrameOfThisPose(present, *lines);
    }
  }
  m_lastPresent = present;
  m_last = *lines;
}

void CellFence::SeenAgain(const FrameLines& lines) {
  // The view still shows (the pose after it not taken yet): what moves in
  // it is not part of it. A frame far from it (a quarter of its pixels or
  // more) is another view, and teaches nothing.
  if (MatchAtShift(m_view, lines, 0, 0, &m_moving).share < kOldViewGoneShare) {
    MarkMovingPixels(m_view, lines, &m_moving);
  }
}

void CellFence::FrameOfThisPose(std::uint64_t present, const FrameLines& lines) {
  if (m_ended && m_tile == 0) return;
  if (m_proven == 0) {
    if (!m_hasView || m_ended) return;
    const ShiftMatch moved = MatchAtShift(m_view, lines, m_proof.dx, m_proof.dy, &m_moving);
    if (moved.compared < kProofPixels || moved.share > kShiftMatchShare) return;
    // The old view must be gone: on ground with nothing to tell two places
    // apart both would match, and that proves nothing.
    const ShiftMatch unmoved = MatchAtShift(m_view, lines, 0, 0, &m_moving);
    if (unmoved.compared != 0 && unmoved.share < kOldViewGoneShare) return;
    m_proven = present;
    // Ready saw C's Present begin a few Presents ago (its rows come back
    // later), far fewer than the times kept.
    m_provenBegan = m_began[present % kBeganKept];
    m_largestLag = std::max(m_largestLag, present - m_first);
    m_provenLines = lines;
    // What moved on the screen while the last view stood (a HUD) moves here
    // too; the ground's own moving places are learnt again.
    m_provenMoving = MovingAtSameScreenPlaces(m_view, m_moving, lines);
    m_alikeRun = 0;
    return;
  }
  if (present <= m_proven || m_ended) return;
  if (MatchAtShift(m_provenLines, lines, 0, 0, &m_provenMoving).share >= kOldViewGoneShare) {
    // The scene moved on its own after the proof: nothing proven until a
    // frame shows the view moved as asked again.
    m_proven = 0;
    m_alikeRun = 0;
    return;
  }
  // The same view with places that move in it (water, a HUD): they are
  // left out from here on.
  MarkMovingPixels(m_provenLines, lines, &m_provenMoving);
  const bool follows = m_lastPresent + 1 == present && m_lastPresent >= m_proven;
  m_alikeRun = follows && FramesAlike(m_last, lines) ? m_alikeRun + 1 : 0;
}

void CellFence::AnchorFrame(std::uint64_t present, const FrameLines& lines) {
  if (m_anchorShown) return;
  if (!m_hasBefore) {
    // No frame from before the pose to tell its view from: one standing
    // still may be the old view, late. The bound is waited out.
    return;
  }
  if (!m_anchorChanged) {
    m_anchorChanged = MatchAtShift(m_before, lines, 0, 0, nullptr).share >= kOldViewGoneShare;
    m_alikeRun = 0;
    return;
  }
  const bool follows = m_lastPresent + 1 == present;
  // Standing: no further from the frame before than places that move in
  // a view (an animated HUD, water) make it.
  const bool alike = follows && MatchAtShift(m_last, lines, 0, 0, nullptr).share < kOldViewGoneShare;
  m_alikeRun = alike ? m_alikeRun + 1 : 0;
  if (m_alikeRun >= kStillFrames - 1 && !m_proof.wholeBound) {
    m_anchorShown = true;
    const FrameLines before = m_last;
    TakeAsView(present, lines);
    // What changed between two frames of the standing view moves in it.
    MarkMovingPixels(m_view, before, &m_moving);
  }
}

void CellFence::TakeAsView(std::uint64_t present, const FrameLines& lines) {
  m_hasView = true;
  m_viewPresent = present;
  m_view = lines;
  m_moving.assign(static_cast<std::size_t>(lines.width) * lines.height, 0);
}
