#pragma once
// Angles and the trigonometry of the camera. Sine and cosine are our own, so
// they give the same bits in every build, whatever the C library.

namespace math {

constexpr float kPi = 3.14159265f;
// pi/180 rounded to float.
constexpr float kDegreesToRadians = 0.017453292f;

constexpr float Radians(float degrees) { return degrees * kDegreesToRadians; }

// Sine and cosine of an angle in radians, each the float nearest to the value
// computed in double precision. Non-finite angles give NaN.
void SinCos(float angle, float* sine, float* cosine);

}  // namespace math
