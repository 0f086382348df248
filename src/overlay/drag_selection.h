#pragma once

// The GUI's half of the drag selection, once per drawn overlay frame after
// the GUI frame was rendered: a left-button drag that began over the game
// view (not over a GUI window) is handed to the picking with the current cell
// size, up to the frame of its release, which sets the last corner where the
// button came up. The finished square stays drawn until the next drag, or
// until a request starts: while one runs nothing is picked or drawn, so no
// selection ends up in a tile. What a drag picks is the caller's to keep.
#include "camera/picking.h"

class DragSelection {
 public:
  // guiWantsMouse: the GUI's WantCaptureMouse of this frame; requestActive:
  // a request is submitted or running. What this frame's drag picked
  // (kNothing when no drag moved).
  PickedSquare Update(bool guiWantsMouse, bool requestActive, float cellSize);
  // Whether a finished selection is kept for drawing.
  bool Kept() const { return m_kept; }

 private:
  // The current drag began over the game view.
  bool m_fromGame = false;
  bool m_kept = false;
  float m_startX = 0.0f;
  float m_startY = 0.0f;
  float m_dx = 0.0f;
  float m_dy = 0.0f;
  float m_cellSize = 0.0f;
};
