/*
 * Supplies small value types for geometry and colour, with the scalar helpers they build on. The
 * types own no memory and share no state, so they can be copied freely; short operations are
 * inline and the longer ones are defined in math.cpp. A position, a Quat and a scale are combined
 * by Mat4::trs into one matrix, which then acts on points or directions. Default values are usable
 * as they are: zero vectors, identity rotation and matrix, opaque black.
 */
#pragma once
// The math module: vectors, quaternions, matrices, colours and rectangles.
// Conventions: Y up, x right, z forward; angles in degrees at the API; Euler angles
// are applied in the order z, x, y; interpolation factors are clamped to 0..1 unless
// a function's name says "Unclamped"; rounding halves go to the even neighbour.

#include <cmath>
#include <cstdint>
#include <string>

namespace sf {

namespace mathf {
inline constexpr float kPi = 3.14159265358979323846f;
inline constexpr float kDeg2Rad = kPi / 180.0f;
inline constexpr float kRad2Deg = 180.0f / kPi;
// Vec3::project compares its square with a squared length, so it acts there as the shortest usable
// normal.
inline constexpr float kEpsilon = 1e-6f;

// NaN fails both comparisons and passes through unchanged. lo is expected not to exceed hi.
inline float clamp(float v, float lo, float hi) { return v < lo ? lo : (v > hi ? hi : v); }
inline int clamp(int v, int lo, int hi) { return v < lo ? lo : (v > hi ? hi : v); }
inline float clamp01(float v) { return clamp(v, 0.0f, 1.0f); }
inline float lerp(float a, float b, float t) { return a + (b - a) * clamp01(t); }
// At t 1 the result can miss b through rounding when a is far larger: from 1e8 to 1 it gives 0.
inline float lerpUnclamped(float a, float b, float t) { return a + (b - a) * t; }
// The inverse of lerp, also for a falling range: inverseLerp(10, 0, 2.5) is 0.75. Equal ends
// return 0 instead of dividing by zero.
inline float inverseLerp(float a, float b, float v) { return a != b ? clamp01((v - a) / (b - a)) : 0.0f; }
// Rounds to the nearest integer; exact halves go to the even neighbour (2.5 -> 2, 3.5 -> 4).
float roundHalfEven(float v);
// The value must fit in an int; converting NaN or an out-of-range float is undefined behaviour.
// The same holds for the two functions below.
inline int roundToInt(float v) { return static_cast<int>(roundHalfEven(v)); }
// Rounds towards minus infinity, where a plain cast goes towards zero: -1.5 gives -2, not -1.
inline int floorToInt(float v) { return static_cast<int>(std::floor(v)); }
inline int ceilToInt(float v) { return static_cast<int>(std::ceil(v)); }
// Zero counts as positive, so the result is 1 or -1 and not 0.
inline float sign(float v) { return v >= 0.0f ? 1.0f : -1.0f; }
float moveTowards(float current, float target, float maxDelta);
// t wrapped into [0, length).
float repeat(float t, float length);
float pingPong(float t, float length);
// Shortest signed difference between two angles, in (-180, 180].
float deltaAngle(float current, float target);
float lerpAngle(float a, float b, float t);
float moveTowardsAngle(float current, float target, float maxDelta);
float smoothStep(float from, float to, float t);
// The tolerance is a millionth of the larger magnitude, so 1000 and 1000.0005 match. Near zero
// only the 1e-12 floor remains, so 0 and 1e-7 do not match.
inline bool approximately(float a, float b) {
  return std::fabs(b - a) < std::fmax(1e-6f * std::fmax(std::fabs(a), std::fabs(b)), 1e-12f);
}
}  // namespace mathf

struct Vec2 {
  float x = 0, y = 0;
  constexpr Vec2() = default;
  constexpr Vec2(float x_, float y_) : x(x_), y(y_) {}
  constexpr Vec2 operator+(Vec2 o) const { return {x + o.x, y + o.y}; }
  constexpr Vec2 operator-(Vec2 o) const { return {x - o.x, y - o.y}; }
  constexpr Vec2 operator-() const { return {-x, -y}; }
  constexpr Vec2 operator*(float s) const { return {x * s, y * s}; }
  // The divisor is not checked; dividing by zero gives infinities or NaN.
  constexpr Vec2 operator/(float s) const { return {x / s, y / s}; }
  Vec2& operator+=(Vec2 o) { x += o.x; y += o.y; return *this; }
  Vec2& operator-=(Vec2 o) { x -= o.x; y -= o.y; return *this; }
  Vec2& operator*=(float s) { x *= s; y *= s; return *this; }
  // Exact comparison per component. Computed values that differ only by rounding are unequal, so
  // compare a distance with a tolerance instead.
  constexpr bool operator==(const Vec2&) const = default;
  float magnitude() const { return std::sqrt(x * x + y * y); }
  // Avoids the square root, so it suits comparisons of lengths, against the square of the limit.
  constexpr float sqrMagnitude() const { return x * x + y * y; }
  // Vectors no longer than 1e-5 give zero, so a caller that needs a direction must handle that
  // result.
  Vec2 normalized() const;
  static constexpr float dot(Vec2 a, Vec2 b) { return a.x * b.x + a.y * b.y; }
  static float distance(Vec2 a, Vec2 b) { return (a - b).magnitude(); }
  static Vec2 lerp(Vec2 a, Vec2 b, float t) { t = mathf::clamp01(t); return a + (b - a) * t; }
  static Vec2 moveTowards(Vec2 current, Vec2 target, float maxDelta);
  static constexpr Vec2 zero() { return {0, 0}; }
  static constexpr Vec2 one() { return {1, 1}; }
};
constexpr Vec2 operator*(float s, Vec2 v) { return v * s; }

struct Vec3 {
  float x = 0, y = 0, z = 0;
  constexpr Vec3() = default;
  constexpr Vec3(float x_, float y_, float z_) : x(x_), y(y_), z(z_) {}
  // Not explicit, so a Vec2 can be passed where a Vec3 is expected and gets z 0. The way back
  // needs xy().
  constexpr Vec3(Vec2 v) : x(v.x), y(v.y), z(0) {}
  constexpr Vec3 operator+(Vec3 o) const { return {x + o.x, y + o.y, z + o.z}; }
  constexpr Vec3 operator-(Vec3 o) const { return {x - o.x, y - o.y, z - o.z}; }
  constexpr Vec3 operator-() const { return {-x, -y, -z}; }
  constexpr Vec3 operator*(float s) const { return {x * s, y * s, z * s}; }
  constexpr Vec3 operator/(float s) const { return {x / s, y / s, z / s}; }
  Vec3& operator+=(Vec3 o) { x += o.x; y += o.y; z += o.z; return *this; }
  Vec3& operator-=(Vec3 o) { x -= o.x; y -= o.y; z -= o.z; return *this; }
  Vec3& operator*=(float s) { x *= s; y *= s; z *= s; return *this; }
  Vec3& operator/=(float s) { x /= s; y /= s; z /= s; return *this; }
  constexpr bool operator==(const Vec3&) const = default;
  // There is no range check: an index other than 0 or 1 means z.
  float operator[](int i) const { return i == 0 ? x : (i == 1 ? y : z); }
  float& operator[](int i) { return i == 0 ? x : (i == 1 ? y : z); }
  float magnitude() const { return std::sqrt(x * x + y * y + z * z); }
  constexpr float sqrMagnitude() const { return x * x + y * y + z * z; }
  // Zero for vectors shorter than 1e-5, as a direction that cannot be normalised.
  Vec3 normalized() const;
  constexpr Vec2 xy() const { return {x, y}; }

  static constexpr float dot(Vec3 a, Vec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
  // right cross up gives forward. Swapping the arguments negates the result, so their order
  // decides which way a computed normal points.
  static constexpr Vec3 cross(Vec3 a, Vec3 b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
  }
  static constexpr Vec3 scale(Vec3 a, Vec3 b) { return {a.x * b.x, a.y * b.y, a.z * b.z}; }
  static float distance(Vec3 a, Vec3 b) { return (a - b).magnitude(); }
  static Vec3 lerp(Vec3 a, Vec3 b, float t) { t = mathf::clamp01(t); return a + (b - a) * t; }
  static Vec3 lerpUnclamped(Vec3 a, Vec3 b, float t) { return a + (b - a) * t; }
  static Vec3 moveTowards(Vec3 current, Vec3 target, float maxDelta);
  // Unsigned angle in degrees, 0..180.
  static float angle(Vec3 from, Vec3 to);
  static Vec3 project(Vec3 v, Vec3 onNormal);
  static Vec3 projectOnPlane(Vec3 v, Vec3 planeNormal);
  static Vec3 reflect(Vec3 dir, Vec3 normal);
  static Vec3 clampMagnitude(Vec3 v, float maxLength);
  // Works per component, so the result can mix both inputs: (1, 5, 0) and (2, 3, 0) give (1, 3,
  // 0).
  static Vec3 min(Vec3 a, Vec3 b) { return {std::fmin(a.x, b.x), std::fmin(a.y, b.y), std::fmin(a.z, b.z)}; }
  static Vec3 max(Vec3 a, Vec3 b) { return {std::fmax(a.x, b.x), std::fmax(a.y, b.y), std::fmax(a.z, b.z)}; }

  static constexpr Vec3 zero() { return {0, 0, 0}; }
  static constexpr Vec3 one() { return {1, 1, 1}; }
  static constexpr Vec3 up() { return {0, 1, 0}; }
  static constexpr Vec3 down() { return {0, -1, 0}; }
  static constexpr Vec3 right() { return {1, 0, 0}; }
  static constexpr Vec3 left() { return {-1, 0, 0}; }
  static constexpr Vec3 forward() { return {0, 0, 1}; }
  static constexpr Vec3 back() { return {0, 0, -1}; }
};
constexpr Vec3 operator*(float s, Vec3 v) { return v * s; }

// w tells a matrix product what the vector is: with 1 the translation applies, with 0 it does not.
struct Vec4 {
  float x = 0, y = 0, z = 0, w = 0;
  constexpr bool operator==(const Vec4&) const = default;
};

// x, y, z hold the axis times the sine of half the angle, and w its cosine. The rotation functions
// rely on unit length, which this constructor neither checks nor enforces.
struct Quat {
  float x = 0, y = 0, z = 0, w = 1;
  constexpr Quat() = default;
  constexpr Quat(float x_, float y_, float z_, float w_) : x(x_), y(y_), z(z_), w(w_) {}
  // q and -q are the same rotation but compare unequal here; use angle() to compare rotations.
  constexpr bool operator==(const Quat&) const = default;

  static constexpr Quat identity() { return {0, 0, 0, 1}; }
  static Quat angleAxis(float degrees, Vec3 axis);
  // Rotation by z degrees about z, then x about x, then y about y.
  static Quat euler(float x, float y, float z);
  static Quat euler(Vec3 e) { return euler(e.x, e.y, e.z); }
  // Rotation whose forward (+z) is `forward` and whose up is as close to `up` as possible.
  static Quat lookRotation(Vec3 forward, Vec3 up = Vec3::up());
  static Quat fromToRotation(Vec3 from, Vec3 to);
  static Quat slerp(Quat a, Quat b, float t);
  static Quat lerp(Quat a, Quat b, float t);
  // Turns by at most maxDegrees along the shorter arc and ends on the target without overshooting.
  static Quat rotateTowards(Quat from, Quat to, float maxDegrees);
  // Only the axis is negated, which is the true inverse for unit quaternions alone.
  static Quat inverse(Quat q) { return {-q.x, -q.y, -q.z, q.w}; }
  // For unit quaternions this is the cosine of half the angle between them. A negative value means
  // that one must be negated to blend along the shorter arc.
  static float dot(Quat a, Quat b) { return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w; }
  // Angle in degrees between two rotations, 0..180.
  static float angle(Quat a, Quat b);

  Quat normalized() const;
  // Euler angles in degrees, each in [0, 360), such that euler(result) == *this.
  Vec3 eulerAngles() const;
  // Applies o first: (a * b) * v equals a * (b * v) up to rounding.
  Quat operator*(Quat o) const;
  Vec3 operator*(Vec3 v) const;
};

// Channels are not limited to 0..1, so sums and products can go beyond it until Color32::from
// clamps them.
struct Color {
  float r = 0, g = 0, b = 0, a = 1;
  constexpr Color() = default;
  constexpr Color(float r_, float g_, float b_, float a_ = 1.0f) : r(r_), g(g_), b(b_), a(a_) {}
  constexpr bool operator==(const Color&) const = default;
  // Alpha is scaled as well: white times 0.5 is half transparent. Use withAlpha to dim a colour
  // and keep its opacity.
  constexpr Color operator*(float s) const { return {r * s, g * s, b * s, a * s}; }
  constexpr Color operator*(Color o) const { return {r * o.r, g * o.g, b * o.b, a * o.a}; }
  constexpr Color operator+(Color o) const { return {r + o.r, g + o.g, b + o.b, a + o.a}; }
  constexpr Color withAlpha(float alpha) const { return {r, g, b, alpha}; }
  static Color lerp(Color a, Color b, float t);
  // From 0..255 channels.
  static constexpr Color bytes(int r, int g, int b, int a = 255) {
    // Input is not clamped, so 510 becomes 2.0.
    return {static_cast<float>(r) / 255.0f, static_cast<float>(g) / 255.0f, static_cast<float>(b) / 255.0f,
            static_cast<float>(a) / 255.0f};
  }
  static constexpr Color white() { return {1, 1, 1, 1}; }
  static constexpr Color black() { return {0, 0, 0, 1}; }
  static constexpr Color clear() { return {0, 0, 0, 0}; }
  static constexpr Color red() { return {1, 0, 0, 1}; }
  static constexpr Color green() { return {0, 1, 0, 1}; }
  static constexpr Color blue() { return {0, 0, 1, 1}; }
  // Not the pure (1, 1, 0), so an exact comparison with that value fails.
  static constexpr Color yellow() { return {1, 0.92156863f, 0.015686275f, 1}; }
  static constexpr Color cyan() { return {0, 1, 1, 1}; }
  static constexpr Color magenta() { return {1, 0, 1, 1}; }
  static constexpr Color gray() { return {0.5f, 0.5f, 0.5f, 1}; }
};

// 8-bit colour, as stored in pictures.
struct Color32 {
  std::uint8_t r = 0, g = 0, b = 0, a = 255;
  constexpr bool operator==(const Color32&) const = default;
  static Color32 from(Color c);
  // Converting the result back with from() restores the same bytes.
  Color toColor() const { return Color::bytes(r, g, b, a); }
};

// Axis-aligned rectangle: x, y is the minimum corner.
struct Rect {
  // Sizes are expected to be non-negative; with a negative width or height, contains() is false
  // for every point.
  float x = 0, y = 0, width = 0, height = 0;
  constexpr Rect() = default;
  constexpr Rect(float x_, float y_, float w_, float h_) : x(x_), y(y_), width(w_), height(h_) {}
  constexpr bool operator==(const Rect&) const = default;
  constexpr float xMin() const { return x; }
  constexpr float yMin() const { return y; }
  constexpr float xMax() const { return x + width; }
  constexpr float yMax() const { return y + height; }
  constexpr Vec2 center() const { return {x + width / 2, y + height / 2}; }
  constexpr Vec2 position() const { return {x, y}; }
  constexpr Vec2 size() const { return {width, height}; }
  // Minimum edges inclusive, maximum edges exclusive.
  constexpr bool contains(Vec2 p) const { return p.x >= x && p.x < x + width && p.y >= y && p.y < y + height; }
  constexpr bool overlaps(const Rect& o) const {
    // Strict comparisons, so rectangles that only share an edge do not overlap: one spanning x
    // 0..2 and one spanning 2..4 give false.
    return o.xMax() > x && o.x < xMax() && o.yMax() > y && o.y < yMax();
  }
  // The corners are not sorted, so x0 greater than x1 produces a negative width.
  static constexpr Rect minMax(float x0, float y0, float x1, float y1) { return {x0, y0, x1 - x0, y1 - y0}; }
};

// Column-major 4x4 matrix (m[col][row]), as OpenGL takes it.
struct Mat4 {
  // Each inner brace is a column, and m[3][0] to m[3][2] hold the translation. The builder
  // functions start from this identity and overwrite only the entries they need.
  float m[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
  static Mat4 identity() { return {}; }
  static Mat4 translation(Vec3 t);
  static Mat4 rotation(Quat q);
  static Mat4 scaling(Vec3 s);
  static Mat4 trs(Vec3 t, Quat r, Vec3 s);
  // OpenGL clip space from a camera looking down +z (y up); depth maps near -> -1, far -> 1.
  static Mat4 perspective(float fovYDegrees, float aspect, float zNear, float zFar);
  static Mat4 orthographic(float left, float right, float bottom, float top, float zNear, float zFar);
  // The right operand acts first, so a full chain is written projection * view * model.
  Mat4 operator*(const Mat4& o) const;
  Vec4 operator*(Vec4 v) const;
  Vec3 transformPoint(Vec3 p) const;  // with the perspective divide
  // Ignores the translation, as suits directions and offsets; scale still changes the length.
  Vec3 transformVector(Vec3 v) const;
  // Returns the identity for a matrix that cannot be inverted, so a caller that must notice this
  // has to test for it separately.
  Mat4 inverse() const;
  // For a pure rotation this equals the inverse and costs far less.
  Mat4 transposed() const;
  // Sixteen floats, column after column. The pointer refers into this object, so it must not
  // outlive the matrix or be kept from a temporary.
  const float* data() const { return &m[0][0]; }
};

std::string toString(Vec2 v);
std::string toString(Vec3 v);
std::string toString(Quat q);
std::string toString(Color c);
std::string toString(const Rect& r);

}  // namespace sf
