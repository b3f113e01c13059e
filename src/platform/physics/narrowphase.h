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

// The margin Bullet keeps inside a box of these half extents: its faces stay where they are and
// its edges and corners are rounded by this radius.
float boxMargin(Vec3 halfExtents);

// Whether two shapes overlap, touching included, as Bullet's contact tests judge them: spheres
// and capsules exactly, a box as its Bullet shape (the box shrunk by boxMargin and grown back
// by a ball of that radius, so with rounded edges and corners).
bool shapesOverlap(const WorldShape& a, const WorldShape& b);

// Squared distances, 0 when they meet.
float segmentSegmentDistanceSq(Vec3 p0, Vec3 p1, Vec3 q0, Vec3 q1);
// From the segment p0..p1 to the box [-h, h] (in the box's own frame).
float segmentBoxDistanceSq(Vec3 p0, Vec3 p1, Vec3 h);

}  // namespace sf::physics_detail
