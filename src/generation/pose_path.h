#pragma once
// How the camera gets from the last view proven to a cell's pose so that
// each pose can be proven against the one before: a step the two views
// share enough rows and columns for is taken at once, a longer one through
// an approach pose half way, and where nothing is proven yet (a level's
// start, a cell not proven) an anchor pose half a view above the cell.
// Platform-free, single precision.
#include <cstdint>

#include "base/map_point.h"

// A top-down view: the world's x and z axes as the screen's right and up
// (the camera's rows, their x and z), and pixels per world unit.
struct ViewAxes {
  float rightX = 1.0f;
  float rightZ = 0.0f;
  float upX = 0.0f;
  float upZ = 1.0f;
  float pixelsPerUnit = 1.0f;
  std::uint32_t width = 0;  // the frame's
  std::uint32_t height = 0;
};

// The camera's move in pixels: the new frame's pixel (x, y) shows what the
// old one showed at (x + dx, y + dy). `whole` is false when the move is not
// a whole number of pixels (then no frame can prove it).
struct PixelStep {
  bool whole = false;
  int dx = 0;
  int dy = 0;
};
PixelStep StepInPixels(const ViewAxes& axes, MapPoint from, MapPoint to);
// Where the camera is after moving (dx, dy) pixels from `from`.
MapPoint MovedBy(const ViewAxes& axes, MapPoint from, int dx, int dy);

// Rows and columns two views must share for one to be proven against the
// other.
constexpr std::uint32_t kMinRowsInCommon = 4;
constexpr std::uint32_t kMinColumnsInCommon = 32;
bool Provable(const ViewAxes& axes, const PixelStep& step);

// The way from the last view proven to a cell.
struct PosePath {
  enum class Kind {
    kDirect,    // the cell is proven against the last view
    kApproach,  // through `via`, half way
    kAnchor,    // from an anchor at `via`: nothing proven to start from, or too far
  } kind = Kind::kAnchor;
  MapPoint via{0.0f, 0.0f};
  PixelStep toVia;   // from the last view to `via` (an approach)
  PixelStep toCell;  // from the last view, or from `via`, to the cell
};
PosePath PathToCell(const ViewAxes& axes, bool haveView, MapPoint view, MapPoint cell);
