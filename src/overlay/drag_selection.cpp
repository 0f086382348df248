#include "overlay/drag_selection.h"

#include <imgui.h>

#include "camera/picking.h"

void UpdateDragSelection(bool guiWantsMouse, float cellSize) {
  if (guiWantsMouse || !ImGui::IsMouseDragging(0)) return;
  const ImVec2 start = ImGui::GetIO().MouseClickedPos[0];
  const ImVec2 delta = ImGui::GetMouseDragDelta(0);
  SelectDraggedSquare(start.x, start.y, delta.x, delta.y, cellSize);
}
