#pragma once
// The panel's estimate of the time a running level still needs, from the pace
// at which its cells have been captured so far.

class GenerationProgress {
 public:
  // Feeds the run's counters as seen at `now` (seconds, any steady origin).
  // Returns the seconds the level still needs, or a negative value while the
  // pace is not known yet (fewer than two finished cells seen). While the
  // run is `waiting` (for a back buffer that fits) the time left stands
  // still, and the wait does not count toward the pace.
  double Update(int levelIndex, int cellsDone, int cellsTotal, double now, bool waiting = false);

 private:
  bool m_started = false;
  int m_levelIndex = 0;
  int m_cellsTotal = 0;
  int m_lastDone = 0;
  double m_lastTime = 0.0;  // when m_lastDone was first seen
  bool m_haveFirst = false;
  int m_firstDone = 0;
  double m_firstTime = 0.0;
  bool m_paused = false;
  double m_pausedAt = 0.0;
};
