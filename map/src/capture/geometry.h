#pragma once
// Where a map folder's tiles go in its stitched image and how world
// positions map to that image's pixels.
//
// The stitched image has north (world +z) up and world +x to the left, as
// the game shows the ground from above. Cell (row r, column c) lies at
// x = c * cellSize + firstCellX, z = r * cellSize + firstCellZ, so column 0
// is the rightmost tile column and row 0 the bottom tile row.
#include <array>

namespace vmap {

// u = a*x + b*z + c, v = d*x + e*z + f.
struct Affine {
  std::array<double, 6> m{};
  void Apply(double x, double z, double& u, double& v) const {
    u = m[0] * x + m[1] * z + m[2];
    v = m[3] * x + m[4] * z + m[5];
  }
  Affine Inverse() const;
};

struct WorldBounds {
  double minX = 0.0, maxX = 0.0, minZ = 0.0, maxZ = 0.0;
};

// Tile position in the stitched image, in whole tiles from the top-left.
struct TileSlot {
  int across = 0;
  int down = 0;
};

struct MapGeometry {
  int cells = 0;
  int tileSide = 0;
  double cellSize = 0.0;
  double firstCellX = 0.0;  // centre of row 0, column 0
  double firstCellZ = 0.0;

  long long ImageSide() const { return static_cast<long long>(cells) * tileSide; }
  TileSlot Place(int row, int column) const { return {cells - 1 - column, cells - 1 - row}; }
  // (u, v) are continuous pixel coordinates, (0, 0) at the image's top-left
  // corner: a pixel's centre is at (i + 0.5, j + 0.5).
  Affine WorldToPixel() const;
  WorldBounds Bounds() const;
};

}  // namespace vmap
