#pragma once
// Value types shared by the physics module: layer masks, query options, hits, contacts
// and surface materials. Units are world units and seconds; angles are degrees.

#include <cstdint>
#include <limits>
#include <vector>

#include "platform/core/object.h"
#include "platform/math/math.h"

namespace sf {

class Collider;
class Rigidbody;
class CharacterController;
class GameObject;
class Transform;

// Bit i stands for layer i (0..31).
using LayerMask = std::uint32_t;

namespace layers {
inline constexpr int kCount = 32;
inline constexpr int kDefault = 0;
// Objects on this layer are left out of the default ray, line and sphere casts
// (players put their movement capsule here, maps their trigger volumes).
inline constexpr int kIgnoreRaycast = 2;
inline constexpr LayerMask kAll = 0xFFFFFFFFu;
inline constexpr LayerMask kDefaultRaycast = ~(LayerMask{1} << kIgnoreRaycast);
constexpr LayerMask bit(int layer) { return layer >= 0 && layer < kCount ? LayerMask{1} << layer : 0u; }
constexpr LayerMask allBut(int layer) { return ~bit(layer); }
}  // namespace layers

// Whether a query reports trigger volumes. UseGlobal takes the world's setting
// (PhysicsWorld::queriesHitTriggers, true by default).
enum class QueryTriggers : std::uint8_t { UseGlobal, Ignore, Collide };

inline constexpr float kInfiniteDistance = std::numeric_limits<float>::infinity();

// Surface response of a collider. For a contact between two colliders the bounciness and
// the friction of both are multiplied; map geometry uses 1 for both (see docs/maps.md),
// so a thrown object's own material decides how it bounces and slides on the map.
struct PhysicsMaterial {
  float friction = 0.6f;    // 0 ice .. 1 rubber
  float bounciness = 0.0f;  // 0 no bounce .. 1 keeps all speed
  constexpr bool operator==(const PhysicsMaterial&) const = default;
};

// Axis-aligned box in world space.
struct Aabb {
  Vec3 min, max;
  Vec3 center() const { return (min + max) * 0.5f; }
  Vec3 extents() const { return (max - min) * 0.5f; }
  Vec3 size() const { return max - min; }
  bool contains(Vec3 p) const {
    return p.x >= min.x && p.x <= max.x && p.y >= min.y && p.y <= max.y && p.z >= min.z && p.z <= max.z;
  }
  bool intersects(const Aabb& o) const {
    return min.x <= o.max.x && max.x >= o.min.x && min.y <= o.max.y && max.y >= o.min.y && min.z <= o.max.z &&
           max.z >= o.min.z;
  }
};

// One hit of a ray, line or sphere cast.
struct RaycastHit {
  Vec3 point;           // on the surface (for a sphere cast: the contact point)
  Vec3 normal;          // unit surface normal facing the caster
  float distance = 0;   // along the cast direction from its origin
  Ref<Collider> collider;
  // Null when the collider is gone.
  GameObject* gameObject() const;
  Transform* transform() const;
  Rigidbody* rigidbody() const;
};

struct ContactPoint {
  Vec3 point;
  Vec3 normal;  // pointing from the other collider towards the receiver
  float separation = 0;  // negative while penetrating
};

// Passed to Behaviour::onCollisionEnter of each object of a new contact. Describes the
// other side; pointers are valid during the callback.
struct Collision {
  Collider* collider = nullptr;
  Rigidbody* rigidbody = nullptr;  // the other side's body, if any
  GameObject* gameObject = nullptr;
  Transform* transform = nullptr;
  Vec3 relativeVelocity;  // other's velocity minus the receiver's, at the moment of impact
  std::vector<ContactPoint> contacts;
};

// Passed to Behaviour::onControllerColliderHit of the mover's object, once per collider the
// mover touched during a move.
struct ControllerColliderHit {
  CharacterController* controller = nullptr;
  Collider* collider = nullptr;
  GameObject* gameObject = nullptr;  // the object hit
  Transform* transform = nullptr;
  Rigidbody* rigidbody = nullptr;
  Vec3 point;
  Vec3 normal;
  Vec3 moveDirection;  // unit direction of the whole move
  float moveLength = 0;
};

// Where a character mover touched something during its last move.
enum CollisionFlags : std::uint8_t {
  kCollidedNone = 0,
  kCollidedSides = 1,
  kCollidedAbove = 2,
  kCollidedBelow = 4,
};

enum class ForceMode : std::uint8_t {
  Force,           // mass * distance / s^2, applied over the next fixed step
  Acceleration,    // distance / s^2, ignores mass
  Impulse,         // mass * distance / s, at once
  VelocityChange,  // distance / s, at once, ignores mass
};

}  // namespace sf
