#pragma once
// Small single-precision vectors for the camera and the picking. Every
// operation is spelled out in a fixed order of IEEE operations, so the DLL and
// the native tests compute the same bits.
#include <cstdint>

namespace math {

struct Float3 {
  float x;
  float y;
  float z;
};

struct Float4 {
  float x;
  float y;
  float z;
  float w;
};

// (x*x + y*y) + z*z, summed in that order.
inline float Dot3(Float4 a, Float4 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

float Length3(Float4 v);

// Divides all four components by the length of the first three. A zero
// length gives a zero vector, an infinite one four quiet NaNs.
Float4 Normalize3(Float4 v);

}  // namespace math
