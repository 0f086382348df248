#include "math/matrix.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "math/scalar.h"
#include "math/vector.h"

namespace {

using math::Float3;
using math::Float4;
using math::Matrix;

// The one-axis rotations and their product, as the reference the written-out
// rotation is checked against.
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
  math::SinCos(angle, &s, &c);
  return {{{1.0f, 0.0f, 0.0f, 0.0f}, {0.0f, c, s, 0.0f}, {0.0f, -s, c, 0.0f}, {0.0f, 0.0f, 0.0f, 1.0f}}};
}

Matrix RotationY(float angle) {
  float s, c;
  math::SinCos(angle, &s, &c);
  return {{{c, 0.0f, -s, 0.0f}, {0.0f, 1.0f, 0.0f, 0.0f}, {s, 0.0f, c, 0.0f}, {0.0f, 0.0f, 0.0f, 1.0f}}};
}

Matrix RotationZ(float angle) {
  float s, c;
  math::SinCos(angle, &s, &c);
  return {{{c, s, 0.0f, 0.0f}, {-s, c, 0.0f, 0.0f}, {0.0f, 0.0f, 1.0f, 0.0f}, {0.0f, 0.0f, 0.0f, 1.0f}}};
}

void ExpectMatrixNear(const Matrix& expected, const Matrix& actual, float tolerance) {
  for (int row = 0; row < 4; ++row) {
    for (int column = 0; column < 4; ++column) {
      EXPECT_NEAR(expected.m[row][column], actual.m[row][column], tolerance) << "entry " << row << "," << column;
    }
  }
}

TEST(SinCos, MatchesTheDoublePrecisionValueToTheNearestFloat) {
  const float angles[] = {0.0f,       -0.0f,       1e-8f,  0.5f,       -0.5f,       0.7853982f, 1.0f,
                          1.5707964f, -1.5707964f, 2.0f,   3.1415927f, -3.1415927f, 4.0f,       4.712389f,
                          6.2831855f, -7.5f,       100.0f, -1234.5f,   65536.25f};
  for (const float angle : angles) {
    float s = 0.0f, c = 0.0f;
    math::SinCos(angle, &s, &c);
    const double exactSine = std::sin(static_cast<double>(angle));
    const double exactCosine = std::cos(static_cast<double>(angle));
    // Within half an ulp of the exact value, plus a hair for the double steps.
    const float sineUlp =
        std::nextafter(std::fabs(static_cast<float>(exactSine)), 2.0f) - std::fabs(static_cast<float>(exactSine));
    const float cosineUlp =
        std::nextafter(std::fabs(static_cast<float>(exactCosine)), 2.0f) - std::fabs(static_cast<float>(exactCosine));
    EXPECT_NEAR(exactSine, s, 0.51 * sineUlp + 1e-30) << "angle " << angle;
    EXPECT_NEAR(exactCosine, c, 0.51 * cosineUlp + 1e-30) << "angle " << angle;
  }
}

TEST(SinCos, NonFiniteAnglesGiveNaN) {
  const float angles[] = {std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(),
                          std::numeric_limits<float>::quiet_NaN()};
  for (const float angle : angles) {
    float s = 0.0f, c = 0.0f;
    math::SinCos(angle, &s, &c);
    EXPECT_TRUE(std::isnan(s));
    EXPECT_TRUE(std::isnan(c));
  }
}

TEST(RotationRollPitchYaw, EqualsTheProductOfTheThreeAxisRotations) {
  struct Angles {
    float pitch, yaw, roll;
  };
  const Angles table[] = {
      {0.0f, 0.0f, 0.0f},     {math::Radians(-90.0f), math::Radians(180.0f), 0.0f},
      {0.3f, 0.0f, 0.0f},     {0.0f, 0.3f, 0.0f},
      {0.0f, 0.0f, 0.3f},     {0.4f, -1.1f, 2.5f},
      {-2.9f, 3.0f, -0.7f},   {math::Radians(45.0f), math::Radians(-135.0f), math::Radians(30.0f)},
      {7.0f, -12.0f, 100.0f},
  };
  for (const Angles& a : table) {
    const Matrix product = Multiply(Multiply(RotationZ(a.roll), RotationX(a.pitch)), RotationY(a.yaw));
    SCOPED_TRACE(testing::Message() << "pitch " << a.pitch << " yaw " << a.yaw << " roll " << a.roll);
    ExpectMatrixNear(product, math::RotationRollPitchYaw(a.pitch, a.yaw, a.roll), 1e-6f);
  }
}

TEST(RotationRollPitchYaw, RotatesEachAxisTheWayTheRowConventionSays) {
  // Pitch alone turns +y towards +z; yaw alone turns +x towards -z; roll
  // alone turns +x towards +y (row vectors, p*M).
  const float quarter = math::Radians(90.0f);
  const Float4 pitched = math::TransformDirection({0.0f, 1.0f, 0.0f}, math::RotationRollPitchYaw(quarter, 0.0f, 0.0f));
  EXPECT_NEAR(0.0f, pitched.y, 1e-6f);
  EXPECT_NEAR(1.0f, pitched.z, 1e-6f);
  const Float4 yawed = math::TransformDirection({1.0f, 0.0f, 0.0f}, math::RotationRollPitchYaw(0.0f, quarter, 0.0f));
  EXPECT_NEAR(0.0f, yawed.x, 1e-6f);
  EXPECT_NEAR(-1.0f, yawed.z, 1e-6f);
  const Float4 rolled = math::TransformDirection({1.0f, 0.0f, 0.0f}, math::RotationRollPitchYaw(0.0f, 0.0f, quarter));
  EXPECT_NEAR(0.0f, rolled.x, 1e-6f);
  EXPECT_NEAR(1.0f, rolled.y, 1e-6f);
}

TEST(RotationRollPitchYaw, TopDownPoseLooksAlongMinusY) {
  const Matrix r = math::RotationRollPitchYaw(math::Radians(-90.0f), math::Radians(180.0f), 0.0f);
  const Matrix expected = {{{-1, 0, 0, 0}, {0, 0, 1, 0}, {0, 1, 0, 0}, {0, 0, 0, 1}}};
  ExpectMatrixNear(expected, r, 1e-6f);
}

TEST(TransformDirection, SumsTheFirstThreeRowsWithAllFourComponents) {
  const Matrix m = {{{1, 2, 3, 4}, {5, 6, 7, 8}, {9, 10, 11, 12}, {100, 200, 300, 400}}};
  const Float4 d = math::TransformDirection({1.0f, -2.0f, 0.5f}, m);
  EXPECT_EQ(1 - 10 + 4.5f, d.x);
  EXPECT_EQ(2 - 12 + 5.0f, d.y);
  EXPECT_EQ(3 - 14 + 5.5f, d.z);
  EXPECT_EQ(4 - 16 + 6.0f, d.w);
}

TEST(Normalize3, DividesAllFourComponentsByTheLengthOfTheFirstThree) {
  const Float4 n = math::Normalize3(Float4{3.0f, 0.0f, -4.0f, 10.0f});
  EXPECT_FLOAT_EQ(0.6f, n.x);
  EXPECT_FLOAT_EQ(0.0f, n.y);
  EXPECT_FLOAT_EQ(-0.8f, n.z);
  EXPECT_FLOAT_EQ(2.0f, n.w);
  const Float4 v = math::Normalize3(Float4{0.0f, 2.0f, 0.0f, 0.0f});
  EXPECT_EQ(1.0f, v.y);
}

TEST(Normalize3, ZeroLengthGivesZeroAndInfiniteLengthGivesNaN) {
  const Float4 zero = math::Normalize3(Float4{0.0f, 0.0f, 0.0f, 5.0f});
  EXPECT_EQ(0.0f, zero.x);
  EXPECT_EQ(0.0f, zero.w);
  const float inf = std::numeric_limits<float>::infinity();
  const Float4 infinite = math::Normalize3(Float4{inf, 1.0f, 0.0f, 1.0f});
  EXPECT_TRUE(std::isnan(infinite.x) && std::isnan(infinite.y) && std::isnan(infinite.z) && std::isnan(infinite.w));
  // Overflow of the squared length counts as infinite as well.
  const Float4 huge = math::Normalize3(Float4{3e38f, 3e38f, 0.0f, 0.0f});
  EXPECT_TRUE(std::isnan(huge.x));
}

}  // namespace
