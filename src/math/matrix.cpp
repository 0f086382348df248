#include "math/matrix.h"

#include "math/scalar.h"

namespace math {

// The product Rz(roll) * Rx(pitch) * Ry(yaw) written out term by term, which
// saves the two full products and their rounding on the zero entries.
Matrix RotationRollPitchYaw(float pitch, float yaw, float roll) {
  float sp, cp, sy, cy, sr, cr;
  SinCos(pitch, &sp, &cp);
  SinCos(yaw, &sy, &cy);
  SinCos(roll, &sr, &cr);
  Matrix result;
  result.m[0][0] = cr * cy + sr * sp * sy;
  result.m[0][1] = sr * cp;
  result.m[0][2] = sr * sp * cy - cr * sy;
  result.m[0][3] = 0.0f;
  result.m[1][0] = cr * sp * sy - sr * cy;
  result.m[1][1] = cr * cp;
  result.m[1][2] = sr * sy + cr * sp * cy;
  result.m[1][3] = 0.0f;
  result.m[2][0] = cp * sy;
  result.m[2][1] = -sp;
  result.m[2][2] = cp * cy;
  result.m[2][3] = 0.0f;
  result.m[3][0] = 0.0f;
  result.m[3][1] = 0.0f;
  result.m[3][2] = 0.0f;
  result.m[3][3] = 1.0f;
  return result;
}

Float4 TransformDirection(Float3 v, const Matrix& m) {
  Float4 result;
  result.x = v.x * m.m[0][0] + v.y * m.m[1][0] + v.z * m.m[2][0];
  result.y = v.x * m.m[0][1] + v.y * m.m[1][1] + v.z * m.m[2][1];
  result.z = v.x * m.m[0][2] + v.y * m.m[1][2] + v.z * m.m[2][2];
  result.w = v.x * m.m[0][3] + v.y * m.m[1][3] + v.z * m.m[2][3];
  return result;
}

}  // namespace math
