// The overlap test that decides trigger pairs and the mover's push-out, against a brute-force
// reference distance and against answers Bullet's contact test gives for the same shapes.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "fixture.h"
#include "platform/physics/narrowphase.h"

namespace sf::testing {
namespace {

using physics_detail::computeBounds;
using physics_detail::shapesOverlap;
using physics_detail::ShapeKind;
using physics_detail::WorldShape;

// Every box of these tables has half extents of 0.04 or more, which Bullet rounds by 0.01.
constexpr double kBoxRounding = 0.01;

WorldShape boxShape(Vec3 center, Vec3 half, Quat rotation = Quat::identity()) {
  WorldShape s;
  s.kind = ShapeKind::Box;
  s.center = center;
  s.halfExtents = half;
  s.rotation = rotation;
  computeBounds(s);
  return s;
}

WorldShape sphereShape(Vec3 center, float r) {
  WorldShape s;
  s.kind = ShapeKind::Sphere;
  s.center = center;
  s.radius = r;
  s.a = s.b = center;
  computeBounds(s);
  return s;
}

WorldShape capsuleShape(Vec3 a, Vec3 b, float r) {
  WorldShape s;
  s.kind = ShapeKind::Capsule;
  s.a = a;
  s.b = b;
  s.center = (a + b) * 0.5f;
  s.radius = r;
  computeBounds(s);
  return s;
}

WorldShape moved(WorldShape s, Vec3 by) {
  s.center += by;
  s.a += by;
  s.b += by;
  computeBounds(s);
  return s;
}

// ---- reference: the shape as a convex core grown by a radius, and the distance between two
// cores by nested golden-section searches (the distance from a point of one core to the other
// is convex over the core's parameters, and so is its minimum over the inner parameters).

struct P {
  double x, y, z;
};
P operator+(P a, P b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
P operator-(P a, P b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
P operator*(P a, double s) { return {a.x * s, a.y * s, a.z * s}; }
double dot(P a, P b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
P pv(Vec3 v) { return {v.x, v.y, v.z}; }

struct RefCore {
  int dims = 0;        // parameters: 0 point, 1 segment, 3 box
  P origin;            // the point for s = 0
  P axis[3];           // scaled by the half extent (box) or half the segment
  double radius = 0;
};

RefCore refCore(const WorldShape& s) {
  RefCore c;
  if (s.kind == ShapeKind::Box) {
    c.dims = 3;
    c.origin = pv(s.center);
    const Vec3 units[3] = {Vec3::right(), Vec3::up(), Vec3::forward()};
    for (int i = 0; i < 3; ++i) c.axis[i] = pv(s.rotation * units[i]) * (s.halfExtents[i] - kBoxRounding);
    c.radius = kBoxRounding;
  } else {
    c.dims = s.kind == ShapeKind::Sphere ? 0 : 1;
    const P a = pv(s.kind == ShapeKind::Sphere ? s.center : s.a);
    const P b = pv(s.kind == ShapeKind::Sphere ? s.center : s.b);
    c.origin = (a + b) * 0.5;
    c.axis[0] = (b - a) * 0.5;
    c.radius = s.radius;
  }
  return c;
}

P pointAt(const RefCore& c, const double* t) {
  P p = c.origin;
  for (int i = 0; i < c.dims; ++i) p = p + c.axis[i] * t[i];
  return p;
}

// Least of f over [-1, 1] for a convex f.
double minimise(const std::function<double(double)>& f) {
  const double g = (std::sqrt(5.0) - 1) / 2;
  double lo = -1, hi = 1;
  double x1 = hi - g * (hi - lo), x2 = lo + g * (hi - lo);
  double f1 = f(x1), f2 = f(x2);
  for (int i = 0; i < 45; ++i) {
    if (f1 < f2) {
      hi = x2;
      x2 = x1;
      f2 = f1;
      x1 = hi - g * (hi - lo);
      f1 = f(x1);
    } else {
      lo = x1;
      x1 = x2;
      f1 = f2;
      x2 = lo + g * (hi - lo);
      f2 = f(x2);
    }
  }
  return std::min({f1, f2, f(-1), f(1)});
}

double minimiseOver(int dims, const std::function<double(const double*)>& f) {
  double t[3] = {0, 0, 0};
  std::function<double(int)> level = [&](int i) -> double {
    if (i == dims) return f(t);
    return minimise([&](double v) {
      t[i] = v;
      return level(i + 1);
    });
  };
  return level(0);
}

// Exact distance from a point to a core: the box's nearest point is the point clamped in the
// box's frame, the segment's the projection clamped to its ends.
double pointToCore(P p, const RefCore& c) {
  P nearest = c.origin;
  for (int i = 0; i < c.dims; ++i) {
    const double len2 = dot(c.axis[i], c.axis[i]);
    if (len2 == 0) continue;
    nearest = nearest + c.axis[i] * std::clamp(dot(p - c.origin, c.axis[i]) / len2, -1.0, 1.0);
  }
  const P d = p - nearest;
  return std::sqrt(dot(d, d));
}

// Distance between the shapes' surfaces, negative when they overlap by more than their cores.
double referenceGap(const WorldShape& a, const WorldShape& b) {
  const RefCore ca = refCore(a), cb = refCore(b);
  // The outer search runs over the core with fewer parameters, to keep the work small.
  const RefCore& outer = ca.dims <= cb.dims ? ca : cb;
  const RefCore& inner = ca.dims <= cb.dims ? cb : ca;
  const double d = minimiseOver(outer.dims, [&](const double* t) { return pointToCore(pointAt(outer, t), inner); });
  return d - ca.radius - cb.radius;
}

// ---- cases: B is slid along `dir` until the reference gap is exactly `gap`, then tested.

struct Case {
  std::string name;
  WorldShape a, b;
  Vec3 dir;  // unit; moving B along it parts the shapes
};

Quat rot(float x, float y, float z) { return Quat::euler(x, y, z); }

std::vector<Case> cases() {
  const Vec3 up = Vec3::up();
  const Vec3 diag = Vec3{1, 1, 0}.normalized();
  const Vec3 corner = Vec3{1, 1, 1}.normalized();
  const float s = 1.0f / std::sqrt(2.0f);
  return {
      {"box face on box", boxShape({0, 0, 0}, {1, 1, 1}), boxShape({0, 0, 0}, {0.5f, 0.5f, 0.5f}), Vec3::right()},
      {"box edge on box edge", boxShape({0, 0, 0}, {1, 1, 1}), boxShape({0, 0, 0}, {0.5f, 0.5f, 0.5f}), diag},
      {"box corner on box corner", boxShape({0, 0, 0}, {1, 1, 1}), boxShape({0, 0, 0}, {0.3f, 0.4f, 0.5f}), corner},
      {"rotated box edge on box face", boxShape({0, 0, 0}, {1, 1, 1}), boxShape({0, 0, 0}, {0.5f, 0.5f, 0.5f}, rot(0, 0, 45)),
       Vec3::right()},
      {"rotated boxes, skew edges", boxShape({0, 0, 0}, {1, 0.3f, 0.6f}, rot(10, 20, 30)),
       boxShape({0, 0, 0}, {0.2f, 0.9f, 0.4f}, rot(-35, 50, 5)), Vec3{0.3f, 0.8f, -0.5f}.normalized()},
      {"thin plate on box corner", boxShape({0, 0, 0}, {0.04f, 2, 2}, rot(0, 30, 0)),
       boxShape({0, 0, 0}, {0.5f, 0.5f, 0.5f}, rot(45, 45, 0)), Vec3::right()},
      {"sphere on box face", boxShape({0, 0, 0}, {1, 1, 1}), sphereShape({0, 0, 0}, 0.5f), up},
      {"sphere on box edge", boxShape({0, 0, 0}, {1, 1, 1}), sphereShape({0, 0, 0}, 0.5f), diag},
      {"sphere on box corner", boxShape({0, 0, 0}, {1, 2, 3}, rot(20, 40, 60)), sphereShape({0, 0, 0}, 0.25f), corner},
      {"upright capsule on box side", boxShape({0, 0, 0}, {3, 2, 3}), capsuleShape({0, 0.4f, 0}, {0, 1.6f, 0}, 0.4f),
       Vec3::forward()},
      {"upright capsule on box top", boxShape({0, 0, 0}, {3, 2, 3}), capsuleShape({0, 0.4f, 0}, {0, 1.6f, 0}, 0.4f), up},
      {"upright capsule on box edge", boxShape({0, 0, 0}, {3, 2, 3}), capsuleShape({0, 0.4f, 0}, {0, 1.6f, 0}, 0.4f),
       Vec3{s, 0, s}},
      {"lying capsule on rotated box", boxShape({0, 0, 0}, {0.5f, 0.25f, 0.8f}, rot(0, 35, 15)),
       capsuleShape({-0.7f, 0, 0.2f}, {0.6f, 0.1f, -0.3f}, 0.1f), Vec3{0.2f, 1, 0.1f}.normalized()},
      {"capsule along a box face", boxShape({0, 0, 0}, {1, 1, 1}), capsuleShape({-0.5f, 0, -0.8f}, {-0.5f, 0, 0.8f}, 0.2f),
       Vec3::right()},
      {"spheres", sphereShape({0, 0, 0}, 0.5f), sphereShape({0, 0, 0}, 0.25f), corner},
      {"sphere on capsule side", capsuleShape({0, 0, 0}, {0, 2, 0}, 0.4f), sphereShape({0, 1, 0}, 0.3f), Vec3::right()},
      {"sphere on capsule end", capsuleShape({0, 0, 0}, {0, 2, 0}, 0.4f), sphereShape({0, 2, 0}, 0.3f), up},
      {"crossed capsules", capsuleShape({-1, 0, 0}, {1, 0, 0}, 0.2f), capsuleShape({0, 0, -1}, {0, 0, 1}, 0.3f), up},
      {"parallel capsules", capsuleShape({0, 0, 0}, {0, 2, 0}, 0.4f), capsuleShape({0, 0.5f, 0}, {0, 2.5f, 0}, 0.4f),
       Vec3::forward()},
      {"capsule ends", capsuleShape({0, 0, 0}, {0, 2, 0}, 0.4f), capsuleShape({0, 2, 0}, {1, 3, 0.5f}, 0.1f), diag},
  };
}

// Where along the case's direction the reference gap is `gap`.
WorldShape placed(const Case& c, double gap) {
  double lo = 0, hi = 8;
  for (int i = 0; i < 32; ++i) {
    const double mid = 0.5 * (lo + hi);
    (referenceGap(c.a, moved(c.b, c.dir * static_cast<float>(mid))) < gap ? lo : hi) = mid;
  }
  return moved(c.b, c.dir * static_cast<float>(0.5 * (lo + hi)));
}

TEST(ShapesOverlap, AgreeWithTheReferenceJustInsideAndJustApart) {
  for (const Case& c : cases()) {
    for (const double gap : {-1e-3, 1e-3}) {
      const WorldShape b = placed(c, gap);
      const double g = referenceGap(c.a, b);
      ASSERT_NEAR(g, gap, 2e-4) << c.name;  // the placement itself
      const bool expected = gap < 0;
      EXPECT_EQ(shapesOverlap(c.a, b), expected) << c.name << ", gap " << gap;
      EXPECT_EQ(shapesOverlap(b, c.a), expected) << c.name << " (swapped), gap " << gap;
    }
    // Deep inside, or one inside the other: their starting placement, if it overlaps.
    if (referenceGap(c.a, c.b) < -1e-2) {
      EXPECT_TRUE(shapesOverlap(c.a, c.b)) << c.name << ", deep";
    }
  }
}

TEST(ShapesOverlap, RandomRotationsAgreeWithTheReference) {
  std::mt19937 rng(11);
  std::uniform_real_distribution<float> angle(-180, 180), size(0.05f, 1.0f), off(-1.5f, 1.5f);
  auto random = [&](int kind) {
    const Vec3 at{off(rng), off(rng), off(rng)};
    if (kind == 0) return boxShape(at, {size(rng), size(rng), size(rng)}, rot(angle(rng), angle(rng), angle(rng)));
    if (kind == 1) return sphereShape(at, size(rng));
    const Vec3 axis = rot(angle(rng), angle(rng), 0) * Vec3::up() * size(rng);
    return capsuleShape(at - axis, at + axis, 0.5f * size(rng));
  };
  int tested = 0;
  while (tested < 120) {
    const WorldShape a = random(static_cast<int>(rng() % 3)), b = random(static_cast<int>(rng() % 3));
    const double g = referenceGap(a, b);
    if (std::fabs(g) < 1e-3) continue;  // too close to call for the reference
    ++tested;
    EXPECT_EQ(shapesOverlap(a, b), g < 0) << "gap " << g;
  }
}

// What Bullet's contact test answers for these shapes (its boxes rounded by their margin):
// overlapping a box's sharp edge is not enough, touching its rounded edge is.
TEST(ShapesOverlap, BoxEdgesAreRoundedAsBulletRoundsThem) {
  const WorldShape unit = boxShape({0, 0, 0}, {1, 1, 1});
  const float s = 1.0f / std::sqrt(2.0f);
  struct Row {
    const char* name;
    WorldShape other;
    bool overlaps;
  };
  const std::vector<Row> rows = {
      // Centre 3 mm inside the sharp edge's reach: the rounded edge is 4.1 mm further in.
      {"sphere 3 mm into the sharp edge", sphereShape({1 + 0.497f * s, 1 + 0.497f * s, 0}, 0.5f), false},
      {"sphere 5 mm into the sharp edge", sphereShape({1 + 0.495f * s, 1 + 0.495f * s, 0}, 0.5f), true},
      {"sphere 1 mm into the face", sphereShape({1.499f, 0.3f, 0}, 0.5f), true},
      {"sphere 1 mm off the face", sphereShape({1.501f, 0.3f, 0}, 0.5f), false},
      {"capsule 3 mm into the sharp edge", capsuleShape({1 + 0.497f * s, -0.5f, 1 + 0.497f * s},
                                                   {1 + 0.497f * s, 0.5f, 1 + 0.497f * s}, 0.5f),
       false},
      {"box corner 3 mm into the sharp edge", boxShape({1.5f - 0.003f * s, 1.5f - 0.003f * s, 0}, {0.5f, 0.5f, 0.5f}),
       false},
      {"box 1 mm into the face", boxShape({1.499f, 0.3f, 0}, {0.5f, 0.5f, 0.5f}), true},
  };
  for (const Row& r : rows) {
    EXPECT_EQ(shapesOverlap(unit, r.other), r.overlaps) << r.name;
    EXPECT_EQ(shapesOverlap(r.other, unit), r.overlaps) << r.name << " (swapped)";
  }
}

// The world's trigger pairs for each kind of shape, entered and left at the steps the
// reference says the shapes begin and stop overlapping a turned volume.
class TriggerShapes : public PhysicsFixture {};

TEST_F(TriggerShapes, EachKindEntersAndLeavesWhereItsShapeMeetsTheVolume) {
  GameObject& zone = trigger("Zone", {0, 0, 0}, {2, 2, 2});
  zone.transform().setEulerAngles({0, 45, 0});  // a diamond in x and z, corners 1.41 out
  auto& zoneRec = zone.addComponent<Recorder>();
  const WorldShape zoneShape = boxShape({0, 0, 0}, {1, 1, 1}, rot(0, 45, 0));
  struct Moving {
    std::string name;
    GameObject* object;
    std::function<WorldShape(Vec3)> shapeAt;
  };
  std::vector<Moving> movers;
  auto kinematic = [&](const std::string& name, float z, std::function<WorldShape(Vec3)> shapeAt) -> GameObject& {
    GameObject& o = device.createObject(name);
    o.transform().setPosition({-3, 0, z});
    o.addComponent<Rigidbody>().setKinematic(true);
    movers.push_back({name, &o, std::move(shapeAt)});
    return o;
  };
  kinematic("Ball", -0.5f, [](Vec3 c) { return sphereShape(c, 0.25f); }).addComponent<SphereCollider>(0.25f);
  // Lying along x, meeting the diamond's rounded corner.
  kinematic("Pill", 0.0f, [](Vec3 c) { return capsuleShape(c - Vec3{0.3f, 0, 0}, c + Vec3{0.3f, 0, 0}, 0.2f); })
      .addComponent<CapsuleCollider>(0.2f, 1.0f, 0);
  kinematic("Crate", 0.6f, [](Vec3 c) { return boxShape(c, {0.25f, 0.25f, 0.25f}); })
      .addComponent<BoxCollider>(Vec3{0.5f, 0.5f, 0.5f});
  world.setGravity({0, 0, 0});
  step();
  // 1 cm a step from x = -3 to 3.
  auto centreAt = [](int i, float z) { return Vec3{-3 + 0.01f * static_cast<float>(i), 0, z}; };
  std::vector<int> entered(movers.size(), -1), left(movers.size(), -1);
  for (int i = 1; i <= 600; ++i) {
    for (auto& m : movers) m.object->transform().setPosition(centreAt(i, m.object->transform().position().z));
    step();
    for (size_t k = 0; k < movers.size(); ++k) {
      if (entered[k] < 0 && zoneRec.count("enter " + movers[k].name) == 1) entered[k] = i;
      if (left[k] < 0 && zoneRec.count("exit " + movers[k].name) == 1) left[k] = i;
    }
  }
  for (size_t k = 0; k < movers.size(); ++k) {
    const Moving& m = movers[k];
    const float z = m.object->transform().position().z;
    auto overlaps = [&](int i) { return referenceGap(zoneShape, m.shapeAt(centreAt(i, z))) <= 0; };
    // The overlapping steps are one run around the middle: find its ends by halving.
    auto firstWhere = [&](int lo, int hi, bool value) {  // overlaps(lo) != value, overlaps(hi) == value
      while (hi - lo > 1) {
        const int mid = (lo + hi) / 2;
        (overlaps(mid) == value ? hi : lo) = mid;
      }
      return hi;
    };
    ASSERT_TRUE(overlaps(300)) << m.name;
    EXPECT_NEAR(entered[k], firstWhere(0, 300, true), 1) << m.name;
    EXPECT_NEAR(left[k], firstWhere(300, 600, false), 1) << m.name;
    EXPECT_EQ(zoneRec.count("enter " + m.name), 1) << m.name;
    EXPECT_EQ(zoneRec.count("exit " + m.name), 1) << m.name;
  }
}

}  // namespace
}  // namespace sf::testing
