/*
 * Pins the conventions that callers of the math library rely on: angles in degrees, z as the
 * forward axis, the order of Euler rotations, clip depth from -1 to 1 and half-open rectangles.
 * Each test stands alone and compares a result with a known value or with a second route to the
 * same answer. Tolerances grow where several float operations are chained.
 */
#include "platform/math/math.h"

#include <gtest/gtest.h>

using namespace sf;

namespace {
void expectNear(Vec3 a, Vec3 b, float eps = 1e-4f) {
  EXPECT_NEAR(a.x, b.x, eps);
  EXPECT_NEAR(a.y, b.y, eps);
  EXPECT_NEAR(a.z, b.z, eps);
}
}  // namespace

TEST(Mathf, RoundsHalvesToEven) {
  // Ties go to the even neighbour: 1.5 and 2.5 both give 2. For -0.5 a negative zero would also
  // pass, as it compares equal to 0.
  const struct { float in; float out; } cases[] = {
      {0.5f, 0}, {1.5f, 2}, {2.5f, 2}, {3.5f, 4}, {-0.5f, 0}, {-1.5f, -2}, {-2.5f, -2}, {2.4f, 2}, {2.6f, 3}};
  for (auto c : cases) EXPECT_EQ(mathf::roundHalfEven(c.in), c.out) << c.in;
}

TEST(Mathf, AnglesAndClamping) {
  // The shortest signed turn: from 350 to 10 is 20 degrees forward through 0, not 340 back.
  EXPECT_FLOAT_EQ(mathf::deltaAngle(350, 10), 20);
  EXPECT_FLOAT_EQ(mathf::deltaAngle(10, 350), -20);
  EXPECT_FLOAT_EQ(mathf::lerp(0, 10, 2), 10);  // factors clamp to 0..1
  EXPECT_FLOAT_EQ(mathf::lerp(0, 10, -1), 0);
  // Half of the 20-degree turn is added to 350 and the result is not wrapped, so it is 360 and not
  // 0.
  EXPECT_FLOAT_EQ(mathf::lerpAngle(350, 10, 0.5f), 360);
  EXPECT_FLOAT_EQ(mathf::moveTowards(0, 10, 3), 3);
  // A step of 3 from 9 would overshoot to 12, so it stops at the target.
  EXPECT_FLOAT_EQ(mathf::moveTowards(9, 10, 3), 10);
  EXPECT_FLOAT_EQ(mathf::repeat(-1, 360), 359);
}

TEST(Quat, EulerAppliesZThenXThenY) {
  // Yaw 90 turns forward into right; pitch 90 turns forward into down.
  expectNear(Quat::euler(0, 90, 0) * Vec3::forward(), Vec3::right());
  expectNear(Quat::euler(90, 0, 0) * Vec3::forward(), Vec3::down());
  expectNear(Quat::euler(0, 0, 90) * Vec3::right(), Vec3::up());
  // Order z, x, y: the same as composing single-axis rotations y * x * z.
  const Quat composed = Quat::euler(0, 30, 0) * Quat::euler(20, 0, 0) * Quat::euler(0, 0, 10);
  const Quat q = Quat::euler(20, 30, 10);
  // A quaternion and its negation are the same rotation, so a dot product of -1 is as good as 1.
  EXPECT_NEAR(std::fabs(Quat::dot(q, composed)), 1.0f, 1e-5f);
}

TEST(Quat, EulerAnglesRoundTrip) {
  const Vec3 cases[] = {{10, 20, 30}, {0, 270, 0}, {350, 45, 5}, {80, 190, 300}, {0, 0, 0}};
  for (Vec3 e : cases) {
    const Quat q = Quat::euler(e);
    // Rotations are compared, not angles, because different Euler triples can describe the same
    // rotation.
    const Quat back = Quat::euler(q.eulerAngles());
    EXPECT_NEAR(std::fabs(Quat::dot(q, back)), 1.0f, 1e-4f) << toString(e) << " -> " << toString(q.eulerAngles());
  }
  expectNear(Quat::euler(10, 20, 30).eulerAngles(), {10, 20, 30}, 1e-3f);
}

TEST(Quat, LookRotationFacesTheDirection) {
  // The inputs are not all unit length, and the fourth is almost parallel to the up axis, where
  // building a sideways axis is delicate.
  const Vec3 dirs[] = {{1, 0, 0}, {0, 0, -1}, {1, 1, 1}, {0, -1, 0.001f}, {-3, 0.5f, 2}};
  for (Vec3 d : dirs) {
    const Quat q = Quat::lookRotation(d);
    expectNear(q * Vec3::forward(), d.normalized(), 1e-3f);
  }
  // Straight up still gives a valid rotation.
  expectNear(Quat::lookRotation(Vec3::up()) * Vec3::forward(), Vec3::up(), 1e-3f);
}

TEST(Quat, SlerpAndFromTo) {
  const Quat a = Quat::identity(), b = Quat::euler(0, 90, 0);
  expectNear(Quat::slerp(a, b, 0.5f) * Vec3::forward(), Vec3(0.70710678f, 0, 0.70710678f));
  EXPECT_NEAR(Quat::angle(a, b), 90, 1e-3f);
  expectNear(Quat::fromToRotation(Vec3::up(), Vec3::right()) * Vec3::up(), Vec3::right());
  // Opposite vectors have a zero cross product, so the turning axis must be chosen another way.
  expectNear(Quat::fromToRotation(Vec3::up(), Vec3::down()) * Vec3::up(), Vec3::down());
}

TEST(Mat4, PerspectiveMapsNearAndFar) {
  const Mat4 p = Mat4::perspective(60, 16.0f / 9.0f, 0.3f, 1000);
  // Depth reaches -1 and 1 only after division by w, so this also covers the divide in
  // transformPoint.
  EXPECT_NEAR(p.transformPoint({0, 0, 0.3f}).z, -1, 1e-4f);
  EXPECT_NEAR(p.transformPoint({0, 0, 1000}).z, 1, 1e-3f);
  const Mat4 m = Mat4::trs({1, 2, 3}, Quat::euler(10, 20, 30), {2, 2, 2});
  expectNear((m.inverse() * m).transformPoint({4, 5, 6}), {4, 5, 6}, 1e-3f);
}

TEST(Rect, ContainsUsesInclusiveMinExclusiveMax) {
  // The excluded edges lie at x = 10 + 100 = 110 and y = 20 + 50 = 70.
  const Rect r{10, 20, 100, 50};
  EXPECT_TRUE(r.contains({10, 20}));
  EXPECT_FALSE(r.contains({110, 20}));
  EXPECT_FALSE(r.contains({10, 70}));
  EXPECT_TRUE(r.contains({109.99f, 69.99f}));
}

TEST(Color, Bytes) {
  // Bytes must survive the trip through floats unchanged, and alpha defaults to opaque.
  EXPECT_EQ(Color32::from(Color::bytes(12, 200, 255)), (Color32{12, 200, 255, 255}));
}
