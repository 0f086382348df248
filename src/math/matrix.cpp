#include "math/matrix.h"

#include "math/scalar.h"

namespace math {

Matrix Identity() {
  return {{{1.0f, 0.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 1.0f, 0.0f}, {0.0f, 0.0f, 0.0f, 1.0f}}};
}

Matrix Multiply(const Matrix& a, const Matrix& b) {
  Matrix result;
  for (int row = 0; row < 4; ++row) {
    for (int column = 0; column < 4; ++column) {
      result.m[row][column] = a.m[row][0] * b.m[0][column] + a.m[row][1] * b.m[1][column] +
                              a.m[row][2] * b.m[2][column] + a.m[row][3] * b.m[3][column];
    }
  }
  return result;
}

Matrix RotationX(float angle) {
  float s, c;
  SinCos(angle, &s, &c);
  return {{{1.0f, 0.0f, 0.0f, 0.0f}, {0.0f, c, s, 0.0f}, {0.0f, -s, c, 0.0f}, {0.0f, 0.0f, 0.0f, 1.0f}}};
}

Matrix RotationY(float angle) {
  float s, c;
  SinCos(angle, &s, &c);
  return {{{c, 0.0f, -s, 0.0f}, {0.0f, 1.0f, 0.0f, 0.0f}, {s, 0.0f, c, 0.0f}, {0.0f, 0.0f, 0.0f, 1.0f}}};
}

Matrix RotationZ(float angle) {
  float s, c;
  SinCos(angle, &s, &c);
  return {{{c, s, 0.0f, 0.0f}, {-s, c, 0.0f, 0.0f}, {0.0f, 0.0f, 1.0f, 0.0f}, {0.0f, 0.0f, 0.0f, 1.0f}}};
}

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

Float4 TransformPoint(Float3 p, const Matrix& m) {
  Float4 result;
  result.x = p.x * m.m[0][0] + p.y * m.m[1][0] + p.z * m.m[2][0] + m.m[3][0];
  result.y = p.x * m.m[0][1] + p.y * m.m[1][1] + p.z * m.m[2][1] + m.m[3][1];
  result.z = p.x * m.m[0][2] + p.y * m.m[1][2] + p.z * m.m[2][2] + m.m[3][2];
  result.w = p.x * m.m[0][3] + p.y * m.m[1][3] + p.z * m.m[2][3] + m.m[3][3];
  return result;
}

}  // namespace math
