#pragma once
// What a request will cost before it starts, and whether it can be right at
// all: the checks that refuse a request before anything is made, and the
// size beyond which a person has to confirm it.
#include <cstdint>
#include <string>

#include "base/map_point.h"
#include "generation/cell_fence.h"

// Before any cell was measured in this session, a cell's frames (its settle
// frames and the one that takes the pose) are taken as 25 ms each: with the
// default settle a cell takes 1.1 s.
constexpr double kAssumedFrameSeconds = 0.025;
constexpr double kUnmeasuredSecondsPerCell = 1.1;
// Beyond either of these a request needs a second, explicit press.
constexpr double kConfirmCells = 10000.0;
constexpr double kConfirmSeconds = 24.0 * 3600.0;
// What a drive's free space is when it cannot be asked.
constexpr std::uint64_t kUnknownFreeBytes = ~std::uint64_t{0};

struct RequestInput {
  MapPoint corner1{0.0f, 0.0f};
  MapPoint corner2{0.0f, 0.0f};
  float cellSize = 0.0f;
  int levelCount = 1;
  // The back buffer now; its height is the tile side.
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint32_t bytesPerPixel = 4;
  // The back buffer's DXGI format; 0 when unknown (not checked).
  std::uint32_t format = 0;
  double secondsPerCell = kUnmeasuredSecondsPerCell;
  // Free bytes on the drive that holds the level's folder.
  std::uint64_t freeBytes = kUnknownFreeBytes;
  // Cells already captured (a resumed request): not counted again.
  double cellsDone = 0.0;
};

// What "Resume" would finish: the map folder (empty: nothing) and how far
// its level got (a total of 0: the folder is whole, later levels remain).
struct ResumeOfferState {
  std::string folder;
  long long tilesWritten = 0;
  long long tilesTotal = 0;
  // Why the folder cannot be resumed (its run.txt is damaged or missing),
  // empty when it can.
  std::string refusal;
};

struct RequestCost {
  double cells = 0.0;  // may exceed any integer type for absurd requests
  int levels = 0;
  double seconds = 0.0;
  double bytes = 0.0;
};

// The time a cell takes with this settle: its milliseconds, and beyond them
// the time measured this session (seconds beyond the settle, 0 when none
// was measured yet) or the frames at the assumed pace.
double SecondsPerCell(const SettleSettings& settle, double measuredBeyondSettle);

// Cells of every level (the cell size halving per level), their time and the
// bytes of their tiles.
RequestCost EstimateCost(const RequestInput& input);

// "Request: <cells> cells in <levels> levels, about <time>, about <size>",
// "1 level" when one. `join` goes between numbers and their units: the
// panel's no-break space, or a plain space for the log. `what` names it.
std::string CostText(const RequestCost& cost, const char* join = " ", const char* what = "Request");
// "1.4 MB", "820 KB", "1.2 TB": decimal units, three significant digits.
std::string SizeText(double bytes, const char* join = " ");

enum class RequestVerdict {
  kAccept,   // start it
  kConfirm,  // large: start only after a second, explicit press
  kRefuse,   // cannot be right: nothing is made
};

struct RequestCheck {
  RequestVerdict verdict = RequestVerdict::kRefuse;
  RequestCost cost;
  // The panel's line for a refusal or a confirmation, numbers joined to
  // their units with no-break spaces (PlainSpaces for the log).
  std::string message;
};

// Checks in the order a user would fix them: an area, the cell size, cells
// that info.txt could tell apart, a back buffer that holds a square tile, a
// back-buffer format the tiles can be written in, the drive's free space;
// only a request that passes them all is weighed for its size
// (confirmation). `confirmed` is the second press on a large request.
RequestCheck CheckRequest(const RequestInput& input, bool confirmed);

// "The back buffer's format <name> (DXGI <n>) cannot be written as a TGA
// tile", or empty when tiles can be written from it (or it is unknown).
std::string FormatRefusal(std::uint32_t format);

// Whether two neighbouring cell centres of a level would be written the same
// in info.txt (six significant digits), along either axis.
bool CentresPrintApart(MapPoint corner1, MapPoint corner2, float cellSize);
