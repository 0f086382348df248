#pragma once
// The free camera's pose and settings, the worker's alone: the camera
// thread gets the pose through CameraManager's sequence lock, the panel asks
// for a speed and a height through CameraManager's wanted values, and the
// generation run (on the worker) moves row 3 x and z.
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
