#include "generation/pose_path.h"

#include <cmath>
#include <cstdlib>

#include "readback/view_shift.h"

namespace {

// A move within this of a whole number of pixels is that number: the
// world's single precision leaves a trace of error, a renderer none.
constexpr float kWholePixelSlack = 0.05f;

bool Whole(float pixels, int* rounded) {
  if (!std::isfinite(pixels) || std::fabs(pixels) > 1.0e6f) return false;
  const float nearest = std::nearbyint(pixels);
  *rounded = static_cast<int>(nearest);
  return std::fabs(pixels - nearest) <= kWholePixelSlack;
}

}  // namespace

PixelStep StepInPixels(const ViewAxes& axes, MapPoint from, MapPoint to) {
  const float x = to.x - from.x;
  const float z = to.z - from.z;
  const float alongRight = (x * axes.rightX + z * axes.rightZ) * axes.pixelsPerUnit;
  const float alongUp = (x * axes.upX + z * axes.upZ) * axes.pixelsPerUnit;
  PixelStep step;
  // The screen's y runs down, against the view's up.
  step.whole = Whole(alongRight, &step.dx) && Whole(-alongUp, &step.dy);
  return step;
}

MapPoint MovedBy(const ViewAxes& axes, MapPoint from, int dx, int dy) {
  const float right = static_cast<float>(dx) / axes.pixelsPerUnit;
  const float up = -static_cast<float>(dy) / axes.pixelsPerUnit;
  return {from.x + right * axes.rightX + up * axes.upX, from.z + right * axes.rightZ + up * axes.upZ};
}

bool Provable(const ViewAxes& axes, const PixelStep& step) {
  if (!step.whole) return false;
  const long long columns = static_cast<long long>(axes.width) - std::llabs(step.dx);
  return (step.dx != 0 || step.dy != 0) && columns >= static_cast<long long>(kMinColumnsInCommon) &&
         RowsInCommon(axes.height, step.dy) >= kMinRowsInCommon;
}

PosePath PathToCell(const ViewAxes& axes, bool haveView, MapPoint view, MapPoint cell) {
  PosePath path;
  if (haveView) {
    const PixelStep step = StepInPixels(axes, view, cell);
    if (Provable(axes, step)) {
      path.kind = PosePath::Kind::kDirect;
      path.toCell = step;
      return path;
    }
    if (step.whole) {
      PixelStep half{true, step.dx / 2, step.dy / 2};
      PixelStep rest{true, step.dx - half.dx, step.dy - half.dy};
      if (Provable(axes, half) && Provable(axes, rest)) {
        path.kind = PosePath::Kind::kApproach;
        path.via = MovedBy(axes, view, half.dx, half.dy);
        path.toVia = half;
        // From where the approach pose really is, in the world's precision.
        path.toCell = StepInPixels(axes, path.via, cell);
        if (Provable(axes, path.toCell)) return path;
      }
    }
  }
  // Half a view above the cell: the cell's view is then half a view down
  // from the anchor's.
  const int down = static_cast<int>(axes.height / 2);
  path.kind = PosePath::Kind::kAnchor;
  path.via = MovedBy(axes, cell, 0, -down);
  path.toCell = StepInPixels(axes, path.via, cell);
  return path;
}
