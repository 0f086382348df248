/*
 * Length and normalisation of a Float4's xyz part.
 */
#include "math/vector.h"

#include <cmath>
#include <limits>

namespace math {

float Length3(Float4 v) { return std::sqrt(Dot3(v, v)); }

Float4 Normalize3(Float4 v) {
  const float length = Length3(v);
  // Dividing by an infinite length would give zeros or NaNs mixed; all four components are NaN
  // instead.
  if (length == std::numeric_limits<float>::infinity()) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    return {nan, nan, nan, nan};
  }
  if (length == 0.0f) return {0.0f, 0.0f, 0.0f, 0.0f};
  return {v.x / length, v.y / length, v.z / length, v.w / length};
}

}  // namespace math
