#include "math/scalar.h"

#include <cmath>
#include <cstdint>
#include <limits>

namespace math {
namespace {

// pi/2 split so that k * kHalfPiHigh is exact for every k a camera angle
// needs; the remainder keeps the reduction accurate to double precision.
constexpr double kHalfPiHigh = 1.57079632673412561417e+00;
constexpr double kHalfPiLow = 6.07710050650619224932e-11;
constexpr double kTwoOverPi = 6.36619772367581382433e-01;

// Taylor series on [-pi/4, pi/4]; the first omitted term is below 1e-19.
double SinReduced(double r) {
  const double r2 = r * r;
  double sum = 1.0 / 355687428096000.0;    // 1/17!
  sum = sum * r2 - 1.0 / 1307674368000.0;  // 1/15!
  sum = sum * r2 + 1.0 / 6227020800.0;     // 1/13!
  sum = sum * r2 - 1.0 / 39916800.0;       // 1/11!
  sum = sum * r2 + 1.0 / 362880.0;         // 1/9!
  sum = sum * r2 - 1.0 / 5040.0;           // 1/7!
  sum = sum * r2 + 1.0 / 120.0;            // 1/5!
  sum = sum * r2 - 1.0 / 6.0;              // 1/3!
  return r + r * r2 * sum;
}

double CosReduced(double r) {
  const double r2 = r * r;
  double sum = 1.0 / 6402373705728000.0;    // 1/18!
  sum = sum * r2 - 1.0 / 20922789888000.0;  // 1/16!
  sum = sum * r2 + 1.0 / 87178291200.0;     // 1/14!
  sum = sum * r2 - 1.0 / 479001600.0;       // 1/12!
  sum = sum * r2 + 1.0 / 3628800.0;         // 1/10!
  sum = sum * r2 - 1.0 / 40320.0;           // 1/8!
  sum = sum * r2 + 1.0 / 720.0;             // 1/6!
  sum = sum * r2 - 1.0 / 24.0;              // 1/4!
  sum = sum * r2 + 0.5;                     // 1/2!
  return 1.0 - r2 * sum;
}

}  // namespace

void SinCos(float angle, float* sine, float* cosine) {
  if (!std::isfinite(angle)) {
    *sine = std::numeric_limits<float>::quiet_NaN();
    *cosine = std::numeric_limits<float>::quiet_NaN();
    return;
  }
  const double x = angle;
  const double k = std::floor(x * kTwoOverPi + 0.5);
  const double r = (x - k * kHalfPiHigh) - k * kHalfPiLow;
  const double s = SinReduced(r);
  const double c = CosReduced(r);
  // k is a whole number well inside the 64-bit range for any finite float
  // below 2^62; larger angles have lost every fraction of a turn anyway.
  const double wrapped = k - 4.0 * std::floor(k / 4.0);
  switch (static_cast<int>(wrapped)) {
    case 0:
      *sine = static_cast<float>(s);
      *cosine = static_cast<float>(c);
      break;
    case 1:
      *sine = static_cast<float>(c);
      *cosine = static_cast<float>(-s);
      break;
    case 2:
      *sine = static_cast<float>(-s);
      *cosine = static_cast<float>(-c);
      break;
    default:
      *sine = static_cast<float>(-c);
      *cosine = static_cast<float>(s);
      break;
  }
}

}  // namespace math
