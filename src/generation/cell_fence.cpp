#include "generation/cell_fence.h"

#include <algorithm>

namespace {

// Noise shares kept for the frames they were measured between.
constexpr std::size_t kNoisePairsKept = 32;

}  // namespace

SettleSettings ClampSettle(SettleSettings settle) {
  settle.frames = std::clamp(settle.frames, kMinSettleFrames, kMaxSettleFrames);
  settle.milliseconds = std::clamp(settle.milliseconds, 0, kMaxSettleMilliseconds);
  return settle;
}

void CellFence::BeginRun(std::uint64_t present) {
  m_armed = false;
  m_first = 0;
  m_viewFrom = present;
  m_noiseFrom = present;
  m_view.present = 0;
  m_previous.present = 0;
  m_noisePairs.clear();
}

void CellFence::Arm(std::uint32_t pose, std::uint64_t publishedAt, const SettleSettings& settle) {
  if (m_armed && m_tile != 0) {
    // The last cell's view shows from its change (or, unseen, its tile) on;
    // its noise is measured on the frames around its tile, past the detail
    // that settles after a cut.
    m_viewFrom = m_changed != 0 ? m_changed : m_tile;
    const std::uint64_t settleFrames = static_cast<std::uint64_t>(m_settle.frames);
    m_noiseFrom = std::max(m_viewFrom, m_tile >= settleFrames ? m_tile + 1 - settleFrames : 0);
  } else if (m_armed) {
    // A cell that ended without a tile may have left its view half shown.
    m_viewFrom = publishedAt + 1;
    m_noiseFrom = m_viewFrom;
  }
  m_armed = true;
  m_pose = pose;
  m_publishedAt = publishedAt;
  m_settle = ClampSettle(settle);
  m_first = 0;
  m_firstBegan = 0.0;
  m_changed = 0;
  m_tile = 0;
  m_referenceTaken = false;
  m_hasReference = false;
  m_threshold = 1.0f;
  m_alikeRun = 0;
  m_endedStill = false;
}

bool CellFence::Resolved(std::uint64_t through) const { return m_pending.empty() || m_pending.front() > through; }

bool CellFence::Ready(std::uint64_t present, double beganMilliseconds, std::uint32_t takenPose) {
  if (!m_armed || m_tile != 0) return false;
  if (m_first == 0) {
    // Pose numbers rise and never wrap within a session.
    if (takenPose < m_pose) return false;
    m_first = present;
    m_firstBegan = beganMilliseconds;
    return false;
  }
  const std::uint64_t settleFrames = static_cast<std::uint64_t>(m_settle.frames);
  bool framesSettled = false;
  if (!m_settle.measureLag) {
    framesSettled = present >= m_first + settleFrames;
  } else if (m_changed != 0) {
    framesSettled = present >= m_changed + settleFrames;
  } else {
    // No change seen: wait as long as the game has ever lagged, and only
    // once the frames up to there have all been looked at.
    const std::uint64_t lag = std::max(m_lagMeasured ? m_largestLag : kLagAssumedUnmeasured, settleFrames);
    framesSettled = present >= m_first + lag + settleFrames && Resolved(m_first + lag);
  }
  if (!framesSettled) return false;
  if (beganMilliseconds - m_firstBegan >= static_cast<double>(m_settle.milliseconds)) {
    m_tile = present;
    return true;
  }
  // Three alike frames in a row are two likenesses after the first of them,
  // counted only from the new view on: the frames before it are alike too.
  const std::uint64_t viewShown = m_settle.measureLag ? m_changed : m_first;
  m_endedStill = m_settle.untilStill && viewShown != 0 && m_alikeRun >= kStillFrames - 1;
  if (m_endedStill) m_tile = present;
  return m_endedStill;
}

void CellFence::Sampled(std::uint64_t present) { m_pending.push_back(present); }

void CellFence::FrameArrived(std::uint64_t present, const FrameLines* lines) {
  while (!m_pending.empty() && m_pending.front() <= present) m_pending.erase(m_pending.begin());
  if (lines == nullptr) {
    m_previous.present = 0;
    return;
  }
  if (m_armed && m_first != 0 && present >= m_first) {
    FrameOfThisCell(present, *lines);
  } else {
    FrameBeforeThePose(present, *lines);
  }
  m_previous.present = present;
  m_previous.lines = *lines;
}

void CellFence::FrameBeforeThePose(std::uint64_t present, const FrameLines& lines) {
  if (present < m_viewFrom) return;
  if (m_previous.present != 0 && m_previous.present + 1 == present && m_previous.present >= m_viewFrom) {
    NoteNoise(lines);
  }
  m_view.present = present;
  m_view.lines = lines;
}

void CellFence::FrameOfThisCell(std::uint64_t present, const FrameLines& lines) {
  if (!m_referenceTaken) {
    // The view before F, and the noise between its frames.
    m_referenceTaken = true;
    m_hasReference = m_view.present != 0 && m_view.present >= m_viewFrom && m_view.present < m_first;
    if (m_hasReference) m_reference = m_view.lines;
    // The least difference between two frames of one view: a pair that
    // straddles a real change (the run's own zoom, a pose taken late) says
    // nothing of the noise, and one that differs by half the pixels is no
    // noise at all.
    float noise = -1.0f;
    for (const NoisePair& pair : m_noisePairs) {
      if (pair.from >= m_noiseFrom && pair.from + 1 < m_first && pair.share <= kMaxNoiseShare &&
          (noise < 0.0f || pair.share < noise)) {
        noise = pair.share;
      }
    }
    if (noise >= 0.0f) m_noise = noise;
    m_threshold = m_noise + kChangeMargin;
  }
  if (m_changed == 0 && m_settle.measureLag && m_hasReference) {
    // Also after a tile taken without a change seen: a change that shows
    // later still teaches the next cells how late the game can be.
    const float share = ChangedShare(m_reference, lines);
    if (share >= m_threshold) {
      m_changed = present;
      m_largestLag = std::max(m_largestLag, present - m_first);
      m_lagMeasured = true;
    }
  }
  const std::uint64_t viewShown = m_settle.measureLag ? m_changed : m_first;
  if (viewShown != 0 && present > viewShown) {
    const bool follows = m_previous.present + 1 == present && m_previous.present >= viewShown;
    m_alikeRun = follows && FramesAlike(m_previous.lines, lines) ? m_alikeRun + 1 : 0;
    // Both frames show the cell's view: their difference is the game's own
    // noise, for the next cell.
    if (follows && m_changed != 0) NoteNoise(lines);
  }
  // A frame that shows the cell's view (from its change on, or, none seen,
  // from its tile on) is what the next cell's view is told apart from; it
  // may come back after the next cell is armed, or before.
  const std::uint64_t shownFrom = m_changed != 0 ? m_changed : m_tile;
  if (shownFrom != 0 && present >= shownFrom) {
    m_view.present = present;
    m_view.lines = lines;
  }
}

void CellFence::NoteNoise(const FrameLines& lines) {
  const float share = ChangedShare(m_previous.lines, lines);
  if (share < 0.0f) return;
  if (m_noisePairs.size() == kNoisePairsKept) m_noisePairs.erase(m_noisePairs.begin());
  m_noisePairs.push_back({m_previous.present, share});
}
