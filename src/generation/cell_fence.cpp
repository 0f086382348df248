#include "generation/cell_fence.h"

#include <algorithm>

SettleSettings ClampSettle(SettleSettings settle) {
  settle.frames = std::clamp(settle.frames, kMinSettleFrames, kMaxSettleFrames);
  settle.milliseconds = std::clamp(settle.milliseconds, 0, kMaxSettleMilliseconds);
  return settle;
}

void CellFence::Arm(std::uint32_t pose, std::uint64_t publishedAt, const SettleSettings& settle) {
  m_pose = pose;
  m_publishedAt = publishedAt;
  m_settle = ClampSettle(settle);
  m_first = 0;
  m_firstBegan = 0.0;
  m_lastCompared = 0;
  m_alikeRun = 0;
  m_endedStill = false;
}

bool CellFence::Ready(std::uint64_t present, double beganMilliseconds, std::uint32_t takenPose) {
  if (m_first == 0) {
    // Pose numbers rise and never wrap within a session.
    if (takenPose < m_pose) return false;
    m_first = present;
    m_firstBegan = beganMilliseconds;
    return false;
  }
  if (present < m_first + static_cast<std::uint64_t>(m_settle.frames)) return false;
  if (beganMilliseconds - m_firstBegan >= static_cast<double>(m_settle.milliseconds)) return true;
  // Three alike frames in a row are two likenesses after the first of them.
  m_endedStill = m_settle.untilStill && m_alikeRun >= kStillFrames - 1;
  return m_endedStill;
}

bool CellFence::WantsComparison(std::uint64_t present) const {
  return m_settle.untilStill && m_first != 0 && present >= m_first + static_cast<std::uint64_t>(m_settle.frames);
}

void CellFence::FrameCompared(std::uint64_t present, bool alikeToPrevious) {
  // Both frames of the pair must count.
  if (!m_settle.untilStill || m_first == 0 || present < m_first + static_cast<std::uint64_t>(m_settle.frames) + 1) {
    return;
  }
  if (present != m_lastCompared + 1) m_alikeRun = 0;
  m_lastCompared = present;
  m_alikeRun = alikeToPrevious ? m_alikeRun + 1 : 0;
}
