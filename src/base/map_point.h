#pragma once

// A point of the map plane: world x and world z.
struct MapPoint {
  float x;
  float z;
};
