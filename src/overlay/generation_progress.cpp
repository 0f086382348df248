#include "overlay/generation_progress.h"

#include <cmath>

double GenerationProgress::Update(int levelIndex, int cellsDone, int cellsTotal, double now, bool waiting) {
  if (waiting) {
    if (!m_paused) {
      m_paused = true;
      m_pausedAt = now;
    }
    // The clock stops where the wait began.
    now = m_pausedAt;
  } else if (m_paused) {
    // The wait is not part of any cell's pace.
    m_paused = false;
    const double paused = now - m_pausedAt;
    m_lastTime += paused;
    m_firstTime += paused;
  }
  const bool newLevel =
      !m_started || levelIndex != m_levelIndex || cellsTotal != m_cellsTotal || cellsDone < m_lastDone;
  if (newLevel) {
    m_started = true;
    m_levelIndex = levelIndex;
    m_cellsTotal = cellsTotal;
    m_lastDone = cellsDone;
    m_lastTime = now;
    m_haveFirst = false;
    return -1.0;
  }
  if (cellsDone != m_lastDone) {
    // A cell boundary seen: the pace is measured between such boundaries,
    // never from a moment in the middle of a cell.
    if (!m_haveFirst) {
      m_haveFirst = true;
      m_firstDone = cellsDone;
      m_firstTime = now;
    }
    m_lastDone = cellsDone;
    m_lastTime = now;
  }
  if (!m_haveFirst || m_lastDone == m_firstDone) return -1.0;
  const double secondsPerCell = (m_lastTime - m_firstTime) / static_cast<double>(m_lastDone - m_firstDone);
  const double left = secondsPerCell * static_cast<double>(cellsTotal - m_lastDone) - (now - m_lastTime);
  return left > 0.0 ? left : 0.0;
}
