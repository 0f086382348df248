#pragma once
// 4x4 single-precision matrices stored row after row and used with row
// vectors: a point p maps to p*M. Rows 0 to 2 of a camera matrix are its
// right, up and back axes, row 3 its position.
#include "math/vector.h"

namespace math {

struct Matrix {
  float m[4][4];
};

// Rz(roll) * Rx(pitch) * Ry(yaw): a vector is rolled about z, then pitched
// about x, then yawed about y. Row 3 is (0, 0, 0, 1).
Matrix RotationRollPitchYaw(float pitch, float yaw, float roll);

// v.x*row0 + v.y*row1 + v.z*row2, all four components, summed left to right;
// row 3 takes no part.
Float4 TransformDirection(Float3 v, const Matrix& m);

}  // namespace math
