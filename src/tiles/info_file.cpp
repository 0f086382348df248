#include "tiles/info_file.h"

#include <charconv>

#include "tiles/grid_plan.h"

std::size_t FormatInfoFloat(float value, char* buffer) {
  // to_chars in general format with a precision is printf's %g, in the "C"
  // locale and with two-digit exponents whatever the C runtime does.
  const auto result =
      std::to_chars(buffer, buffer + kFloatTextSize, static_cast<double>(value), std::chars_format::general, 6);
  return static_cast<std::size_t>(result.ptr - buffer);
}

std::string InfoFileText(std::uint32_t screenHeight, const GridPlan& plan) {
  char text[2 * kFloatTextSize + 2];
  std::string info = std::to_string(screenHeight) + "\r\n";
  info.append(text, FormatInfoFloat(plan.gridAmount, text));
  info += "\r\n";
  info.append(text, FormatInfoFloat(plan.cellSize, text));
  info += "\r\n";
  for (int row = 0; IndexInGrid(plan, row); ++row) {
    for (int column = 0; IndexInGrid(plan, column); ++column) {
      const MapPoint centre = CellCentre(plan, row, column);
      std::size_t length = FormatInfoFloat(centre.x, text);
      text[length++] = ' ';
      length += FormatInfoFloat(centre.y, text + length);
      text[length++] = '|';
      info.append(text, length);
    }
    info += "\r\n";
  }
  return info;
}
