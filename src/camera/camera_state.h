#pragma once
// The free camera's pose and settings. Other components read and write its
// fields directly: the panel edits speed and the height (transform row 3 y),
// the generation run moves row 3 x and z.
#include <cstdint>

#include "math/vector.h"

using Float3 = math::Float3;

struct CameraState {
  Float3 position;
  float pitch;
  float yaw;
  float roll;
  float speed;
  // Row after row: right, up, back (opposite the viewing direction), position.
  float transform[4][4];
};
