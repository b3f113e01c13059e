#pragma once
// The physics world of one device, on Bullet: colliders, character movers and bodies of
// that device's scene objects, the queries game code asks, and the fixed-step simulation
// with its contact and trigger events.
//
// Fixed step (0.02 s, after the behaviours' fixed updates): colliders are re-read from their
// transforms, bodies are stepped and drive their transforms, then new body contacts call
// onCollisionEnter and trigger contacts call onTriggerEnter / onTriggerExit.
//
// Trigger events: a pair reports when one side is a trigger, the other side is a character
// mover or has a Rigidbody (kinematic counts), and their layers do not ignore each other.
// Both objects' behaviours are called, disabled ones included, so a copy whose movement
// behaviour is switched off still learns about the volumes it is in. Exits come before enters.
// A collider that is disabled, deactivated or destroyed while inside ends its pairs at once:
// the other side gets its exit during that call. A level load ends every pair silently.
//
// Queries see every collider as of its current transform (static ones: see collider.h).
// A cast never reports a collider that contains its origin (a second ray from just behind
// a surface passes out of that wall), and one hit per collider at most.

#include <array>
#include <memory>
#include <optional>
#include <vector>

#include "platform/core/device.h"
#include "platform/physics/physics_types.h"

namespace sf {

class Collider;
class Rigidbody;
class CharacterController;

namespace physics_detail {
struct WorldImpl;
}

class PhysicsWorld : public DeviceSystem {
 public:
  explicit PhysicsWorld(Device& device);
  ~PhysicsWorld() override;
  PhysicsWorld(const PhysicsWorld&) = delete;
  PhysicsWorld& operator=(const PhysicsWorld&) = delete;

  // The device's world, created on first use.
  static PhysicsWorld& of(Device& device);
  Device& device() const { return device_; }

  // Default (0, -9.81, 0).
  Vec3 gravity() const;
  void setGravity(Vec3 g);
  bool queriesHitTriggers() const { return queriesHitTriggers_; }
  void setQueriesHitTriggers(bool on) { queriesHitTriggers_ = on; }

  // Layer pairs that pass through each other: movers, bodies and trigger events honour it.
  // Symmetric; layers outside 0..31 are ignored.
  void ignoreLayerCollision(int layerA, int layerB, bool ignore = true);
  bool getIgnoreLayerCollision(int layerA, int layerB) const;
  // The layers a collider on `layer` collides with, as a mask for queries.
  LayerMask collisionMask(int layer) const;

  // Casts. Directions need not be unit length (a zero direction hits nothing); distances
  // are measured along the normalised direction. Non-finite input hits nothing.
  std::optional<RaycastHit> raycast(Vec3 origin, Vec3 direction, float maxDistance = kInfiniteDistance,
                                    LayerMask mask = layers::kDefaultRaycast,
                                    QueryTriggers triggers = QueryTriggers::UseGlobal);
  // Every collider along the ray, nearest first.
  std::vector<RaycastHit> raycastAll(Vec3 origin, Vec3 direction, float maxDistance = kInfiniteDistance,
                                     LayerMask mask = layers::kDefaultRaycast,
                                     QueryTriggers triggers = QueryTriggers::UseGlobal);
  // The first collider between two points.
  std::optional<RaycastHit> linecast(Vec3 start, Vec3 end, LayerMask mask = layers::kDefaultRaycast,
                                     QueryTriggers triggers = QueryTriggers::UseGlobal);
  // Sweeps a sphere; colliders the sphere overlaps at its start are not reported.
  std::optional<RaycastHit> sphereCast(Vec3 origin, float radius, Vec3 direction,
                                       float maxDistance = kInfiniteDistance,
                                       LayerMask mask = layers::kDefaultRaycast,
                                       QueryTriggers triggers = QueryTriggers::UseGlobal);
  std::vector<RaycastHit> sphereCastAll(Vec3 origin, float radius, Vec3 direction,
                                        float maxDistance = kInfiniteDistance,
                                        LayerMask mask = layers::kDefaultRaycast,
                                        QueryTriggers triggers = QueryTriggers::UseGlobal);

  // Overlaps: every collider touching or inside the shape, in a stable order (the order the
  // colliders entered the world). Pointers stay valid until the end of the frame.
  std::vector<Collider*> overlapSphere(Vec3 center, float radius, LayerMask mask = layers::kAll,
                                       QueryTriggers triggers = QueryTriggers::UseGlobal);
  bool checkSphere(Vec3 center, float radius, LayerMask mask = layers::kDefaultRaycast,
                   QueryTriggers triggers = QueryTriggers::UseGlobal);
  // Capsule between the centres of its two end spheres.
  std::vector<Collider*> overlapCapsule(Vec3 point0, Vec3 point1, float radius, LayerMask mask = layers::kAll,
                                        QueryTriggers triggers = QueryTriggers::UseGlobal);
  bool checkCapsule(Vec3 point0, Vec3 point1, float radius, LayerMask mask = layers::kDefaultRaycast,
                    QueryTriggers triggers = QueryTriggers::UseGlobal);
  std::vector<Collider*> overlapBox(Vec3 center, Vec3 halfExtents, Quat rotation = {}, LayerMask mask = layers::kAll,
                                    QueryTriggers triggers = QueryTriggers::UseGlobal);

  // Re-reads every collider (static ones included) from its transform now.
  void syncTransforms();
  std::size_t colliderCount() const;
  std::size_t bodyCount() const;
  // Trigger pairs currently touching.
  std::size_t triggerPairCount() const;

  // DeviceSystem.
  void onFixedStep(float dt) override;
  void onSceneUnloading() override;
  void onSceneLoaded(int buildIndex) override;
  int order() const override { return -100; }

  physics_detail::WorldImpl& impl() { return *impl_; }

 private:
  Device& device_;
  std::unique_ptr<physics_detail::WorldImpl> impl_;
  bool queriesHitTriggers_ = true;
};

}  // namespace sf
