#pragma once
// Colliders: shapes on scene objects that the physics world of their device knows while
// they are enabled on an active object. Each carries its object's name, tag and layer.
//
// Colliders follow their transforms (world position, rotation and scale):
// - movable colliders (the default) are re-read before every query, every move of a
//   character mover and every fixed step;
// - static colliders (setStatic(true); the map loader marks all map geometry so) are
//   re-read once per fixed step only. After moving one by code, call refresh() for queries
//   in the same step to see it.
// Changing a shape parameter (size, radius, ...) rebuilds the shape at once.

#include <cstdint>

#include "platform/core/component.h"
#include "platform/physics/physics_types.h"

namespace sf {

class PhysicsWorld;
namespace physics_detail {
struct ColliderSlot;
struct WorldImpl;
}

// The local description of a collider's shape, before the transform is applied.
struct ColliderGeometry {
  enum class Kind : std::uint8_t { Box, Sphere, Capsule, UprightCapsule };
  Kind kind = Kind::Box;
  Vec3 center;          // local offset of the shape's centre
  Vec3 size{1, 1, 1};   // Box: full extents
  float radius = 0.5f;  // Sphere, Capsule
  float height = 2.0f;  // Capsule: end to end, hemispheres included
  int direction = 1;    // Capsule: 0 x, 1 y, 2 z. UprightCapsule: always world y
};

class Collider : public Component {
 public:
  ~Collider() override;

  bool isTrigger() const { return isTrigger_; }
  void setTrigger(bool trigger);
  bool isStatic() const { return isStatic_; }
  void setStatic(bool isStatic);
  const PhysicsMaterial& material() const { return material_; }
  void setMaterial(PhysicsMaterial m);

  // The Rigidbody on this collider's own object, if any (bodies take the first non-trigger
  // collider of their object as their shape).
  Rigidbody* attachedRigidbody() const;
  // World bounds as of the last sync; empty (min = max = position) while not in a world.
  Aabb bounds() const;
  // Known to its device's physics world (enabled on an active object).
  bool inWorld() const { return slot_ != nullptr; }
  // Re-reads the transform and shape now.
  void refresh();

  virtual ColliderGeometry geometry() const = 0;

 protected:
  void onEnable() override;
  void onDisable() override;
  void onDestroy() override;
  // Subclasses call this after changing a shape parameter.
  void shapeChanged();
  PhysicsWorld* world() const { return world_; }

 private:
  friend class PhysicsWorld;
  friend struct physics_detail::WorldImpl;
  PhysicsWorld* world_ = nullptr;
  physics_detail::ColliderSlot* slot_ = nullptr;
  bool isTrigger_ = false;
  bool isStatic_ = false;
  PhysicsMaterial material_;
};

class BoxCollider : public Collider {
 public:
  BoxCollider() = default;
  explicit BoxCollider(Vec3 size, Vec3 center = {}) : center_(center), size_(size) {}
  Vec3 center() const { return center_; }
  void setCenter(Vec3 c);
  // Full extents in local units; negative components are taken as positive.
  Vec3 size() const { return size_; }
  void setSize(Vec3 s);
  ColliderGeometry geometry() const override;

 private:
  Vec3 center_;
  Vec3 size_{1, 1, 1};
};

class SphereCollider : public Collider {
 public:
  SphereCollider() = default;
  explicit SphereCollider(float radius, Vec3 center = {}) : center_(center), radius_(radius) {}
  Vec3 center() const { return center_; }
  void setCenter(Vec3 c);
  float radius() const { return radius_; }
  void setRadius(float r);
  ColliderGeometry geometry() const override;

 private:
  Vec3 center_;
  float radius_ = 0.5f;
};

class CapsuleCollider : public Collider {
 public:
  CapsuleCollider() = default;
  CapsuleCollider(float radius, float height, int direction = 1, Vec3 center = {})
      : center_(center), radius_(radius), height_(height), direction_(direction) {}
  Vec3 center() const { return center_; }
  void setCenter(Vec3 c);
  float radius() const { return radius_; }
  void setRadius(float r);
  // End to end, hemispheres included; never less than twice the radius.
  float height() const { return height_; }
  void setHeight(float h);
  // Local axis: 0 x, 1 y, 2 z.
  int direction() const { return direction_; }
  void setDirection(int d);
  ColliderGeometry geometry() const override;

 private:
  Vec3 center_;
  float radius_ = 0.5f;
  float height_ = 2.0f;
  int direction_ = 1;
};

}  // namespace sf
