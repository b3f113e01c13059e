/*
 * Carries out the longer scalar, vector, quaternion, colour and matrix operations. The functions
 * work on values passed in and return new ones, with no shared state, so calls need no particular
 * order. Rotations are built from an axis, a pair of directions or a basis into a unit quaternion,
 * which is then blended, applied to vectors or turned into a matrix. Directions too short to
 * normalise give a zero vector or the identity instead of a division by zero.
 */
#include "platform/math/math.h"

#include <algorithm>
#include <cstdio>

namespace sf {

namespace mathf {
float roundHalfEven(float v) {
  const float fl = std::floor(v);
  const float diff = v - fl;
  if (diff > 0.5f) return fl + 1.0f;
  if (diff < 0.5f) return fl;
  // Exact half: fl wins when it is even. For a negative odd fl, fmod gives -1, which still counts
  // as odd: -2.5 has fl -3 and returns -2.
  return std::fmod(fl, 2.0f) == 0.0f ? fl : fl + 1.0f;
}

// Returns the target itself once it is within reach, so repeated steps end exactly on it and do
// not overshoot. A negative maxDelta moves away: from 0 towards 10 with -3 gives -3.
float moveTowards(float current, float target, float maxDelta) {
  if (std::fabs(target - current) <= maxDelta) return target;
  return current + sign(target - current) * maxDelta;
}

float repeat(float t, float length) {
  if (length == 0.0f) return 0.0f;
  // floor, unlike truncation, wraps negative input upwards: t -30 with length 360 has floor -1 and
  // gives 330. The clamp absorbs rounding in the subtraction.
  return clamp(t - std::floor(t / length) * length, 0.0f, length);
}

// A triangle wave with period 2 * length. For t 4 and length 3, repeat(4, 6) is 4 and the result
// is 3 - |4 - 3| = 2, already on the way back down.
float pingPong(float t, float length) {
  t = repeat(t, length * 2.0f);
  return length - std::fabs(t - length);
}

float deltaAngle(float current, float target) {
  // From 350 to 10 the raw difference -340 wraps to 20. From 10 to 350 it wraps to 340, which the
  // next line turns into -20. Exactly 180 stays positive.
  float d = repeat(target - current, 360.0f);
  if (d > 180.0f) d -= 360.0f;
  return d;
}

// The result is not wrapped: halfway from 350 to 10 is 360, not 0.
float lerpAngle(float a, float b, float t) { return a + deltaAngle(a, b) * clamp01(t); }

float moveTowardsAngle(float current, float target, float maxDelta) {
  const float d = deltaAngle(current, target);
  if (-maxDelta < d && d < maxDelta) return target;
  // Aims at current + d rather than target, so the step goes the short way round. From 350 to 10
  // with maxDelta 15 this gives 365, so the result may leave 0..360.
  return moveTowards(current, current + d, maxDelta);
}

// from and to are the output values, not the edges of an input range. The cubic 3t^2 - 2t^3 has
// zero slope at both ends; t 0.25 becomes 0.15625, so 0 to 10 gives 1.5625.
float smoothStep(float from, float to, float t) {
  t = clamp01(t);
  t = -2.0f * t * t * t + 3.0f * t * t;
  return to * t + from * (1.0f - t);
}
}  // namespace mathf

Vec2 Vec2::normalized() const {
  const float m = magnitude();
  return m > 1e-5f ? *this / m : Vec2{};
}

Vec2 Vec2::moveTowards(Vec2 current, Vec2 target, float maxDelta) {
  const Vec2 d = target - current;
  const float dist = d.magnitude();
  // The test for zero distance matters when maxDelta is negative: the first comparison then fails
  // and the next line would divide by zero.
  if (dist <= maxDelta || dist == 0.0f) return target;
  return current + d / dist * maxDelta;
}

Vec3 Vec3::normalized() const {
  const float m = magnitude();
  return m > 1e-5f ? *this / m : Vec3{};
}

Vec3 Vec3::moveTowards(Vec3 current, Vec3 target, float maxDelta) {
  const Vec3 d = target - current;
  const float dist = d.magnitude();
  if (dist <= maxDelta || dist == 0.0f) return target;
  return current + d / dist * maxDelta;
}

// Neither vector needs unit length, because the dot product is divided by both lengths. If either
// is practically zero, the angle is reported as 0.
float Vec3::angle(Vec3 from, Vec3 to) {
  const float denom = std::sqrt(from.sqrMagnitude() * to.sqrMagnitude());
  if (denom < 1e-15f) return 0.0f;
  // Rounding can push the cosine of parallel vectors slightly past 1, where acos would return NaN;
  // hence the clamp.
  return std::acos(mathf::clamp(dot(from, to) / denom, -1.0f, 1.0f)) * mathf::kRad2Deg;
}

Vec3 Vec3::project(Vec3 v, Vec3 onNormal) {
  const float sq = onNormal.sqrMagnitude();
  if (sq < mathf::kEpsilon * mathf::kEpsilon) return {};
  // Dividing by the squared length lets onNormal have a length other than 1. Projecting (3, 4, 0)
  // on (2, 0, 0) gives 6 / 4 = 1.5 times the normal, so (3, 0, 0).
  return onNormal * (dot(v, onNormal) / sq);
}

// A near-zero normal makes project return zero, so v comes back unchanged.
Vec3 Vec3::projectOnPlane(Vec3 v, Vec3 planeNormal) { return v - project(v, planeNormal); }

// The normal must have unit length, or the correction is scaled by its squared length. With normal
// (0, 1, 0), (1, -1, 0) becomes (1, 1, 0).
Vec3 Vec3::reflect(Vec3 dir, Vec3 normal) { return dir - normal * (2.0f * dot(dir, normal)); }

Vec3 Vec3::clampMagnitude(Vec3 v, float maxLength) {
  const float sq = v.sqrMagnitude();
  if (sq > maxLength * maxLength) return v.normalized() * maxLength;
  return v;
}

// The axis may have another length than 1. A quaternion stores the half angle: 90 degrees about up
// gives (0, 0.7071, 0, 0.7071).
Quat Quat::angleAxis(float degrees, Vec3 axis) {
  const Vec3 n = axis.normalized();
  if (n.sqrMagnitude() == 0.0f) return identity();
  const float half = degrees * mathf::kDeg2Rad * 0.5f;
  const float s = std::sin(half);
  return {n.x * s, n.y * s, n.z * s, std::cos(half)};
}

// The rightmost factor acts first, which gives the order z, x, y. eulerAngles() takes its angles
// from the matrix of this same product, so the two must change together.
Quat Quat::euler(float x, float y, float z) {
  return angleAxis(y, Vec3::up()) * angleAxis(x, Vec3::right()) * angleAxis(z, Vec3::forward());
}

namespace {
// Expects perpendicular unit vectors with za = xa cross ya. The branches choose a quaternion
// component that is well away from zero, because the other three are found by dividing by it.
Quat fromBasis(Vec3 xa, Vec3 ya, Vec3 za) {
  // Columns of the rotation matrix are the basis vectors.
  const float m00 = xa.x, m01 = ya.x, m02 = za.x;
  const float m10 = xa.y, m11 = ya.y, m12 = za.y;
  const float m20 = xa.z, m21 = ya.z, m22 = za.z;
  const float trace = m00 + m11 + m22;
  Quat q;
  if (trace > 0.0f) {
    // s is four times the chosen component, here w. The identity has trace 3, so s is 4 and w is
    // 1.
    const float s = std::sqrt(trace + 1.0f) * 2.0f;
    q = {(m21 - m12) / s, (m02 - m20) / s, (m10 - m01) / s, 0.25f * s};
  } else if (m00 > m11 && m00 > m22) {
    // A half turn about x has diagonal 1, -1, -1 and w 0, so the first branch could not divide by
    // w. Here s is 4 and x is 1.
    const float s = std::sqrt(1.0f + m00 - m11 - m22) * 2.0f;
    q = {0.25f * s, (m01 + m10) / s, (m02 + m20) / s, (m21 - m12) / s};
  } else if (m11 > m22) {
    const float s = std::sqrt(1.0f + m11 - m00 - m22) * 2.0f;
    q = {(m01 + m10) / s, 0.25f * s, (m12 + m21) / s, (m02 - m20) / s};
  } else {
    const float s = std::sqrt(1.0f + m22 - m00 - m11) * 2.0f;
    q = {(m02 + m20) / s, (m12 + m21) / s, 0.25f * s, (m10 - m01) / s};
  }
  return q.normalized();
}
}  // namespace

Quat Quat::lookRotation(Vec3 forward, Vec3 up) {
  const Vec3 z = forward.normalized();
  if (z.sqrMagnitude() == 0.0f) return identity();
  Vec3 x = Vec3::cross(up, z).normalized();
  if (x.sqrMagnitude() == 0.0f) {
    // Forward parallel to up: pick any perpendicular right vector.
    x = Vec3::cross(std::fabs(z.x) < 0.9f ? Vec3::right() : Vec3::forward(), z);
    // The first cross product gives a vector perpendicular to z, and crossing again gives another
    // one. Looking straight up with the default up yields the right vector (-1, 0, 0).
    x = Vec3::cross(x, z).normalized();
    if (x.sqrMagnitude() == 0.0f) return identity();
  }
  // z and x are perpendicular unit vectors, so y needs no normalising.
  const Vec3 y = Vec3::cross(z, x);
  return fromBasis(x, y, z);
}

Quat Quat::fromToRotation(Vec3 from, Vec3 to) {
  const Vec3 a = from.normalized(), b = to.normalized();
  if (a.sqrMagnitude() == 0.0f || b.sqrMagnitude() == 0.0f) return identity();
  const float d = Vec3::dot(a, b);
  if (d > 0.999999f) return identity();
  // Opposite vectors have a zero cross product and 1 + d near zero, so the general formula has no
  // axis to work with. Every perpendicular axis serves for the half turn; up replaces right when a
  // lies along x.
  if (d < -0.999999f) {
    Vec3 axis = Vec3::cross(Vec3::right(), a);
    if (axis.sqrMagnitude() < 1e-6f) axis = Vec3::cross(Vec3::up(), a);
    return angleAxis(180.0f, axis);
  }
  const Vec3 c = Vec3::cross(a, b);
  // The cross product has length sin and 1 + d is 1 + cos, whose ratio is the tangent of the half
  // angle. Normalising therefore gives the rotation without trigonometry: at 90 degrees both are 1
  // and become 0.7071.
  return Quat{c.x, c.y, c.z, 1.0f + d}.normalized();
}

Quat Quat::normalized() const {
  const float m = std::sqrt(x * x + y * y + z * z + w * w);
  if (m < 1e-12f) return identity();
  return {x / m, y / m, z / m, w / m};
}

Quat Quat::slerp(Quat a, Quat b, float t) {
  t = mathf::clamp01(t);
  float d = dot(a, b);
  // q and -q are the same rotation. Flipping b when the dot product is negative makes the blend
  // take the shorter arc.
  if (d < 0.0f) { b = {-b.x, -b.y, -b.z, -b.w}; d = -d; }
  // For nearly equal rotations sin(theta) approaches zero and the weights below would lose
  // precision, so the plain blend takes over.
  if (d > 0.9995f) return lerp(a, b, t);
  const float theta = std::acos(mathf::clamp(d, -1.0f, 1.0f));
  const float s = std::sin(theta);
  const float wa = std::sin((1.0f - t) * theta) / s, wb = std::sin(t * theta) / s;
  return Quat{a.x * wa + b.x * wb, a.y * wa + b.y * wb, a.z * wa + b.z * wb, a.w * wa + b.w * wb}.normalized();
}

// Blends the components and renormalises, so the turning speed is not quite constant, unlike
// slerp. At t 1 the result can be -b, which is the same rotation but compares unequal.
Quat Quat::lerp(Quat a, Quat b, float t) {
  t = mathf::clamp01(t);
  if (dot(a, b) < 0.0f) b = {-b.x, -b.y, -b.z, -b.w};
  return Quat{a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t, a.w + (b.w - a.w) * t}
      .normalized();
}

float Quat::angle(Quat a, Quat b) {
  const float d = std::fmin(std::fabs(dot(a.normalized(), b.normalized())), 1.0f);
  // acos is imprecise near 1, and differences under about 0.16 degrees are reported as exactly 0.
  // rotateTowards relies on this to snap to its target.
  return d > 1.0f - 1e-6f ? 0.0f : std::acos(d) * 2.0f * mathf::kRad2Deg;
}

Quat Quat::rotateTowards(Quat from, Quat to, float maxDegrees) {
  const float a = angle(from, to);
  if (a == 0.0f) return to;
  // With 90 degrees left and maxDegrees 30, t is 1/3. A negative maxDegrees is clamped to 0 inside
  // slerp, so the rotation stays at from.
  return slerp(from, to, std::fmin(1.0f, maxDegrees / a));
}

Quat Quat::operator*(Quat o) const {
  return {w * o.x + x * o.w + y * o.z - z * o.y, w * o.y + y * o.w + z * o.x - x * o.z,
          w * o.z + z * o.w + x * o.y - y * o.x, w * o.w - x * o.x - y * o.y - z * o.z};
}

Vec3 Quat::operator*(Vec3 v) const {
  // v' = v + 2w(q x v) + 2 q x (q x v)
  const Vec3 q{x, y, z};
  // Needs a unit quaternion, otherwise the vector is distorted. Turning forward by 90 degrees
  // about up gives t = (1.4142, 0, 0) and the result (1, 0, 0), which is right.
  const Vec3 t = Vec3::cross(q, v) * 2.0f;
  return v + t * w + Vec3::cross(q, t);
}

Vec3 Quat::eulerAngles() const {
  const Quat q = normalized();
  const float r02 = 2 * (q.x * q.z + q.w * q.y);
  const float r12 = 2 * (q.y * q.z - q.w * q.x);
  const float r22 = 1 - 2 * (q.x * q.x + q.y * q.y);
  const float r10 = 2 * (q.x * q.y + q.w * q.z);
  const float r11 = 1 - 2 * (q.x * q.x + q.z * q.z);
  const float r00 = 1 - 2 * (q.y * q.y + q.z * q.z);
  const float r20 = 2 * (q.x * q.z - q.w * q.y);
  float ex, ey, ez;
  const float sx = mathf::clamp(-r12, -1.0f, 1.0f);
  // asin limits x to -90..90 before wrapping, so other inputs return as an equal rotation with
  // different angles: euler(100, 0, 0) reads back as (80, 180, 180).
  ex = std::asin(sx);
  if (std::fabs(sx) < 0.99999f) {
    ey = std::atan2(r02, r22);
    ez = std::atan2(r10, r11);
  } else {
    // Looking straight up or down, y and z turn about the same line and cannot be told apart. The
    // whole turn goes to y: euler(90, 50, 20) reads back as (90, 30, 0).
    ey = std::atan2(-r20, r00);
    ez = 0.0f;
  }
  auto wrap = [](float rad) {
    float d = rad * mathf::kRad2Deg;
    d = std::fmod(d, 360.0f);
    if (d < 0) d += 360.0f;
    // Rounding noise such as -0.00001 would otherwise show as 359.99999 instead of 0.
    if (d >= 360.0f - 1e-4f) d = 0.0f;
    return d;
  };
  return {wrap(ex), wrap(ey), wrap(ez)};
}

Color Color::lerp(Color a, Color b, float t) {
  t = mathf::clamp01(t);
  return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, a.a + (b.a - a.a) * t};
}

Color32 Color32::from(Color c) {
  // Clamping first keeps the cast within a byte, so brighter values saturate at 255. A channel of
  // 0.5 gives 127.5, which rounds to the even 128.
  auto ch = [](float v) { return static_cast<std::uint8_t>(mathf::roundToInt(mathf::clamp01(v) * 255.0f)); };
  return {ch(c.r), ch(c.g), ch(c.b), ch(c.a)};
}

Mat4 Mat4::translation(Vec3 t) {
  Mat4 r;
  r.m[3][0] = t.x; r.m[3][1] = t.y; r.m[3][2] = t.z;
  return r;
}

// Needs a unit quaternion. Each r.m[c] is a column, the image of one axis, so the rows written
// here look transposed next to the usual notation.
Mat4 Mat4::rotation(Quat q) {
  Mat4 r;
  const float xx = q.x * q.x, yy = q.y * q.y, zz = q.z * q.z;
  const float xy = q.x * q.y, xz = q.x * q.z, yz = q.y * q.z;
  const float wx = q.w * q.x, wy = q.w * q.y, wz = q.w * q.z;
  r.m[0][0] = 1 - 2 * (yy + zz); r.m[0][1] = 2 * (xy + wz);     r.m[0][2] = 2 * (xz - wy);
  r.m[1][0] = 2 * (xy - wz);     r.m[1][1] = 1 - 2 * (xx + zz); r.m[1][2] = 2 * (yz + wx);
  r.m[2][0] = 2 * (xz + wy);     r.m[2][1] = 2 * (yz - wx);     r.m[2][2] = 1 - 2 * (xx + yy);
  return r;
}

Mat4 Mat4::scaling(Vec3 s) {
  Mat4 r;
  r.m[0][0] = s.x; r.m[1][1] = s.y; r.m[2][2] = s.z;
  return r;
}

// Read from right to left: a point is scaled, then rotated, then moved.
Mat4 Mat4::trs(Vec3 t, Quat q, Vec3 s) { return translation(t) * rotation(q) * scaling(s); }

Mat4 Mat4::perspective(float fovYDegrees, float aspect, float zNear, float zFar) {
  Mat4 r;
  // Scale for the vertical field of view: 90 degrees gives 1. The aspect is width over height and
  // must not be 0, and zNear must differ from zFar.
  const float f = 1.0f / std::tan(fovYDegrees * mathf::kDeg2Rad * 0.5f);
  r.m[0][0] = f / aspect;
  r.m[1][1] = f;
  // Camera looks down +z: clip w = z.
  r.m[2][2] = (zFar + zNear) / (zFar - zNear);
  r.m[2][3] = 1.0f;
  // With near 1 and far 3 the depth terms are 2 and -3: z 1 gives (2 - 3) / 1 = -1 and z 3 gives
  // (6 - 3) / 3 = 1.
  r.m[3][2] = -2.0f * zFar * zNear / (zFar - zNear);
  r.m[3][3] = 0.0f;
  return r;
}

// Maps each range linearly to -1..1 and leaves w at 1. With left 0 and right 800, x 200 becomes
// -0.5. The two bounds of a pair must differ.
Mat4 Mat4::orthographic(float left, float right, float bottom, float top, float zNear, float zFar) {
  Mat4 r;
  r.m[0][0] = 2.0f / (right - left);
  r.m[1][1] = 2.0f / (top - bottom);
  r.m[2][2] = 2.0f / (zFar - zNear);
  r.m[3][0] = -(right + left) / (right - left);
  r.m[3][1] = -(top + bottom) / (top - bottom);
  r.m[3][2] = -(zFar + zNear) / (zFar - zNear);
  return r;
}

// The product applies o first and then this matrix.
Mat4 Mat4::operator*(const Mat4& o) const {
  Mat4 r;
  for (int c = 0; c < 4; ++c)
    for (int row = 0; row < 4; ++row) {
      float s = 0;
      for (int k = 0; k < 4; ++k) s += m[k][row] * o.m[c][k];
      r.m[c][row] = s;
    }
  return r;
}

Vec4 Mat4::operator*(Vec4 v) const {
  return {m[0][0] * v.x + m[1][0] * v.y + m[2][0] * v.z + m[3][0] * v.w,
          m[0][1] * v.x + m[1][1] * v.y + m[2][1] * v.z + m[3][1] * v.w,
          m[0][2] * v.x + m[1][2] * v.y + m[2][2] * v.z + m[3][2] * v.w,
          m[0][3] * v.x + m[1][3] * v.y + m[2][3] * v.z + m[3][3] * v.w};
}

Vec3 Mat4::transformPoint(Vec3 p) const {
  const Vec4 r = *this * Vec4{p.x, p.y, p.z, 1.0f};
  // A w of 0 has no finite point, so the coordinates are returned undivided.
  if (r.w != 0.0f && r.w != 1.0f) return {r.x / r.w, r.y / r.w, r.z / r.w};
  return {r.x, r.y, r.z};
}

Vec3 Mat4::transformVector(Vec3 v) const {
  const Vec4 r = *this * Vec4{v.x, v.y, v.z, 0.0f};
  return {r.x, r.y, r.z};
}

Mat4 Mat4::transposed() const {
  Mat4 r;
  for (int c = 0; c < 4; ++c)
    for (int row = 0; row < 4; ++row) r.m[c][row] = m[row][c];
  return r;
}

Mat4 Mat4::inverse() const {
  const float* a = data();
  float inv[16];
  // Fills inv with the transposed cofactors, the adjugate. The same formulas suit column and row
  // storage, because the inverse of a transpose is the transpose of the inverse.
  inv[0] = a[5] * a[10] * a[15] - a[5] * a[11] * a[14] - a[9] * a[6] * a[15] + a[9] * a[7] * a[14] + a[13] * a[6] * a[11] - a[13] * a[7] * a[10];
  inv[4] = -a[4] * a[10] * a[15] + a[4] * a[11] * a[14] + a[8] * a[6] * a[15] - a[8] * a[7] * a[14] - a[12] * a[6] * a[11] + a[12] * a[7] * a[10];
  inv[8] = a[4] * a[9] * a[15] - a[4] * a[11] * a[13] - a[8] * a[5] * a[15] + a[8] * a[7] * a[13] + a[12] * a[5] * a[11] - a[12] * a[7] * a[9];
  inv[12] = -a[4] * a[9] * a[14] + a[4] * a[10] * a[13] + a[8] * a[5] * a[14] - a[8] * a[6] * a[13] - a[12] * a[5] * a[10] + a[12] * a[6] * a[9];
  inv[1] = -a[1] * a[10] * a[15] + a[1] * a[11] * a[14] + a[9] * a[2] * a[15] - a[9] * a[3] * a[14] - a[13] * a[2] * a[11] + a[13] * a[3] * a[10];
  inv[5] = a[0] * a[10] * a[15] - a[0] * a[11] * a[14] - a[8] * a[2] * a[15] + a[8] * a[3] * a[14] + a[12] * a[2] * a[11] - a[12] * a[3] * a[10];
  inv[9] = -a[0] * a[9] * a[15] + a[0] * a[11] * a[13] + a[8] * a[1] * a[15] - a[8] * a[3] * a[13] - a[12] * a[1] * a[11] + a[12] * a[3] * a[9];
  inv[13] = a[0] * a[9] * a[14] - a[0] * a[10] * a[13] - a[8] * a[1] * a[14] + a[8] * a[2] * a[13] + a[12] * a[1] * a[10] - a[12] * a[2] * a[9];
  inv[2] = a[1] * a[6] * a[15] - a[1] * a[7] * a[14] - a[5] * a[2] * a[15] + a[5] * a[3] * a[14] + a[13] * a[2] * a[7] - a[13] * a[3] * a[6];
  inv[6] = -a[0] * a[6] * a[15] + a[0] * a[7] * a[14] + a[4] * a[2] * a[15] - a[4] * a[3] * a[14] - a[12] * a[2] * a[7] + a[12] * a[3] * a[6];
  inv[10] = a[0] * a[5] * a[15] - a[0] * a[7] * a[13] - a[4] * a[1] * a[15] + a[4] * a[3] * a[13] + a[12] * a[1] * a[7] - a[12] * a[3] * a[5];
  inv[14] = -a[0] * a[5] * a[14] + a[0] * a[6] * a[13] + a[4] * a[1] * a[14] - a[4] * a[2] * a[13] - a[12] * a[1] * a[6] + a[12] * a[2] * a[5];
  inv[3] = -a[1] * a[6] * a[11] + a[1] * a[7] * a[10] + a[5] * a[2] * a[11] - a[5] * a[3] * a[10] - a[9] * a[2] * a[7] + a[9] * a[3] * a[6];
  inv[7] = a[0] * a[6] * a[11] - a[0] * a[7] * a[10] - a[4] * a[2] * a[11] + a[4] * a[3] * a[10] + a[8] * a[2] * a[7] - a[8] * a[3] * a[6];
  inv[11] = -a[0] * a[5] * a[11] + a[0] * a[7] * a[9] + a[4] * a[1] * a[11] - a[4] * a[3] * a[9] - a[8] * a[1] * a[7] + a[8] * a[3] * a[5];
  inv[15] = a[0] * a[5] * a[10] - a[0] * a[6] * a[9] - a[4] * a[1] * a[10] + a[4] * a[2] * a[9] + a[8] * a[1] * a[6] - a[8] * a[2] * a[5];
  float det = a[0] * inv[0] + a[1] * inv[4] + a[2] * inv[8] + a[3] * inv[12];
  Mat4 r;
  // A singular matrix yields the identity, with no sign to the caller. The limit is absolute, so a
  // uniform scale of 1e-7, with determinant 1e-21, also falls under it.
  if (std::fabs(det) < 1e-20f) return r;
  det = 1.0f / det;
  float* out = &r.m[0][0];
  for (int i = 0; i < 16; ++i) out[i] = inv[i] * det;
  return r;
}

std::string toString(Vec2 v) {
  char b[64];
  // snprintf stops at the buffer size, so very large values are cut short rather than written past
  // the end.
  std::snprintf(b, sizeof b, "(%.2f, %.2f)", static_cast<double>(v.x), static_cast<double>(v.y));
  return b;
}
std::string toString(Vec3 v) {
  char b[96];
  std::snprintf(b, sizeof b, "(%.2f, %.2f, %.2f)", static_cast<double>(v.x), static_cast<double>(v.y),
                static_cast<double>(v.z));
  return b;
}
std::string toString(Quat q) {
  char b[128];
  std::snprintf(b, sizeof b, "(%.5f, %.5f, %.5f, %.5f)", static_cast<double>(q.x), static_cast<double>(q.y),
                static_cast<double>(q.z), static_cast<double>(q.w));
  return b;
}
std::string toString(Color c) {
  char b[128];
  std::snprintf(b, sizeof b, "RGBA(%.3f, %.3f, %.3f, %.3f)", static_cast<double>(c.r), static_cast<double>(c.g),
                static_cast<double>(c.b), static_cast<double>(c.a));
  return b;
}
std::string toString(const Rect& r) {
  char b[128];
  std::snprintf(b, sizeof b, "(x:%.2f, y:%.2f, width:%.2f, height:%.2f)", static_cast<double>(r.x),
                static_cast<double>(r.y), static_cast<double>(r.width), static_cast<double>(r.height));
  return b;
}

}  // namespace sf
