#include "generation/info_file.h"

#include <cmath>

#include "generation/grid_plan.h"

std::string InfoFileText(std::uint32_t screenHeight, const GridPlan& plan) {
  InfoFile info;
  info.tileSide = screenHeight;
  // Line 2 is the plan's count as it stands, also when it has no cells.
  info.cells = std::fabs(plan.gridAmount) <= 2147483520.0f ? static_cast<int>(plan.gridAmount) : 0;
  info.cellSize = plan.cellSize;
  for (int row = 0; IndexInGrid(plan, row); ++row) {
    std::vector<InfoCentre>& centres = info.rows.emplace_back();
    for (int column = 0; IndexInGrid(plan, column); ++column) {
      const MapPoint centre = CellCentre(plan, row, column);
      centres.push_back({centre.x, centre.z});
    }
  }
  return InfoText(info);
}
