/*
 * Follows one left-button drag across frames. The click's frame notes whether the drag began
 * outside any GUI window. Each moving frame, and the release frame, stores the start and delta and
 * picks a square. Later frames only redraw the kept square.
 */
#include "overlay/drag_selection.h"

#include <imgui.h>

PickedSquare DragSelection::Update(bool guiWantsMouse, bool requestActive, float cellSize) {
  PickedSquare picked;
  if (requestActive) {
    m_fromGame = false;
    m_kept = false;
    return picked;
  }
  if (ImGui::IsMouseClicked(0)) m_fromGame = !guiWantsMouse;
  const bool dragging = ImGui::IsMouseDragging(0);
  const bool released = ImGui::IsMouseReleased(0);
  const ImVec2 delta = ImGui::GetMouseDragDelta(0);
  // The release frame still has the drag's delta, at the release point.
  const bool moved = delta.x != 0.0f || delta.y != 0.0f;
  if (m_fromGame && (dragging || (released && moved))) {
    const ImVec2 start = ImGui::GetIO().MouseClickedPos[0];
    m_startX = start.x;
    m_startY = start.y;
    m_dx = delta.x;
    m_dy = delta.y;
    m_cellSize = cellSize;
    m_kept = true;
    picked = SelectDraggedSquare(m_startX, m_startY, m_dx, m_dy, m_cellSize);
  } else if (m_kept) {
    DrawDraggedSquare(m_startX, m_startY, m_dx, m_dy, m_cellSize);
  }
  // Cleared only after the pick, so the release frame still counts as part of the drag.
  if (released) m_fromGame = false;
  return picked;
}
