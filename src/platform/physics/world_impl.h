#pragma once
// Internals of the physics world: the Bullet objects behind colliders and bodies, and the
// bookkeeping of contacts. Only the physics module's own sources include this.

#include <btBulletCollisionCommon.h>
#include <btBulletDynamicsCommon.h>

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "platform/core/pose_source.h"
#include "platform/physics/character_controller.h"
#include "platform/physics/collider.h"
#include "platform/physics/narrowphase.h"
#include "platform/physics/physics_world.h"
#include "platform/physics/rigidbody.h"

namespace sf::physics_detail {

struct BodySlot;
struct WorldImpl;

inline btVector3 bt(Vec3 v) { return {v.x, v.y, v.z}; }
inline btQuaternion bt(Quat q) { return {q.x, q.y, q.z, q.w}; }
inline Vec3 sfv(const btVector3& v) { return {v.x(), v.y(), v.z()}; }
inline Quat sfq(const btQuaternion& q) { return {q.x(), q.y(), q.z(), q.w()}; }

struct ColliderSlot {
  Collider* collider = nullptr;
  Ref<Collider> ref;
  std::uint64_t id = 0;  // order of entry into the world
  bool isCharacter = false;
  WorldShape shape;
  // The transform pose the shape was last built from.
  Vec3 pos;
  Quat rot;
  Vec3 scale;
  std::uint64_t poseVersion = 0;  // the transform's world version at the last sync
  // A movable trigger: Bullet's copy of its pose is brought up to date only when a contact
  // test needs it (btStale until then); ray and sphere queries test `shape` directly.
  bool lazyBullet = false;
  bool btStale = false;
  // A movable trigger in a pose group (index into WorldImpl::poseGroups, -1 none) that the
  // current query or step left unsynced: its shape and Bullet copy may be old, so it is no
  // candidate and forms no pair until a pass that may reach it syncs it.
  int poseGroup = -1;
  bool poseStale = false;
  ColliderGeometry geometry;
  // Bullet side: the shape, and the collider's own object unless a body uses the shape.
  std::unique_ptr<btCollisionShape> btShape;
  std::array<float, 4> btShapeDims{};  // what btShape was built with
  std::unique_ptr<btCollisionObject> btObject;
  BodySlot* body = nullptr;

  btCollisionObject* object() const;
  bool isTrigger() const { return collider->isTrigger(); }
  GameObject& gameObject() const { return collider->gameObject(); }
};

struct BodySlot {
  Rigidbody* rb = nullptr;
  Ref<Rigidbody> ref;
  std::uint64_t id = 0;
  std::unique_ptr<btRigidBody> btBody;
  std::unique_ptr<btEmptyShape> emptyShape;
  ColliderSlot* shapeSlot = nullptr;
  bool inBulletWorld = false;
  // The transform pose as last written by (or pushed into) the body.
  Vec3 pos;
  Quat rot;
};

// Bullet's dispatcher, with the layer matrix and the world's own pair rules.
class Dispatcher : public btCollisionDispatcher {
 public:
  Dispatcher(btCollisionConfiguration* config, WorldImpl& world) : btCollisionDispatcher(config), world_(world) {}
  bool needsCollision(const btCollisionObject* a, const btCollisionObject* b) override;
  bool needsResponse(const btCollisionObject* a, const btCollisionObject* b) override;

 private:
  WorldImpl& world_;
};

class PairFilter : public btOverlapFilterCallback {
 public:
  bool needBroadphaseCollision(btBroadphaseProxy* p0, btBroadphaseProxy* p1) const override;
};

struct PairKey {
  std::uint64_t a = 0, b = 0;  // a < b
  auto operator<=>(const PairKey&) const = default;
};

struct TriggerPair {
  Ref<Collider> a, b;  // a has the lower id
};

struct CastFilter {
  LayerMask mask = layers::kAll;
  bool hitTriggers = true;
};

struct SlotHit {
  ColliderSlot* slot = nullptr;
  ShapeHit hit;
};

// The movable triggers below one rig root that carries a pose bound (platform/core/pose_source.h):
// in every pose they lie within the bound sphere, so a pass whose probe misses the sphere
// leaves them (and the rig's pending pose) alone.
struct PoseGroup {
  PoseSource* source = nullptr;
  Transform* root = nullptr;
  std::vector<ColliderSlot*> slots;
  std::optional<std::uint64_t> syncedAt;  // transform changes at its last sync
  bool stale = false;                     // its slots are marked poseStale
};

// What a pass tests, coarsely: a swept segment (rays and sphere casts) or a box.
struct PassProbe {
  bool segment = false;
  Vec3 from, dir;
  float length = 0, expand = 0;
  Aabb box;
};

struct WorldImpl {
  explicit WorldImpl(PhysicsWorld& owner);
  ~WorldImpl();

  PhysicsWorld& owner;
  std::unique_ptr<btDefaultCollisionConfiguration> config;
  std::unique_ptr<Dispatcher> dispatcher;
  std::unique_ptr<btDbvtBroadphase> broadphase;
  std::unique_ptr<btSequentialImpulseConstraintSolver> solver;
  std::unique_ptr<btDiscreteDynamicsWorld> world;
  PairFilter pairFilter;

  std::array<LayerMask, layers::kCount> ignore{};  // bit j of entry i: layers i and j ignore each other
  std::vector<std::unique_ptr<ColliderSlot>> colliders;  // entry order
  // The colliders that may move (not static, in entry order), solids and triggers apart: a
  // query that ignores triggers, and a step with no actor that could meet them, leave the
  // triggers (every remote soldier's hit boxes) where they were until something asks.
  std::vector<ColliderSlot*> movableSolids, movableTriggers;
  std::vector<std::unique_ptr<BodySlot>> bodies;
  std::uint64_t nextId = 1;
  // The trigger pairs overlapping after the last step, sorted by key.
  std::vector<std::pair<PairKey, TriggerPair>> triggerPairs;
  std::map<PairKey, std::pair<Ref<Collider>, Ref<Collider>>> contactPairs;
  bool unloading = false;

  // Registration (called by the components).
  void addCollider(Collider& c);
  // notify: the other sides of its trigger pairs get their exits.
  void removeCollider(Collider& c, bool notify);
  void addBody(Rigidbody& rb);
  void removeBody(Rigidbody& rb);
  // Re-chooses the shape of the body on this object and rebuilds it (flags, mass, shape).
  void rebindBody(GameObject& object);
  void rebuildBody(BodySlot& b);
  void colliderFlagsChanged(Collider& c);

  // Transform sync.
  // fromBody: the transform was just written by the slot's body (no teleport back).
  void syncSlot(ColliderSlot& s, bool force, bool fromBody = false);
  // Brings the movable solids, and every movable trigger too when `triggers`, up to date.
  void syncMovable(bool triggers);
  // Transform changes of the device at the last sync of the solids and the loose triggers.
  std::optional<std::uint64_t> solidsSyncedAt, triggersSyncedAt;
  void syncAll();
  // Pose groups, rebuilt when the device's hierarchy changed or triggers came or went.
  std::vector<PoseGroup> poseGroups;
  std::vector<ColliderSlot*> looseTriggers;  // movable triggers in no group
  std::optional<std::uint64_t> groupedAt;
  bool regroupNeeded = true;
  std::vector<const PoseSource*> unboundedSources;  // their colliders once left the bound
  void regroup();
  // Syncs the loose triggers and every group `probe` may reach, and marks the others stale.
  void syncTriggersFor(const PassProbe& probe);
  void syncGroup(PoseGroup& g, std::uint64_t changes);
  void setGroupStale(PoseGroup& g, bool stale);
  bool groupMeets(const PoseGroup& g, const PassProbe& probe) const;
  // Static and solid colliders, and the triggers some trigger actor could meet.
  void syncForStep(const std::vector<ColliderSlot*>& actors);
  void addMovable(ColliderSlot& s);
  void removeMovable(ColliderSlot& s);
  void buildBulletShape(ColliderSlot& s);
  void placeOwnObject(ColliderSlot& s);
  void flushBullet(ColliderSlot& s) {
    if (s.btStale) placeOwnObject(s);
  }
  void addOwnObject(ColliderSlot& s);
  void removeOwnObject(ColliderSlot& s);
  void pushBodies();
  void pullBodies();

  // Rules.
  bool layersCollide(int a, int b) const { return (ignore[static_cast<size_t>(a)] & layers::bit(b)) == 0; }
  bool pairAllowed(const ColliderSlot& a, const ColliderSlot& b) const;
  bool passes(const ColliderSlot& s, const CastFilter& f) const;
  CastFilter filter(LayerMask mask, QueryTriggers t) const;

  // Queries.
  // Candidates from Bullet's tree, and the movable triggers (by their own bounds) with `triggers`.
  void rayCandidates(Vec3 from, Vec3 dir, float length, float expand, bool triggers, std::vector<ColliderSlot*>& out);
  void aabbCandidates(const Aabb& box, bool triggers, std::vector<ColliderSlot*>& out);
  std::vector<SlotHit> cast(Vec3 origin, Vec3 dir, float maxDistance, float radius, const CastFilter& f, bool all);
  std::vector<Collider*> overlapConvex(btCollisionObject& probe, const CastFilter& f);

  // Character mover.
  std::uint8_t moveCharacter(CharacterController& cc, Vec3 motion);

  // Fixed step.
  void step(float dt);
  void collisionEvents();
  void triggerEvents(const std::vector<ColliderSlot*>& actors);
  bool isTriggerActor(const ColliderSlot& s) const;
  std::vector<ColliderSlot*> triggerActors() const;
  void endPairsOf(ColliderSlot& s, bool notify);
  bool hasTriggerPair(const PairKey& k) const;
  void teleportBody(BodySlot& b);
  Vec3 velocityOf(const ColliderSlot& s) const;

  ColliderSlot* slotOf(const btCollisionObject* o) const {
    return o ? static_cast<ColliderSlot*>(o->getUserPointer()) : nullptr;
  }
  BodySlot* bodyOf(const GameObject& object) const;
};

// Contacts of one probe object against the world, through a slot predicate.
struct ContactCollector : btCollisionWorld::ContactResultCallback {
  const WorldImpl& world;
  const btCollisionObject* self;
  std::function<bool(const ColliderSlot&)> accept;
  std::vector<ColliderSlot*> found;
  float deepest = 0;  // most negative separation seen
  Vec3 push;          // moves the probe out of that deepest contact

  ContactCollector(const WorldImpl& w, const btCollisionObject* probe, std::function<bool(const ColliderSlot&)> a)
      : world(w), self(probe), accept(std::move(a)) {}

  bool needsCollision(btBroadphaseProxy* proxy) const override {
    const auto* o = static_cast<const btCollisionObject*>(proxy->m_clientObject);
    if (o == self) return false;
    const ColliderSlot* s = world.slotOf(o);
    return s && accept(*s);
  }

  btScalar addSingleResult(btManifoldPoint& cp, const btCollisionObjectWrapper* w0, int, int,
                           const btCollisionObjectWrapper* w1, int, int) override {
    const float dist = cp.getDistance();
    if (dist > 0.0f) return 0;
    const bool selfIs0 = w0->getCollisionObject() == self;
    const btCollisionObject* other = selfIs0 ? w1->getCollisionObject() : w0->getCollisionObject();
    if (ColliderSlot* s = world.slotOf(other)) found.push_back(s);
    // The normal on B points from B towards A.
    const Vec3 n = sfv(cp.m_normalWorldOnB) * (selfIs0 ? 1.0f : -1.0f);
    if (dist < deepest) {
      deepest = dist;
      push = n * -dist;
    }
    return 0;
  }
};

// True when one object is the other or one of its ancestors.
bool related(const GameObject& a, const GameObject& b);
// Calls the trigger hook on every behaviour of `receiver`'s object, disabled ones included.
void deliverTrigger(Collider& receiver, Collider& other, bool enter);
bool deliverable(const GameObject& object);

}  // namespace sf::physics_detail
