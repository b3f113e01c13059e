#pragma once
// A simulated body for thrown and dropped objects. It takes the first enabled non-trigger
// collider on its own object as its shape (without one it still falls but touches nothing)
// and drives its object's transform after each fixed step. Setting the transform by code
// teleports the body. Other colliders on the object (triggers) follow the transform.
//
// Kinematic bodies are moved by their transform only and push simulated bodies away.
// Fast bodies are swept each step, so they do not pass through thin walls.

#include "platform/core/component.h"
#include "platform/physics/physics_types.h"

namespace sf {

class PhysicsWorld;
namespace physics_detail {
struct BodySlot;
struct WorldImpl;
}

class Rigidbody : public Component {
 public:
  ~Rigidbody() override;

  float mass() const { return mass_; }
  void setMass(float m);
  // Linear and angular slow-down per second (0 none).
  float drag() const { return drag_; }
  void setDrag(float d);
  float angularDrag() const { return angularDrag_; }
  void setAngularDrag(float d);
  bool useGravity() const { return useGravity_; }
  void setUseGravity(bool on);
  bool isKinematic() const { return isKinematic_; }
  void setKinematic(bool on);
  // Keeps the rotation the object has; contacts never turn it.
  bool freezeRotation() const { return freezeRotation_; }
  void setFreezeRotation(bool on);

  // World units per second.
  Vec3 velocity() const;
  void setVelocity(Vec3 v);
  // Radians per second about each world axis.
  Vec3 angularVelocity() const;
  void setAngularVelocity(Vec3 w);

  void addForce(Vec3 force, ForceMode mode = ForceMode::Force);
  // `force` in the object's local axes (z forward, y up).
  void addRelativeForce(Vec3 force, ForceMode mode = ForceMode::Force);
  void addTorque(Vec3 torque, ForceMode mode = ForceMode::Force);

  Vec3 position() const;
  Quat rotation() const;
  bool isSleeping() const;
  void wakeUp();
  void sleep();

  bool inWorld() const { return slot_ != nullptr; }

 protected:
  void onEnable() override;
  void onDisable() override;
  void onDestroy() override;

 private:
  friend class PhysicsWorld;
  friend struct physics_detail::WorldImpl;
  void applyVelocityChange(Vec3 dv);
  void changed();

  PhysicsWorld* world_ = nullptr;
  physics_detail::BodySlot* slot_ = nullptr;
  float mass_ = 1.0f;
  float drag_ = 0.0f;
  float angularDrag_ = 0.05f;
  bool useGravity_ = true;
  bool isKinematic_ = false;
  bool freezeRotation_ = false;
  // Kept while the body is not in a world, applied when it enters one.
  Vec3 velocity_;
  Vec3 angularVelocity_;
};

}  // namespace sf
