/*
 * Estimates what a generation request will cost and decides whether it may start. EstimateCost
 * sums the cells of every level, halving the cell size from level to level, and turns the cells
 * left into seconds and bytes. CheckRequest then tests, in a fixed order, for an empty area, a bad
 * cell size, no whole cell, centres info.txt would print alike, a back buffer higher than wide, a
 * format with no TGA encoding and too little free space. The first failing test sets the only
 * message; a large request that passes them all asks for confirmation.
 */
#include "generation/request_check.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "base/duration_text.h"
#include "base/number_text.h"
#include "generation/grid_plan.h"
#include "generation/info_file.h"
#include "texture/dxgi_format.h"
#include "texture/tga_encoder.h"

namespace {

// Cells per side above this are walked only near both ends of a row: the
// centres grow monotonically, so neighbours print alike first where their
// magnitude is largest, at the ends.
constexpr int kFullScanSide = 4096;
constexpr int kEndScan = 1024;

// Compares the values as info.txt prints them, so centres that differ as floats but share their
// text count as equal.
bool PrintSame(float a, float b) {
  char first[kFloatTextSize];
  char second[kFloatTextSize];
  const std::size_t firstLength = FormatInfoFloat(a, first);
  const std::size_t secondLength = FormatInfoFloat(b, second);
  return firstLength == secondLength && std::memcmp(first, second, firstLength) == 0;
}

// Centres along one axis: index * cellSize + start, as the run computes them.
bool AxisPrintsApart(float start, float cellSize, int side) {
  // Multiply then add in single precision, the order CellCentre uses, so the rounding is the same.
  const auto centre = [&](int index) { return static_cast<float>(index) * cellSize + start; };
  const auto apart = [&](int from, int to) {
    // Only neighbours are compared: with a positive cell size the centres only grow, so two
    // centres further apart can print alike only if some neighbouring pair between them does.
    for (int i = from; i + 1 < to; ++i) {
      if (PrintSame(centre(i), centre(i + 1))) return false;
    }
    return true;
  };
  // For example, a side of 10000 checks indices 0 to 1023 and 8976 to 9999, and leaves the middle
  // unchecked.
  if (side <= kFullScanSide) return apart(0, side);
  return apart(0, kEndScan) && apart(side - kEndScan, side);
}

std::string Format(const char* format, double value) {
  char text[64];
  std::snprintf(text, sizeof text, format, value);
  return text;
}

}  // namespace

double SecondsPerCell(const SettleSettings& settle, double measuredBeyondSettle) {
  // With nothing measured, each settle frame plus one more costs kAssumedFrameSeconds: 3 settle
  // frames give 4 of them.
  const double beyond = measuredBeyondSettle > 0.0 ? measuredBeyondSettle : (settle.frames + 1) * kAssumedFrameSeconds;
  return settle.milliseconds / 1000.0 + beyond;
}

RequestCost EstimateCost(const RequestInput& input) {
  RequestCost cost;
  cost.levels = input.levelCount;
  float cellSize = input.cellSize;
  for (int level = 0; level < input.levelCount; ++level) {
    const GridPlan plan = PlanQuietly(input.corner1, input.corner2, cellSize);
    // A count that is zero, negative or NaN adds nothing; 8 cells per side add 64.
    if (plan.gridAmount > 0.0f) cost.cells += static_cast<double>(plan.gridAmount) * plan.gridAmount;
    cellSize = cellSize / 2.0f;
  }
  // Cells already done are subtracted, never below zero, so a resumed request estimates only what
  // is left.
  cost.cells = cost.cells > input.cellsDone ? cost.cells - input.cellsDone : 0.0;
  const double perCell = input.secondsPerCell > 0.0 ? input.secondsPerCell : kUnmeasuredSecondsPerCell;
  cost.seconds = cost.cells * perCell;
  // A tile is the TGA header and a square of the back buffer's height.
  const double side = input.height;
  TgaEncoding encoding;
  // A known TGA encoding gives the bytes per pixel as the file stores them; format 0, or a format
  // without an encoding, uses the caller's figure.
  const std::uint32_t bytesPerPixel =
      input.format != 0 && FindTgaEncoding(input.format, &encoding) ? encoding.fileBytes : input.bytesPerPixel;
  // 18 bytes of header per tile: a side of 1080 at 4 bytes per pixel gives 18 + 4665600 bytes.
  cost.bytes = cost.cells * (18.0 + side * side * bytesPerPixel);
  return cost;
}

std::string SizeText(double bytes, const char* join) {
  const char* units[] = {"bytes", "KB", "MB", "GB", "TB", "PB"};
  int unit = 0;
  // Steps of 1000, stopping at PB: 2500000 bytes gives 2.50 MB, and 45600 bytes gives 45.6 KB.
  while (bytes >= 1000.0 && unit < 5) {
    bytes /= 1000.0;
    ++unit;
  }
  if (unit == 0) return Format("%.0f", bytes) + join + units[0];
  const char* format = bytes < 10.0 ? "%.2f" : (bytes < 100.0 ? "%.1f" : "%.0f");
  return Format(format, bytes) + join + units[unit];
}

std::string CostText(const RequestCost& cost, const char* join, const char* what) {
  char duration[48];
  FormatDuration(cost.seconds, duration, sizeof duration, join);
  return std::string(what) + ": " + Format("%.0f", cost.cells) + join + "cells in " +
         CountText(cost.levels, "level", "levels", join) + ", about " + duration + ", about " +
         SizeText(cost.bytes, join);
}

std::string FormatRefusal(std::uint32_t format) {
  TgaEncoding encoding;
  // An empty string means no refusal: format 0 is not judged here, and any format with an encoding
  // passes.
  if (format == 0 || FindTgaEncoding(format, &encoding)) return "";
  char text[160];
  std::snprintf(text, sizeof text, "The back buffer's format %s (DXGI %u) cannot be written as a TGA tile",
                DxgiFormatName(format), format);
  return text;
}

bool CentresPrintApart(MapPoint corner1, MapPoint corner2, float cellSize) {
  const GridPlan plan = PlanQuietly(corner1, corner2, cellSize);
  // A NaN count, or fewer than two cells per side, has no neighbours to confuse.
  if (!(plan.gridAmount >= 2.0f)) return true;
  if (plan.gridAmount > 2147483520.0f) return false;
  const int side = static_cast<int>(plan.gridAmount);
  return AxisPrintsApart(plan.startCell.x, cellSize, side) && AxisPrintsApart(plan.startCell.z, cellSize, side);
}

RequestCheck CheckRequest(const RequestInput& input, bool confirmed) {
  RequestCheck check;
  check.cost = EstimateCost(input);
  char text[200];
  // The cost is estimated before any test, so every check that is returned carries it.
  if (input.corner1.x == input.corner2.x && input.corner1.z == input.corner2.z) {
    check.message = "No area dragged yet: drag a square over the view first";
    return check;
  }
  // The negated test also refuses NaN, which compares false.
  if (!std::isfinite(input.cellSize) || !(input.cellSize > 0.0f)) {
    std::snprintf(text, sizeof text, "Resolution %g cannot be used: it must be a number above zero",
                  static_cast<double>(input.cellSize));
    check.message = text;
    return check;
  }
  const GridPlan first = PlanQuietly(input.corner1, input.corner2, input.cellSize);
  // Only the first level is tested here, because each later level halves the cell size and so
  // holds more cells.
  if (!(first.gridAmount >= 1.0f)) {
    std::snprintf(text, sizeof text, "The area holds no whole cell of %g: drag a larger square",
                  static_cast<double>(input.cellSize));
    check.message = text;
    return check;
  }
  float cellSize = input.cellSize;
  for (int level = 0; level < input.levelCount; ++level) {
    // Every level is tested with the cell size it will use, since the finer levels are the
    // likeliest to print alike.
    if (!CentresPrintApart(input.corner1, input.corner2, cellSize)) {
      std::snprintf(text, sizeof text,
                    "Cells of %g are too fine: info.txt would give neighbouring cells the same centre (level %d)",
                    static_cast<double>(cellSize), level + 1);
      check.message = text;
      return check;
    }
    cellSize = cellSize / 2.0f;
  }
  if (input.height == 0 || input.height > input.width) {
    std::snprintf(text, sizeof text, "The back buffer is %u x %u: a tile needs it at least as wide as high",
                  input.width, input.height);
    check.message = text;
    return check;
  }
  const std::string formatRefusal = FormatRefusal(input.format);
  if (!formatRefusal.empty()) {
    check.message = formatRefusal;
    return check;
  }
  const char* join = kNoBreakSpace;
  if (input.freeBytes != kUnknownFreeBytes && check.cost.bytes > static_cast<double>(input.freeBytes)) {
    check.message = "Not enough free space: the request needs about " + SizeText(check.cost.bytes, join) +
                    ", the drive has " + SizeText(static_cast<double>(input.freeBytes), join);
    return check;
  }
  char duration[48];
  FormatDuration(check.cost.seconds, duration, sizeof duration, join);
  // After confirmation a large request is accepted; before it, passing either the cell limit or
  // the time limit is enough to ask.
  if (!confirmed && (check.cost.cells > kConfirmCells || check.cost.seconds > kConfirmSeconds)) {
    check.verdict = RequestVerdict::kConfirm;
    check.message = "Large request: " + Format("%.0f", check.cost.cells) + join + "cells, about " + duration +
                    ", about " + SizeText(check.cost.bytes, join) + ". Press \"Start anyway\" to go on";
    return check;
  }
  check.verdict = RequestVerdict::kAccept;
  return check;
}
