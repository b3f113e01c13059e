#pragma once
// Exact ray, swept-sphere and sphere-overlap tests against the primitive collider shapes in
// world space. Internal to the physics module; Bullet culls the candidates, these decide.

#include <optional>

#include "platform/math/math.h"
#include "platform/physics/physics_types.h"

namespace sf::physics_detail {

enum class ShapeKind : std::uint8_t { Box, Sphere, Capsule };

struct WorldShape {
  ShapeKind kind = ShapeKind::Box;
  Vec3 center;
  Quat rotation;       // Box orientation; Capsule: the frame the Bullet capsule is built in
  Vec3 halfExtents;    // Box
  float radius = 0;    // Sphere, Capsule
  Vec3 a, b;           // Capsule: centres of the end spheres
  int capsuleAxis = 1; // Capsule: the local axis of `rotation` along a..b
  Aabb aabb;
};

// Fills the bounds from the other fields.
void computeBounds(WorldShape& s);

struct ShapeHit {
  float t = 0;   // distance along the unit direction
  Vec3 normal;   // unit, facing the caster
  Vec3 point;    // on the surface
};

// Entry of a ray of unit direction `dir` within [0, maxT]. No hit when the origin is
// strictly inside the shape, or when the ray only leaves it.
std::optional<ShapeHit> rayShape(const WorldShape& s, Vec3 origin, Vec3 dir, float maxT);
// First contact of a sphere of radius r moving along unit `dir` within [0, maxT]. No hit when
// the sphere overlaps the shape at its start.
std::optional<ShapeHit> sphereCastShape(const WorldShape& s, Vec3 origin, float r, Vec3 dir, float maxT);
bool sphereOverlapsShape(const WorldShape& s, Vec3 center, float r);
// Distance from a point to the shape's surface, 0 inside.
float distanceToShape(const WorldShape& s, Vec3 p);

// Closest point to p on the segment a..b.
Vec3 closestOnSegment(Vec3 a, Vec3 b, Vec3 p);

}  // namespace sf::physics_detail
