#include "tiles/cell_fence.h"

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
  m_equalRun = 0;
}

bool CellFence::Ready(std::uint64_t present, double beganMilliseconds, std::uint32_t takenPose, bool sameAsBefore) {
  if (m_first == 0) {
    // Pose numbers rise and never wrap within a session.
    if (takenPose < m_pose) return false;
    m_first = present;
    m_firstBegan = beganMilliseconds;
    return false;
  }
  m_equalRun = sameAsBefore ? m_equalRun + 1 : 0;
  if (present < m_first + static_cast<std::uint64_t>(m_settle.frames)) return false;
  if (beganMilliseconds - m_firstBegan >= static_cast<double>(m_settle.milliseconds)) return true;
  // Three equal frames in a row are two equalities after the first of them.
  return m_settle.untilStill && m_equalRun >= kStillFrames - 1;
}
