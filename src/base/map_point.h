#pragma once

// A point of the map plane: x is world X, y is world Z.
struct MapPoint {
  float x;
  float y;
};
