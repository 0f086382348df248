#pragma once

// The GUI's half of the drag selection: once per drawn overlay frame, after
// the GUI frame was rendered, a left-button drag that did not start over a
// GUI window is handed to the picking with the current cell size.
// guiWantsMouse: the GUI's WantCaptureMouse of this frame.
void UpdateDragSelection(bool guiWantsMouse, float cellSize);
