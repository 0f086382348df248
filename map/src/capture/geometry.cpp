#include "capture/geometry.h"

namespace vmap {

Affine Affine::Inverse() const {
  const double det = m[0] * m[4] - m[1] * m[3];
  Affine inverse;
  inverse.m[0] = m[4] / det;
  inverse.m[1] = -m[1] / det;
  inverse.m[3] = -m[3] / det;
  inverse.m[4] = m[0] / det;
  inverse.m[2] = -(inverse.m[0] * m[2] + inverse.m[1] * m[5]);
  // No negative zeros in the manifest.
  for (double& value : inverse.m) value += 0.0;
  inverse.m[5] = -(inverse.m[3] * m[2] + inverse.m[4] * m[5]);
  return inverse;
}

Affine MapGeometry::WorldToPixel() const {
  // The image's left edge is the +x edge of the last column and its top edge
  // the +z edge of the last row; pixels grow towards -x and -z.
  const double pixelsPerUnit = tileSide / cellSize;
  const double leftX = firstCellX + (cells - 0.5) * cellSize;
  const double topZ = firstCellZ + (cells - 0.5) * cellSize;
  Affine affine;
  affine.m = {-pixelsPerUnit, 0.0, leftX * pixelsPerUnit, 0.0, -pixelsPerUnit, topZ * pixelsPerUnit};
  return affine;
}

WorldBounds MapGeometry::Bounds() const {
  return {firstCellX - 0.5 * cellSize, firstCellX + (cells - 0.5) * cellSize, firstCellZ - 0.5 * cellSize,
          firstCellZ + (cells - 0.5) * cellSize};
}

}  // namespace vmap
