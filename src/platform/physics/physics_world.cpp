/*
 * Mirrors colliders and rigid bodies into a Bullet world, answers casts and overlaps against them,
 * and raises collision and trigger callbacks on fixed steps. Slots join the two sides: a component
 * points to its slot, which holds the world-space shape and the Bullet object. A query first
 * re-reads the movable poses it needs, then gathers candidates by bounds, then decides by exact
 * tests or Bullet's contact test. A step simulates, copies body poses back to the transforms,
 * raises collisions, and only then poses triggers and compares overlapping pairs with the previous
 * step. Callbacks can remove colliders, so pair lists are stored before delivery and references
 * are checked again around it.
 */
#include "platform/physics/physics_world.h"

#include <algorithm>
#include <cmath>
#include <functional>

#include "platform/physics/world_impl.h"

namespace sf {

using namespace physics_detail;

// ---------------------------------------------------------------- hits

GameObject* RaycastHit::gameObject() const {
  Collider* c = collider.get();
  return c ? &c->gameObject() : nullptr;
}

Transform* RaycastHit::transform() const {
  Collider* c = collider.get();
  return c ? &c->transform() : nullptr;
}

Rigidbody* RaycastHit::rigidbody() const {
  Collider* c = collider.get();
  return c ? c->attachedRigidbody() : nullptr;
}

namespace physics_detail {

namespace {

bool finite(Vec3 v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// An infinite cast is cut to this length, because origin + dir * infinity would give infinite or
// NaN end points.
constexpr float kMaxCastDistance = 1e6f;

// Collects the slots of broadphase proxies.
// Movable triggers are left out: Bullet's tree may hold an old pose of theirs.
struct AabbCollector : btBroadphaseAabbCallback {
  const WorldImpl& world;
  std::vector<ColliderSlot*>& out;
  AabbCollector(const WorldImpl& w, std::vector<ColliderSlot*>& o) : world(w), out(o) {}
  bool process(const btBroadphaseProxy* proxy) override {
    auto* s = world.slotOf(static_cast<const btCollisionObject*>(proxy->m_clientObject));
    if (s && !s->lazyBullet) out.push_back(s);
    return true;
  }
};

// Drops movable triggers just as AabbCollector does; rayCandidates adds them from their own
// bounds.
struct RayCollector : btBroadphaseRayCallback {
  const WorldImpl& world;
  std::vector<ColliderSlot*>& out;
  RayCollector(const WorldImpl& w, std::vector<ColliderSlot*>& o) : world(w), out(o) {}
  bool process(const btBroadphaseProxy* proxy) override {
    auto* s = world.slotOf(static_cast<const btCollisionObject*>(proxy->m_clientObject));
    if (s && !s->lazyBullet) out.push_back(s);
    return true;
  }
};

// Whether the segment from `from` along unit `dir` for `length` meets `box` grown by `expand`.
bool segmentMeetsBox(Vec3 from, Vec3 dir, float length, float expand, const Aabb& box) {
  // The stretch of the segment still inside every slab seen so far. It is dropped only once empty,
  // so a mere touch counts.
  float t0 = 0.0f, t1 = length;
  for (int i = 0; i < 3; ++i) {
    const float lo = box.min[i] - expand, hi = box.max[i] + expand;
    if (std::fabs(dir[i]) < 1e-12f) {
      if (from[i] < lo || from[i] > hi) return false;
      continue;
    }
    const float inv = 1.0f / dir[i];
    float a = (lo - from[i]) * inv, b = (hi - from[i]) * inv;
    if (a > b) std::swap(a, b);
    t0 = std::max(t0, a);
    t1 = std::min(t1, b);
    if (t0 > t1) return false;
  }
  return true;
}


// Sorting by id instead of by address gives candidates an order that does not depend on the tree
// or on memory layout.
void sortUnique(std::vector<ColliderSlot*>& v) {
  std::sort(v.begin(), v.end(), [](const ColliderSlot* a, const ColliderSlot* b) { return a->id < b->id; });
  v.erase(std::unique(v.begin(), v.end()), v.end());
}

}  // namespace

// A collider that shapes a rigid body has no Bullet object of its own; the body's stands for it.
// The result can be null.
btCollisionObject* ColliderSlot::object() const { return body ? body->btBody.get() : btObject.get(); }

// True when the objects are the same or one is an ancestor of the other, which keeps a mover from
// touching its own hit boxes. Two siblings under one parent are not related.
bool related(const GameObject& a, const GameObject& b) {
  for (const Transform* t = &a.transform(); t; t = t->parent())
    if (&t->gameObject() == &b) return true;
  for (const Transform* t = &b.transform(); t; t = t->parent())
    if (&t->gameObject() == &a) return true;
  return false;
}

// An ancestor waiting to be destroyed silences everything below it, even while the object itself
// still looks active.
bool deliverable(const GameObject& object) {
  if (!object.isAlive() || !object.activeInHierarchy()) return false;
  for (const Transform* t = &object.transform(); t; t = t->parent())
    if (t->gameObject().pendingDestroy()) return false;
  return true;
}

// Tells one side only; for a pair the callers call it once for each receiver.
void deliverTrigger(Collider& receiver, Collider& other, bool enter) {
  GameObject& object = receiver.gameObject();
  // A device being torn down sends no contacts.
  if (object.device().shuttingDown() || !deliverable(object)) return;
  // The targets are taken as references before the first call, because a callback may remove
  // behaviours or destroy either object. Each one is checked again just before its turn.
  std::vector<Ref<Behaviour>> targets;
  for (Behaviour* b : object.getComponents<Behaviour>()) targets.emplace_back(b);
  const Ref<Collider> otherRef(&other);
  for (auto& t : targets) {
    Behaviour* b = t.get();
    if (!b || !otherRef.alive() || !deliverable(object)) continue;
    if (enter)
      b->onTriggerEnter(other);
    else
      b->onTriggerExit(other);
  }
}

// ---------------------------------------------------------------- Bullet hooks

bool Dispatcher::needsCollision(const btCollisionObject* a, const btCollisionObject* b) {
  if (!btCollisionDispatcher::needsCollision(a, b)) return false;
  const ColliderSlot* sa = world_.slotOf(a);
  const ColliderSlot* sb = world_.slotOf(b);
  return sa && sb && world_.pairAllowed(*sa, *sb);
}

// A trigger on either side cancels the push.
bool Dispatcher::needsResponse(const btCollisionObject* a, const btCollisionObject* b) {
  if (!btCollisionDispatcher::needsResponse(a, b)) return false;
  const ColliderSlot* sa = world_.slotOf(a);
  const ColliderSlot* sb = world_.slotOf(b);
  return sa && sb && !sa->isTrigger() && !sb->isTrigger() && world_.pairAllowed(*sa, *sb);
}

bool PairFilter::needBroadphaseCollision(btBroadphaseProxy* p0, btBroadphaseProxy* p1) const {
  // Only simulated bodies need pairs: trigger and mover contacts are found by contact tests.
  const auto* o0 = static_cast<const btCollisionObject*>(p0->m_clientObject);
  const auto* o1 = static_cast<const btCollisionObject*>(p1->m_clientObject);
  const auto* s0 = o0 ? static_cast<const ColliderSlot*>(o0->getUserPointer()) : nullptr;
  const auto* s1 = o1 ? static_cast<const ColliderSlot*>(o1->getUserPointer()) : nullptr;
  if (!s0 || !s1 || s0->isTrigger() || s1->isTrigger()) return false;
  // At least one side must be a body that the solver can move; static geometry and kinematic
  // bodies form no pairs among themselves.
  const bool dyn0 = s0->body && !s0->body->rb->isKinematic();
  const bool dyn1 = s1->body && !s1->body->rb->isKinematic();
  return dyn0 || dyn1;
}

// ---------------------------------------------------------------- world

WorldImpl::WorldImpl(PhysicsWorld& o) : owner(o) {
  // A match touches a few hundred contact pairs at most; Bullet's default pools (4096
  // manifolds and algorithms, 4.4 MB a world) sit mostly unused, and a full pool falls back to
  // the heap, so smaller pools change nothing but the memory held.
  btDefaultCollisionConstructionInfo pools;
  pools.m_defaultMaxPersistentManifoldPoolSize = 256;
  pools.m_defaultMaxCollisionAlgorithmPoolSize = 256;
  config = std::make_unique<btDefaultCollisionConfiguration>(pools);
  dispatcher = std::make_unique<Dispatcher>(config.get(), *this);
  broadphase = std::make_unique<btDbvtBroadphase>();
  // Pairs only matter to the simulation step, which finds them in one tree pass; without this
  // every moved collider (each bone's hit box, every frame) searches the trees for new pairs.
  broadphase->m_deferedcollide = true;
  // A moving collider's tree leaf is stretched ahead of it by its own half size, so the next
  // few frames of walking (hit boxes follow their bones every frame) fit without a re-insert.
  broadphase->setVelocityPrediction(1.0f);
  solver = std::make_unique<btSequentialImpulseConstraintSolver>();
  // The Bullet world keeps plain pointers to these four objects, so they have to outlive it.
  world = std::make_unique<btDiscreteDynamicsWorld>(dispatcher.get(), broadphase.get(), solver.get(), config.get());
  world->setGravity(btVector3(0, -9.81f, 0));
  broadphase->getOverlappingPairCache()->setOverlapFilterCallback(&pairFilter);
}

// Objects leave the Bullet world before their slots are freed, and components that outlive this
// world get their pointers cleared so that none refers to a freed slot.
WorldImpl::~WorldImpl() {
  for (auto& b : bodies) {
    if (b->btBody && b->inBulletWorld) world->removeRigidBody(b->btBody.get());
    b->inBulletWorld = false;
    if (Rigidbody* rb = b->ref.get()) {
      rb->slot_ = nullptr;
      rb->world_ = nullptr;
    }
  }
  for (auto& c : colliders) {
    if (c->btObject && c->btObject->getBroadphaseHandle()) world->removeCollisionObject(c->btObject.get());
    if (Collider* col = c->ref.get()) {
      col->slot_ = nullptr;
      col->world_ = nullptr;
    }
  }
  bodies.clear();
  colliders.clear();
}

// Finds a Rigidbody only once it has a slot, so one that is not registered does not count as the
// object's body.
BodySlot* WorldImpl::bodyOf(const GameObject& object) const {
  const Rigidbody* rb = object.findComponent<Rigidbody>([](const Rigidbody& r) { return r.slot_ != nullptr; });
  return rb ? rb->slot_ : nullptr;
}

bool WorldImpl::pairAllowed(const ColliderSlot& a, const ColliderSlot& b) const {
  // A stale slot's shape is out of date; refusing the pair avoids judging it on an old position.
  if (&a == &b || a.poseStale || b.poseStale) return false;
  const GameObject& ga = a.gameObject();
  const GameObject& gb = b.gameObject();
  if (!layersCollide(ga.layer(), gb.layer())) return false;
  return !related(ga, gb);
}

CastFilter WorldImpl::filter(LayerMask mask, QueryTriggers t) const {
  CastFilter f;
  f.mask = mask;
  // UseGlobal is settled here, once per query, so the rest of the query sees a plain yes or no.
  f.hitTriggers = t == QueryTriggers::Collide || (t == QueryTriggers::UseGlobal && owner.queriesHitTriggers());
  return f;
}

bool WorldImpl::passes(const ColliderSlot& s, const CastFilter& f) const {
  // bit() gives 0 for a layer outside 0..31, so such an object passes no mask.
  if ((f.mask & layers::bit(s.gameObject().layer())) == 0) return false;
  return f.hitTriggers || !s.isTrigger();
}

Vec3 WorldImpl::velocityOf(const ColliderSlot& s) const {
  // Bodies report Bullet's velocity and character movers their own. Any other collider counts as
  // standing still, even if code moves its transform.
  if (s.body && s.body->btBody) return sfv(s.body->btBody->getLinearVelocity());
  if (s.isCharacter) return static_cast<const CharacterController*>(s.collider)->velocity();
  return {};
}

// ---------------------------------------------------------------- registration

void WorldImpl::addCollider(Collider& c) {
  if (c.slot_) return;
  auto owned = std::make_unique<ColliderSlot>();
  ColliderSlot& s = *owned;
  s.collider = &c;
  s.ref = Ref<Collider>(&c);
  s.id = nextId++;
  s.isCharacter = dynamic_cast<CharacterController*>(&c) != nullptr;
  colliders.push_back(std::move(owned));
  c.slot_ = &s;
  c.world_ = &owner;
  // The order matters: addMovable sets lazyBullet, which syncSlot reads, and the forced sync
  // builds the Bullet shape that rebindBody and addOwnObject then hand over.
  addMovable(s);
  syncSlot(s, true);
  // A solid collider on an object with a registered body may become that body's shape. If it does
  // not, it gets a collision object of its own.
  if (!s.isCharacter && !s.isTrigger() && bodyOf(c.gameObject())) rebindBody(c.gameObject());
  if (!s.body) addOwnObject(s);
}

// Pairs are ended first, while the slot and its Bullet object still exist for the callbacks to
// use.
void WorldImpl::removeCollider(Collider& c, bool notify) {
  ColliderSlot* s = c.slot_;
  if (!s) return;
  endPairsOf(*s, notify && !unloading);
  // Callbacks above may have removed it already.
  if (c.slot_ != s) return;
  BodySlot* body = s->body;
  GameObject* object = &c.gameObject();
  removeOwnObject(*s);
  // The Bullet body uses this slot's shape by pointer, so it leaves the world before the slot is
  // freed.
  if (body) {
    if (body->btBody && body->inBulletWorld) {
      world->removeRigidBody(body->btBody.get());
      body->inBulletWorld = false;
    }
    body->shapeSlot = nullptr;
    s->body = nullptr;
  }
  c.slot_ = nullptr;
  c.world_ = nullptr;
  removeMovable(*s);
  auto it = std::find_if(colliders.begin(), colliders.end(), [&](const auto& p) { return p.get() == s; });
  if (it != colliders.end()) colliders.erase(it);
  if (body) rebindBody(*object);
}

// The flags decide the sync list, the Bullet flags and whether a body may use the collider, so it
// is registered afresh. It gets a new id and moves to the end of the list, and its current trigger
// pairs end with exit callbacks to the others.
void WorldImpl::colliderFlagsChanged(Collider& c) {
  if (!c.slot_) return;
  removeCollider(c, true);
  addCollider(c);
}

void WorldImpl::addBody(Rigidbody& rb) {
  if (rb.slot_) return;
  auto owned = std::make_unique<BodySlot>();
  BodySlot& b = *owned;
  b.rb = &rb;
  b.ref = Ref<Rigidbody>(&rb);
  b.id = nextId++;
  bodies.push_back(std::move(owned));
  // Set before rebindBody, because bodyOf finds only bodies that have a slot.
  rb.slot_ = &b;
  rb.world_ = &owner;
  rebindBody(rb.gameObject());
  // rebindBody works on the one Rigidbody that bodyOf returns. If that is another one on the same
  // object, this one still needs a Bullet body and gets a shapeless one.
  if (!b.btBody) rebuildBody(b);
}

void WorldImpl::removeBody(Rigidbody& rb) {
  BodySlot* b = rb.slot_;
  if (!b) return;
  if (b->btBody) {
    // The velocities are kept in the component, and rebuildBody starts from them if the body is
    // registered again.
    rb.velocity_ = sfv(b->btBody->getLinearVelocity());
    rb.angularVelocity_ = sfv(b->btBody->getAngularVelocity());
    if (b->inBulletWorld) world->removeRigidBody(b->btBody.get());
    b->inBulletWorld = false;
  }
  ColliderSlot* shape = b->shapeSlot;
  if (shape) {
    shape->body = nullptr;
    b->shapeSlot = nullptr;
  }
  rb.slot_ = nullptr;
  rb.world_ = nullptr;
  auto it = std::find_if(bodies.begin(), bodies.end(), [&](const auto& p) { return p.get() == b; });
  if (it != bodies.end()) bodies.erase(it);
  // The collider goes on without the body. Its `body` pointer had to be cleared above, since
  // addOwnObject does nothing for a slot that shapes a body.
  if (shape) {
    addOwnObject(*shape);
    syncSlot(*shape, true);
  }
}

void WorldImpl::rebindBody(GameObject& object) {
  BodySlot* b = bodyOf(object);
  if (!b) return;
  ColliderSlot* chosen = nullptr;
  // The list is in order of registration, so the solid collider registered first wins. Triggers
  // and character movers never shape a body.
  for (auto& s : colliders)
    if (&s->gameObject() == &object && !s->isCharacter && !s->isTrigger()) {
      chosen = s.get();
      break;
    }
  if (chosen == b->shapeSlot && b->btBody) return;
  if (b->btBody && b->inBulletWorld) {
    world->removeRigidBody(b->btBody.get());
    b->inBulletWorld = false;
  }
  if (ColliderSlot* old = b->shapeSlot) {
    old->body = nullptr;
    b->shapeSlot = nullptr;
    addOwnObject(*old);
  }
  if (chosen) {
    // The collider's own object is dropped; otherwise the same shape would sit in Bullet twice.
    removeOwnObject(*chosen);
    chosen->body = b;
    b->shapeSlot = chosen;
  }
  rebuildBody(*b);
}

void WorldImpl::rebuildBody(BodySlot& b) {
  Rigidbody& rb = *b.rb;
  // The component's stored velocities count only until a Bullet body exists. After that the live
  // ones are carried over, so changing mass or shape does not stop a moving body.
  Vec3 v = rb.velocity_, w = rb.angularVelocity_;
  if (b.btBody) {
    v = sfv(b.btBody->getLinearVelocity());
    w = sfv(b.btBody->getAngularVelocity());
    if (b.inBulletWorld) world->removeRigidBody(b.btBody.get());
    b.inBulletWorld = false;
  }
  btCollisionShape* shape = nullptr;
  if (b.shapeSlot) {
    shape = b.shapeSlot->btShape.get();
  } else {
    if (!b.emptyShape) b.emptyShape = std::make_unique<btEmptyShape>();
    shape = b.emptyShape.get();
  }
  // Bullet treats zero mass as immovable, which suits a kinematic body; the floor keeps a dynamic
  // body with zero mass from turning into one.
  const float mass = rb.isKinematic() ? 0.0f : std::max(rb.mass(), 1e-4f);
  btVector3 inertia(0, 0, 0);
  if (mass > 0.0f && b.shapeSlot) shape->calculateLocalInertia(mass, inertia);
  // An empty shape has no volume to derive inertia from, so a tenth of the mass is used on each
  // axis.
  if (mass > 0.0f && !b.shapeSlot) inertia = btVector3(mass, mass, mass) * 0.1f;
  if (!b.btBody) {
    btRigidBody::btRigidBodyConstructionInfo info(mass, nullptr, shape, inertia);
    b.btBody = std::make_unique<btRigidBody>(info);
  } else {
    b.btBody->setCollisionShape(shape);
    b.btBody->setMassProps(mass, inertia);
    b.btBody->updateInertiaTensor();
  }
  btRigidBody& body = *b.btBody;
  // Must follow setMassProps, which marks a body of zero mass as static. Clearing the old flags
  // first also lets a reused body switch between kinematic and dynamic.
  int flags = body.getCollisionFlags() &
              ~(btCollisionObject::CF_KINEMATIC_OBJECT | btCollisionObject::CF_STATIC_OBJECT |
                btCollisionObject::CF_NO_CONTACT_RESPONSE);
  if (rb.isKinematic()) flags |= btCollisionObject::CF_KINEMATIC_OBJECT;
  if (!b.shapeSlot) flags |= btCollisionObject::CF_NO_CONTACT_RESPONSE;
  body.setCollisionFlags(flags);
  if (rb.isKinematic())
    body.forceActivationState(DISABLE_DEACTIVATION);
  else
    body.forceActivationState(ACTIVE_TAG);
  // Null for a shapeless body, which the pair filter then refuses to pair with anything.
  body.setUserPointer(b.shapeSlot);
  const PhysicsMaterial m = b.shapeSlot ? b.shapeSlot->collider->material() : PhysicsMaterial{};
  body.setFriction(m.friction);
  body.setRestitution(m.bounciness);
  body.setRollingFriction(0.02f);
  body.setSpinningFriction(0.02f);
  // Drag has no upper limit, while Bullet's damping is a fraction from 0 to 1: drag 1 becomes 0.5,
  // drag 3 becomes 0.75.
  const float lin = std::clamp(rb.drag() / (1.0f + rb.drag()), 0.0f, 1.0f);
  const float ang = std::clamp(rb.angularDrag() / (1.0f + rb.angularDrag()), 0.0f, 1.0f);
  body.setDamping(lin, ang);
  body.setAngularFactor(rb.freezeRotation() ? 0.0f : 1.0f);
  if (rb.useGravity())
    body.setFlags(body.getFlags() & ~BT_DISABLE_WORLD_GRAVITY);
  else
    body.setFlags(body.getFlags() | BT_DISABLE_WORLD_GRAVITY);
  if (b.shapeSlot) {
    const WorldShape& ws = b.shapeSlot->shape;
    const Vec3 e = ws.aabb.extents();
    // Continuous detection starts once a step moves the body more than half its smallest half
    // extent. For 0.1 the threshold is 0.05 and the swept sphere 0.08, just inside the shape, so a
    // fast thin object does not pass through a wall between steps.
    const float r = std::max(0.01f, std::min({e.x, e.y, e.z}));
    body.setCcdMotionThreshold(r * 0.5f);
    body.setCcdSweptSphereRadius(r * 0.8f);
  } else {
    body.setCcdMotionThreshold(0);
  }
  // The pose is set before the body enters the world, so its first box in the tree is already the
  // right one.
  teleportBody(b);
  body.setLinearVelocity(rb.isKinematic() ? btVector3(0, 0, 0) : bt(v));
  body.setAngularVelocity(rb.isKinematic() || rb.freezeRotation() ? btVector3(0, 0, 0) : bt(w));
  // Group 1 with mask -1 lets everything through Bullet's own filter; layers and relations are
  // judged by pairAllowed.
  world->addRigidBody(&body, 1, -1);
  b.inBulletWorld = true;
  // The flag stops the world from handing out gravity but does not erase what the body received
  // while useGravity was on.
  if (!rb.useGravity()) body.setGravity(btVector3(0, 0, 0));
}

void WorldImpl::teleportBody(BodySlot& b) {
  if (!b.btBody) return;
  Transform& t = b.rb->transform();
  // A Bullet shape is built round its own centre, so the body's origin is the collider's centre
  // and not the transform's position. pullBodies takes the offset out again.
  const Vec3 origin = b.shapeSlot ? b.shapeSlot->shape.center : t.position();
  const btTransform tr(bt(t.rotation()), bt(origin));
  b.btBody->setWorldTransform(tr);
  // A dynamic body must not be blended from its old place. A kinematic one keeps the old
  // interpolation pose, from which Bullet derives the velocity it passes on to what it touches.
  if (!b.rb->isKinematic()) {
    b.btBody->setInterpolationWorldTransform(tr);
    b.btBody->activate(true);
  }
  if (b.inBulletWorld) world->updateSingleAabb(b.btBody.get());
  // Remembers the transform as last exchanged; pushBodies compares against it to notice moves made
  // by code.
  b.pos = t.position();
  b.rot = t.rotation();
}

// ---------------------------------------------------------------- shapes and sync

void WorldImpl::syncSlot(ColliderSlot& s, bool force, bool fromBody) {
  Transform& t = s.collider->transform();
  // The transform's version tells without reading the pose that nothing above it moved.
  const std::uint64_t version = t.worldVersion();
  if (!force && version == s.poseVersion) return;
  s.poseVersion = version;
  const Vec3 p = t.position();
  const Quat q = t.rotation();
  const Vec3 sc = t.lossyScale();
  // The version can change although the pose ends up the same, for instance after a move there and
  // back, and then no work is needed. `force` skips both tests, as a changed shape parameter
  // leaves the pose alone.
  if (!force && p == s.pos && q == s.rot && sc == s.scale) return;
  s.pos = p;
  s.rot = q;
  s.scale = sc;
  const ColliderGeometry g = s.collider->geometry();
  s.geometry = g;
  // Mirrored objects have negative scale; sizes need its magnitude.
  const Vec3 as{std::fabs(sc.x), std::fabs(sc.y), std::fabs(sc.z)};
  WorldShape ws;
  ws.center = t.transformPoint(g.center);
  // Describes the Bullet shape: the first entry is the kind (0 box, 1 sphere, 2 to 4 a capsule
  // along x, y or z), the rest its scaled sizes. buildBulletShape reads it in this layout, so the
  // two must change together.
  std::array<float, 4> dims{};
  switch (g.kind) {
    case ColliderGeometry::Kind::Box: {
      ws.kind = ShapeKind::Box;
      ws.rotation = q;
      // Half extents after scaling: size 2 at scale 3 gives 3. The floor keeps a flat box, such as
      // one of zero thickness, from becoming degenerate.
      ws.halfExtents = {std::max(std::fabs(g.size.x) * 0.5f * as.x, 1e-4f), std::max(std::fabs(g.size.y) * 0.5f * as.y, 1e-4f),
                        std::max(std::fabs(g.size.z) * 0.5f * as.z, 1e-4f)};
      dims = {0, ws.halfExtents.x, ws.halfExtents.y, ws.halfExtents.z};
      break;
    }
    case ColliderGeometry::Kind::Sphere: {
      ws.kind = ShapeKind::Sphere;
      ws.rotation = q;
      // A sphere cannot become an ellipsoid, so the largest scale counts: radius 0.5 at scale
      // (1,2,1) becomes 1.
      ws.radius = std::max(std::fabs(g.radius) * std::max({as.x, as.y, as.z}), 1e-4f);
      dims = {1, ws.radius, 0, 0};
      break;
    }
    case ColliderGeometry::Kind::Capsule:
    case ColliderGeometry::Kind::UprightCapsule: {
      const bool upright = g.kind == ColliderGeometry::Kind::UprightCapsule;
      const int axis = upright ? 1 : std::clamp(g.direction, 0, 2);
      const int j = (axis + 1) % 3, k = (axis + 2) % 3;
      ws.kind = ShapeKind::Capsule;
      // An upright capsule ignores the object's rotation and stays along world y, though its
      // centre still follows the whole transform.
      ws.rotation = upright ? Quat::identity() : q;
      ws.capsuleAxis = axis;
      // The two axes across the capsule set its radius, while the axis along it scales only the
      // height.
      ws.radius = std::max(std::fabs(g.radius) * std::max(as[j], as[k]), 1e-4f);
      const float height = std::max(std::fabs(g.height) * as[axis], 2.0f * ws.radius);
      // Distance from the centre to each end sphere's centre: height 2 and radius 0.5 give 0.5.
      // Since the height is at least twice the radius, this never goes negative; at zero the
      // capsule is a sphere.
      const float half = height * 0.5f - ws.radius;
      Vec3 unit;
      unit[axis] = 1.0f;
      const Vec3 dir = ws.rotation * unit;
      ws.a = ws.center - dir * half;
      ws.b = ws.center + dir * half;
      dims = {static_cast<float>(2 + axis), ws.radius, half, 0};
      break;
    }
  }
  computeBounds(ws);
  s.shape = ws;
  // A new Bullet shape is needed only when the sizes change; moving or turning keeps it. Building
  // one also updates the pose of an existing object or body, hence the return.
  if (!s.btShape || dims != s.btShapeDims) {
    s.btShapeDims = dims;
    buildBulletShape(s);
    return;
  }
  if (s.body) {
    // When the pose has just come from Bullet, writing it back would only disturb the body.
    if (!fromBody) teleportBody(*s.body);
  } else if (s.lazyBullet) {
    // Only a note is made here. The Bullet copy of a movable trigger is brought up to date by
    // flushBullet, just before a test that reads it.
    s.btStale = true;
  } else {
    placeOwnObject(s);
  }
}

void WorldImpl::buildBulletShape(ColliderSlot& s) {
  // The users of the old shape leave the world first, because assigning s.btShape frees it while
  // they still point to it. They return with the new shape below.
  const bool ownInWorld = s.btObject && s.btObject->getBroadphaseHandle();
  if (ownInWorld) world->removeCollisionObject(s.btObject.get());
  BodySlot* body = s.body;
  if (body && body->inBulletWorld) {
    world->removeRigidBody(body->btBody.get());
    body->inBulletWorld = false;
  }
  const auto& d = s.btShapeDims;
  std::unique_ptr<btCollisionShape> shape;
  switch (static_cast<int>(d[0])) {
    case 0: {
      auto box = std::make_unique<btBoxShape>(btVector3(d[1], d[2], d[3]));
      // shapesOverlap answers for this shape: keep the two in step.
      box->setMargin(boxMargin({d[1], d[2], d[3]}));
      shape = std::move(box);
      break;
    }
    case 1:
      shape = std::make_unique<btSphereShape>(d[1]);
      break;
    // Bullet's capsule height leaves out the hemispheres, so it is the distance between the end
    // centres: with radius 0.5 and half 0.5, a height of 1 for a capsule 2 long.
    case 2:
      shape = std::make_unique<btCapsuleShapeX>(d[1], 2.0f * d[2]);
      break;
    case 3:
      shape = std::make_unique<btCapsuleShape>(d[1], 2.0f * d[2]);
      break;
    default:
      shape = std::make_unique<btCapsuleShapeZ>(d[1], 2.0f * d[2]);
      break;
  }
  s.btShape = std::move(shape);
  if (s.btObject) {
    s.btObject->setCollisionShape(s.btShape.get());
    placeOwnObject(s);
    if (ownInWorld) world->addCollisionObject(s.btObject.get(), 1, -1);
  }
  if (body) rebuildBody(*body);
}

void WorldImpl::placeOwnObject(ColliderSlot& s) {
  s.btStale = false;
  if (!s.btObject) return;
  s.btObject->setWorldTransform(btTransform(bt(s.shape.rotation), bt(s.shape.center)));
  // An object has a broadphase handle only while it is in the world; without one there is no box
  // to update.
  if (s.btObject->getBroadphaseHandle()) world->updateSingleAabb(s.btObject.get());
}

// Does nothing for a collider that shapes a body or whose object is in the world already, so
// callers need not check. The Bullet shape must exist by now.
void WorldImpl::addOwnObject(ColliderSlot& s) {
  if (s.body) return;
  if (s.btObject && s.btObject->getBroadphaseHandle()) return;
  if (!s.btObject) s.btObject = std::make_unique<btCollisionObject>();
  btCollisionObject& o = *s.btObject;
  o.setCollisionShape(s.btShape.get());
  o.setUserPointer(&s);
  int flags = s.collider->isStatic() ? btCollisionObject::CF_STATIC_OBJECT : btCollisionObject::CF_KINEMATIC_OBJECT;
  // Bullet then reports overlaps with the trigger without pushing anything apart.
  if (s.isTrigger()) flags |= btCollisionObject::CF_NO_CONTACT_RESPONSE;
  o.setCollisionFlags(flags);
  if (!s.collider->isStatic()) o.forceActivationState(DISABLE_DEACTIVATION);
  const PhysicsMaterial& m = s.collider->material();
  o.setFriction(m.friction);
  o.setRestitution(m.bounciness);
  placeOwnObject(s);
  world->addCollisionObject(&o, 1, -1);
}

void WorldImpl::removeOwnObject(ColliderSlot& s) {
  if (!s.btObject) return;
  if (s.btObject->getBroadphaseHandle()) world->removeCollisionObject(s.btObject.get());
  s.btObject.reset();
}

void WorldImpl::addMovable(ColliderSlot& s) {
  // Static colliders join neither list; step and syncAll re-read them.
  if (s.collider->isStatic()) return;
  // A character mover goes with the solids even when it is a trigger, so its Bullet pose is always
  // written at once.
  s.lazyBullet = s.isTrigger() && !s.isCharacter;
  (s.lazyBullet ? movableTriggers : movableSolids).push_back(&s);
  if (s.lazyBullet) regroupNeeded = true;
}

void WorldImpl::removeMovable(ColliderSlot& s) {
  for (auto* list : {&movableSolids, &movableTriggers}) list->erase(std::remove(list->begin(), list->end(), &s), list->end());
  // The groups and the loose list still hold this slot's pointer. They must not be read until
  // regroup has rebuilt them, which is why each sync function that reads them calls it first.
  if (s.lazyBullet) regroupNeeded = true;
}

void WorldImpl::syncMovable(bool triggers) {
  // Queries come many times a frame; poses only need reading again once something moved.
  const std::uint64_t changes = owner.device().transformChanges();
  // Nothing has moved in any transform since the last pass, so the list is skipped. A collider
  // registered in between was already read by addCollider.
  if (solidsSyncedAt != changes) {
    for (ColliderSlot* s : movableSolids) syncSlot(*s, false);
    solidsSyncedAt = changes;
  }
  if (!triggers) return;
  regroup();
  if (triggersSyncedAt != changes) {
    for (ColliderSlot* s : looseTriggers) syncSlot(*s, false);
    triggersSyncedAt = changes;
  }
  // Without a probe there is nothing to rule groups out with, so all of them are posed.
  for (PoseGroup& g : poseGroups) syncGroup(g, changes);
}

void WorldImpl::syncAll() {
  // Includes static colliders, which the sync before a query leaves alone.
  for (auto& s : colliders) syncSlot(*s, false);
  regroup();
  const std::uint64_t changes = owner.device().transformChanges();
  for (PoseGroup& g : poseGroups) {
    // Every slot of the group has just been read, so it is recorded as current and the next query
    // need not pose it again.
    g.syncedAt = changes;
    setGroupStale(g, false);
  }
}

// ---------------------------------------------------------------- pose groups

void WorldImpl::regroup() {
  // Gathers the movable triggers that share a root carrying a pose source, so that a whole set of
  // hit boxes can be posed or skipped by one test. This is repeated only when the hierarchy or the
  // set of movable triggers has changed.
  const std::uint64_t h = owner.device().hierarchyChanges();
  if (!regroupNeeded && groupedAt == h) return;
  regroupNeeded = false;
  groupedAt = h;
  poseGroups.clear();
  looseTriggers.clear();
  // A trigger now counted as loose may come from a group that was being skipped; forgetting the
  // last sync makes the next pass read it.
  triggersSyncedAt.reset();
  for (ColliderSlot* s : movableTriggers) {
    s->poseGroup = -1;
    s->poseStale = false;
    Transform* root = nullptr;
    // The nearest ancestor with a pose source wins, starting with the collider's own transform.
    for (Transform* t = &s->collider->transform(); t; t = t->parent())
      if (t->poseGroup()) {
        root = t;
        break;
      }
    // Loose triggers are posed on every pass: those with no such root, and those whose source has
    // been found to reach past its bound.
    if (!root || std::find(unboundedSources.begin(), unboundedSources.end(), root->poseGroup()) != unboundedSources.end()) {
      looseTriggers.push_back(s);
      continue;
    }
    auto it = std::find_if(poseGroups.begin(), poseGroups.end(), [&](const PoseGroup& g) { return g.root == root; });
    if (it == poseGroups.end()) {
      poseGroups.push_back(PoseGroup{root->poseGroup(), root, {}, std::nullopt, false});
      it = poseGroups.end() - 1;
    }
    // Kept as an index, since adding further groups can move the vector's elements.
    s->poseGroup = static_cast<int>(it - poseGroups.begin());
    it->slots.push_back(s);
  }
}

void WorldImpl::setGroupStale(PoseGroup& g, bool stale) {
  if (g.stale == stale) return;
  g.stale = stale;
  // The flag is copied to each slot because the candidate loops and pairAllowed look at slots, not
  // at groups.
  for (ColliderSlot* s : g.slots) s->poseStale = stale;
}

namespace {
// The group's bound sphere: centre and radius in world units.
std::pair<Vec3, float> boundOf(const PoseGroup& g) {
  const Vec3 sc = g.root->lossyScale();
  // The largest scale is used, so an unevenly scaled root can only make the sphere too big, never
  // too small.
  const float scale = std::max({std::fabs(sc.x), std::fabs(sc.y), std::fabs(sc.z)});
  return {g.root->position(), g.source->boundRadius() * scale};
}

float distanceToBox(Vec3 p, const Aabb& box) {
  Vec3 d;
  // On each axis one term at most is positive. For a box from 0 to 3, p = 5 gives max(-5, 0, 2) =
  // 2, and p = 1 gives 0.
  for (int i = 0; i < 3; ++i) d[i] = std::max({box.min[i] - p[i], 0.0f, p[i] - box.max[i]});
  return d.magnitude();
}

// Rounding headroom for the coarse tests, which must never miss.
constexpr float kBoundSlack = 0.05f;
}  // namespace

bool WorldImpl::groupMeets(const PoseGroup& g, const PassProbe& probe) const {
  const auto [c, r] = boundOf(g);
  // A bound that is not a number can rule nothing out, so the group is posed.
  if (!finite(c) || !std::isfinite(r)) return true;
  if (probe.segment) {
    // Nearest point of the cast to the sphere's centre, held to the cast's length.
    const float t = std::clamp(Vec3::dot(c - probe.from, probe.dir), 0.0f, probe.length);
    // The last term grows with distance because float coordinates get coarser: 10000 units along
    // the cast it adds 0.1.
    const float reach = r + probe.expand + kBoundSlack + 1e-5f * t;
    return (c - (probe.from + probe.dir * t)).sqrMagnitude() <= reach * reach;
  }
  return distanceToBox(c, probe.box) <= r + kBoundSlack;
}

void WorldImpl::syncGroup(PoseGroup& g, std::uint64_t changes) {
  setGroupStale(g, false);
  // An earlier pass may have skipped the group and marked it stale although its poses are still
  // current. That is why the flag is cleared before this return and not after it.
  if (g.syncedAt == changes) return;
  g.syncedAt = changes;
  g.source->poseAll();  // every bone with a collider is read next: one pass for them all
  for (ColliderSlot* s : g.slots) syncSlot(*s, false);
  // The bound is what lets passes skip the group: a collider outside it would be missed, so
  // say so and pose the group for every pass from now on.
  const auto [c, r] = boundOf(g);
  for (ColliderSlot* s : g.slots) {
    Vec3 far;
    // The corner of the collider's bounds farthest from the centre, axis by axis: with c at 0 and
    // bounds from -1 to 3, that is 3. Using the box and not the shape makes the test strict, so a
    // shape that fits may still be reported if its box corner sticks out.
    for (int i = 0; i < 3; ++i) far[i] = std::max(std::fabs(s->shape.aabb.min[i] - c[i]), std::fabs(s->shape.aabb.max[i] - c[i]));
    if (far.magnitude() <= r) continue;
    owner.device().log().error("physics: the colliders below \"" + g.root->gameObject().name() +
                               "\" reach past their pose bound; they are posed for every query from now on");
    unboundedSources.push_back(g.source);
    // The switch to loose triggers happens at the next regroup; this pass goes on with the poses
    // just read.
    regroupNeeded = true;
    break;
  }
}

void WorldImpl::syncTriggersFor(const PassProbe& probe) {
  regroup();
  const std::uint64_t changes = owner.device().transformChanges();
  // Loose triggers have no bound to test against the probe, so they are read whenever any
  // transform has changed.
  if (triggersSyncedAt != changes) {
    for (ColliderSlot* s : looseTriggers) syncSlot(*s, false);
    triggersSyncedAt = changes;
  }
  for (PoseGroup& g : poseGroups) {
    if (groupMeets(g, probe))
      syncGroup(g, changes);
    else
      setGroupStale(g, true);
  }
}

void WorldImpl::syncForStep(const std::vector<ColliderSlot*>& actors) {
  // A trigger only takes part in the step's events when an actor's layer meets its own (or it
  // is an actor itself); the others are posed by the next query that can see them. A pose
  // group takes part only when some such actor comes within its bound.
  regroup();
  LayerMask meets = 0;
  // The union of all layers that at least one actor collides with. A trigger on any other layer
  // cannot form a pair in this step.
  for (const ColliderSlot* a : actors) meets |= ~ignore[static_cast<size_t>(a->gameObject().layer())];
  auto takesPart = [&](const ColliderSlot* s) {
    return (meets & layers::bit(s->gameObject().layer())) != 0 || std::find(actors.begin(), actors.end(), s) != actors.end();
  };
  for (ColliderSlot* s : looseTriggers)
    if (takesPart(s)) {
      syncSlot(*s, false);
      flushBullet(*s);  // the contact tests read Bullet's copy
    }
  const std::uint64_t changes = owner.device().transformChanges();
  for (PoseGroup& g : poseGroups) {
    bool near = false;
    // A hit box that is an actor itself has to be posed wherever it is, because its own shape
    // drives the pair search.
    for (const ColliderSlot* s : g.slots)
      if (std::find(actors.begin(), actors.end(), s) != actors.end()) near = true;
    LayerMask layersHere = 0;
    for (const ColliderSlot* s : g.slots) layersHere |= layers::bit(s->gameObject().layer());
    for (std::size_t i = 0; !near && i < actors.size(); ++i) {
      const ColliderSlot* a = actors[i];
      // Comparing layers costs less than the distance test and settles many actors before it.
      if ((~ignore[static_cast<size_t>(a->gameObject().layer())] & layersHere) == 0) continue;
      PassProbe box;
      box.box = a->shape.aabb;  // what the trigger pairs are looked up with
      near = groupMeets(g, box);
    }
    if (!near) {
      setGroupStale(g, true);
      continue;
    }
    syncGroup(g, changes);
    for (ColliderSlot* s : g.slots)
      if (takesPart(s)) flushBullet(*s);
  }
}

void WorldImpl::pushBodies() {
  for (auto& b : bodies) {
    if (!b->btBody || b->shapeSlot) continue;  // shaped bodies follow through their collider's sync
    Transform& t = b->rb->transform();
    // A kinematic body takes its transform's pose on every step. A dynamic one is moved only if
    // code changed the transform since the last exchange; otherwise the simulation owns the pose.
    if (b->rb->isKinematic() || t.position() != b->pos || t.rotation() != b->rot) teleportBody(*b);
  }
}

void WorldImpl::pullBodies() {
  for (auto& b : bodies) {
    // Kinematic bodies follow their transforms and not the reverse, and a sleeping body has not
    // moved.
    if (!b->btBody || b->rb->isKinematic() || !b->btBody->isActive()) continue;
    Transform& t = b->rb->transform();
    const btTransform& tr = b->btBody->getWorldTransform();
    const Quat q = sfq(tr.getRotation()).normalized();
    // The rotation goes first, because the offset below is measured through the transform and must
    // already include it.
    if (!b->rb->freezeRotation()) t.setRotation(q);
    const Vec3 origin = sfv(tr.getOrigin());
    if (b->shapeSlot) {
      // Turns the body's origin, which is the collider's centre, back into the object's position.
      // With centre (0,1,0), no rotation and unit scale, a body at height 5 puts the object at
      // height 4.
      const Vec3 offset = t.transformPoint(b->shapeSlot->collider->geometry().center) - t.position();
      t.setPosition(origin - offset);
    } else {
      t.setPosition(origin);
    }
    // Records the result so that pushBodies does not take the simulation's own movement for a move
    // by code.
    b->pos = t.position();
    b->rot = t.rotation();
    if (b->shapeSlot) syncSlot(*b->shapeSlot, false, true);
  }
}

void WorldImpl::step(float dt) {
  // Triggers take no part in the simulation (no response, no pairs): they are posed after it.
  for (auto& s : colliders)
    if (s->collider->isStatic() || !s->isTrigger()) syncSlot(*s, false);
  // Runs after the shapes are synced: shaped bodies have been moved by then, and this handles the
  // bodies without one.
  pushBodies();
  // With zero sub steps Bullet advances once by exactly dt instead of dividing time into fixed
  // steps of its own.
  if (!bodies.empty()) world->stepSimulation(dt, 0);
  pullBodies();
  // Colliders below a body have moved with it, and the callbacks that follow should see them in
  // their new places.
  syncMovable(false);
  collisionEvents();
  // After the collision callbacks, which may remove colliders.
  const std::vector<ColliderSlot*> actors = triggerActors();
  syncForStep(actors);
  triggerEvents(actors);
}

// ---------------------------------------------------------------- events

void WorldImpl::collisionEvents() {
  // Contacts and velocities are captured here because an earlier callback in the same step may
  // change a velocity or remove a collider.
  struct Fresh {
    PairKey key;
    Ref<Collider> a, b;  // body0 side, body1 side
    std::vector<ContactPoint> contactsOnA;
    Vec3 velocityA, velocityB;
  };
  std::map<PairKey, std::pair<Ref<Collider>, Ref<Collider>>> now;
  std::vector<Fresh> fresh;
  const int n = dispatcher->getNumManifolds();
  for (int i = 0; i < n; ++i) {
    btPersistentManifold* m = dispatcher->getManifoldByIndexInternal(i);
    ColliderSlot* s0 = slotOf(m->getBody0());
    ColliderSlot* s1 = slotOf(m->getBody1());
    if (!s0 || !s1 || s0->isTrigger() || s1->isTrigger() || !pairAllowed(*s0, *s1)) continue;
    std::vector<ContactPoint> contacts;
    for (int j = 0; j < m->getNumContacts(); ++j) {
      const btManifoldPoint& cp = m->getContactPoint(j);
      // Bullet keeps contact points for shapes that are merely close; a gap of up to 0.005 still
      // counts as touching.
      if (cp.getDistance() > 0.005f) continue;
      // Bullet's normal points from the second body to the first, which is the direction the first
      // one, as receiver, expects.
      contacts.push_back({sfv(cp.getPositionWorldOnB()), sfv(cp.m_normalWorldOnB), cp.getDistance()});
    }
    if (contacts.empty()) continue;
    // The lower id goes first, so the pair has the same key whichever way round Bullet reports it.
    const PairKey key{std::min(s0->id, s1->id), std::max(s0->id, s1->id)};
    // Two objects can share several manifolds; the first one with contacts speaks for the pair.
    if (now.count(key)) continue;
    now[key] = {s0->ref, s1->ref};
    // Only pairs that were not touching on the previous step are announced. A pair that parts just
    // drops out of the stored list, without a callback.
    if (!contactPairs.count(key)) fresh.push_back({key, s0->ref, s1->ref, contacts, velocityOf(*s0), velocityOf(*s1)});
  }
  // Stored before any callback runs, since removing a collider in one edits contactPairs through
  // endPairsOf.
  contactPairs = std::move(now);
  // Sorting by key makes the order of callbacks independent of the order of Bullet's manifolds.
  std::sort(fresh.begin(), fresh.end(), [](const Fresh& x, const Fresh& y) { return x.key < y.key; });
  auto deliver = [](Collider& receiver, Collider& other, Vec3 vr, Vec3 vo, std::vector<ContactPoint> contacts) {
    GameObject& object = receiver.gameObject();
    if (!deliverable(object)) return;
    Collision c;
    c.collider = &other;
    c.rigidbody = other.attachedRigidbody();
    c.gameObject = &other.gameObject();
    c.transform = &other.transform();
    c.relativeVelocity = vo - vr;
    c.contacts = std::move(contacts);
    std::vector<Ref<Behaviour>> targets;
    for (Behaviour* b : object.getComponents<Behaviour>()) targets.emplace_back(b);
    const Ref<Collider> otherRef(&other);
    for (auto& t : targets)
      if (Behaviour* b = t.get(); b && otherRef.alive() && deliverable(object)) b->onCollisionEnter(c);
  };
  for (auto& f : fresh) {
    Collider* a = f.a.get();
    Collider* b = f.b.get();
    if (!a || !b) continue;
    std::vector<ContactPoint> onB = f.contactsOnA;
    // The second receiver sees the same contacts from the other side, so the normals turn round.
    for (auto& p : onB) p.normal = -p.normal;
    deliver(*a, *b, f.velocityA, f.velocityB, f.contactsOnA);
    // Both references are fetched again, because the first delivery may have destroyed either
    // collider.
    if ((a = f.a.get()) && (b = f.b.get())) deliver(*b, *a, f.velocityB, f.velocityA, std::move(onB));
  }
}

bool WorldImpl::isTriggerActor(const ColliderSlot& s) const {
  if (s.isCharacter || s.body) return true;
  // Map geometry never moves into anything by itself.
  if (s.collider->isStatic()) return false;
  // An attached body is one of the world's bodies on this object or above it: asking the few
  // bodies is cheaper than searching the components of every parent of every hit box.
  const Transform& t = s.collider->transform();
  for (const auto& b : bodies)
    if (t.isChildOf(b->rb->transform())) return true;
  return false;
}

// Trigger events are searched for from these colliders only, so two movable colliders with neither
// a body nor a mover never raise one.
std::vector<ColliderSlot*> WorldImpl::triggerActors() const {
  std::vector<ColliderSlot*> out;
  for (const auto& s : colliders)
    if (isTriggerActor(*s)) out.push_back(s.get());
  return out;
}

namespace {

// The slots of every proxy whose box meets the probe's.
struct TreeCollector : btBroadphaseAabbCallback {
  // Unlike AabbCollector this keeps movable triggers, because syncForStep has just refreshed the
  // tree for those that matter.
  const WorldImpl& world;
  std::vector<ColliderSlot*>& out;
  TreeCollector(const WorldImpl& w, std::vector<ColliderSlot*>& o) : world(w), out(o) {}
  bool process(const btBroadphaseProxy* proxy) override {
    if (auto* s = world.slotOf(static_cast<const btCollisionObject*>(proxy->m_clientObject))) out.push_back(s);
    return true;
  }
};

struct FoundPair {
  PairKey key;
  ColliderSlot* a;  // the lower id
  ColliderSlot* b;
};

}  // namespace

void WorldImpl::triggerEvents(const std::vector<ColliderSlot*>& actors) {
  // A trigger pair only needs to know whether the two shapes overlap, never how deep: the
  // tree's boxes give the candidates and shapesOverlap decides, as Bullet's contact test would.
  // The tree holds every pose an actor can pair with: syncForStep has posed each movable
  // trigger whose layer meets an actor's, and a trigger still waiting for its pose (btStale)
  // has a layer no actor meets.
  std::vector<FoundPair> now;
  std::vector<ColliderSlot*> candidates;
  for (ColliderSlot* sp : actors) {
    ColliderSlot& s = *sp;
    // Without a Bullet object the collider is not in the world.
    if (!s.object()) continue;
    candidates.clear();
    TreeCollector cb(*this, candidates);
    broadphase->aabbTest(bt(s.shape.aabb.min), bt(s.shape.aabb.max), cb);
    for (ColliderSlot* other : candidates) {
      // One trigger in the pair is enough; two solids are left to collisionEvents.
      if (other == &s || other->btStale || !(s.isTrigger() || other->isTrigger()) || !pairAllowed(s, *other)) continue;
      if (!shapesOverlap(s.shape, other->shape)) continue;
      const bool sFirst = s.id < other->id;
      now.push_back({{sFirst ? s.id : other->id, sFirst ? other->id : s.id}, sFirst ? &s : other, sFirst ? other : &s});
    }
  }
  // When both sides are actors the pair was found twice, once from each. Sorting puts the copies
  // next to each other and also gives the order that the comparison with triggerPairs relies on.
  std::sort(now.begin(), now.end(), [](const FoundPair& x, const FoundPair& y) { return x.key < y.key; });
  now.erase(std::unique(now.begin(), now.end(), [](const FoundPair& x, const FoundPair& y) { return x.key == y.key; }),
            now.end());
  // Most steps change nothing.
  if (std::equal(now.begin(), now.end(), triggerPairs.begin(), triggerPairs.end(),
                 [](const FoundPair& f, const std::pair<PairKey, TriggerPair>& e) { return f.key == e.first; }))
    return;
  // Both lists are sorted: one pass tells the pairs that ended, went on and began.
  std::vector<TriggerPair> exits;
  std::vector<std::pair<PairKey, TriggerPair>> enters;
  std::vector<std::pair<PairKey, TriggerPair>> next;
  next.reserve(now.size());
  auto old = triggerPairs.begin();
  // Old pairs that sort before the current one are gone, an equal one continues, and a missing one
  // is new. With old pairs 1-2 and 1-5 and new pairs 1-5 and 2-3, the first exits, 1-5 stays and
  // 2-3 enters.
  for (const FoundPair& f : now) {
    for (; old != triggerPairs.end() && old->first < f.key; ++old) exits.push_back(std::move(old->second));
    if (old != triggerPairs.end() && old->first == f.key) {
      next.push_back(std::move(*old++));
    } else {
      next.emplace_back(f.key, TriggerPair{f.a->ref, f.b->ref});
      enters.push_back(next.back());
    }
  }
  for (; old != triggerPairs.end(); ++old) exits.push_back(std::move(old->second));
  // The new state is in place before any callback, so a collider removed in one has its pairs
  // taken from this list, and `still` below notices.
  triggerPairs = std::move(next);
  // All exits are delivered before the first enter. The references are read again for each side,
  // since the first callback may destroy either collider.
  for (auto& p : exits) {
    if (Collider* a = p.a.get(); a && p.b.get()) deliverTrigger(*a, *p.b, false);
    if (Collider* b = p.b.get(); b && p.a.get()) deliverTrigger(*b, *p.a, false);
  }
  for (auto& entry : enters) {
    const PairKey& k = entry.first;
    TriggerPair& p = entry.second;
    // A callback may have ended the pair already.
    auto still = [&] { return hasTriggerPair(k) && p.a.get() && p.b.get() && p.a->inWorld() && p.b->inWorld(); };
    if (still()) deliverTrigger(*p.a, *p.b, true);
    if (still()) deliverTrigger(*p.b, *p.a, true);
  }
}

// A binary search, so triggerPairs must stay sorted by key; endPairsOf closes its gaps without
// reordering for the same reason.
bool WorldImpl::hasTriggerPair(const PairKey& k) const {
  const auto it = std::lower_bound(triggerPairs.begin(), triggerPairs.end(), k,
                                   [](const std::pair<PairKey, TriggerPair>& e, const PairKey& key) { return e.first < key; });
  return it != triggerPairs.end() && it->first == k;
}

void WorldImpl::endPairsOf(ColliderSlot& s, bool notify) {
  std::vector<Ref<Collider>> others;
  std::size_t kept = 0;
  // Moves the remaining pairs down over the removed ones and collects the other side of each
  // removed pair.
  for (std::size_t i = 0; i < triggerPairs.size(); ++i) {
    auto& e = triggerPairs[i];
    if (e.first.a == s.id || e.first.b == s.id) {
      others.push_back(e.first.a == s.id ? e.second.b : e.second.a);
      continue;
    }
    if (kept != i) triggerPairs[kept] = std::move(e);
    ++kept;
  }
  triggerPairs.erase(triggerPairs.begin() + static_cast<std::ptrdiff_t>(kept), triggerPairs.end());
  // Solid contacts are forgotten silently; only trigger pairs lead to an exit callback, and only
  // the other collider's object receives it.
  for (auto it = contactPairs.begin(); it != contactPairs.end();)
    it = (it->first.a == s.id || it->first.b == s.id) ? contactPairs.erase(it) : std::next(it);
  if (!notify) return;
  const Ref<Collider> self = s.ref;
  for (auto& o : others)
    if (Collider* other = o.get(); other && self.alive()) deliverTrigger(*other, *s.collider, false);
}

// ---------------------------------------------------------------- queries

void WorldImpl::rayCandidates(Vec3 from, Vec3 dir, float length, float expand, bool triggers,
                              std::vector<ColliderSlot*>& out) {
  if (triggers)
    for (ColliderSlot* s : movableTriggers)
      if (!s->poseStale && segmentMeetsBox(from, dir, length, expand, s->shape.aabb)) out.push_back(s);
  RayCollector cb(*this, out);
  for (int i = 0; i < 3; ++i) {
    // A direction component of zero gets a huge inverse in place of a division by zero. The signs
    // tell Bullet's tree test which face of a box the ray meets first on each axis.
    cb.m_rayDirectionInverse[i] = dir[i] == 0.0f ? btScalar(BT_LARGE_FLOAT) : btScalar(1.0) / dir[i];
    cb.m_signs[i] = cb.m_rayDirectionInverse[i] < 0.0f ? 1u : 0u;
  }
  // Counted in world units, because dir is unit length.
  cb.m_lambda_max = length;
  const btVector3 e(expand, expand, expand);
  // The boxes in the tree are widened by the sphere's radius, so a sweep that passes beside a box
  // still finds it.
  broadphase->rayTest(bt(from), bt(from + dir * length), cb, -e, e);
  sortUnique(out);
}

void WorldImpl::aabbCandidates(const Aabb& box, bool triggers, std::vector<ColliderSlot*>& out) {
  if (triggers)
    for (ColliderSlot* s : movableTriggers)
      if (!s->poseStale && box.intersects(s->shape.aabb)) out.push_back(s);
  AabbCollector cb(*this, out);
  broadphase->aabbTest(bt(box.min), bt(box.max), cb);
  sortUnique(out);
}

std::vector<SlotHit> WorldImpl::cast(Vec3 origin, Vec3 dir, float maxDistance, float radius, const CastFilter& f,
                                     bool all) {
  std::vector<SlotHit> out;
  // Bad input gives no hits and no error. An infinite distance is allowed and is shortened below.
  if (!finite(origin) || !finite(dir) || std::isnan(maxDistance) || maxDistance < 0.0f || !std::isfinite(radius) ||
      radius < 0.0f)
    return out;
  const float len = dir.magnitude();
  if (len < 1e-12f) return out;
  // Callers may pass a direction of any length; the hit distances stay in world units.
  const Vec3 d = dir / len;
  const float maxT = std::min(maxDistance, kMaxCastDistance);
  syncMovable(false);
  // Triggers are posed only when the query can report them, and pose groups only when the cast
  // passes near them.
  if (f.hitTriggers) {
    PassProbe probe;
    probe.segment = true;
    probe.from = origin;
    probe.dir = d;
    probe.length = maxT;
    probe.expand = radius;
    syncTriggersFor(probe);
  }
  std::vector<ColliderSlot*> candidates;
  rayCandidates(origin, d, maxT, radius, f.hitTriggers, candidates);
  for (ColliderSlot* s : candidates) {
    if (!passes(*s, f)) continue;
    // A plain ray takes its own path, since a sphere of zero radius would go through the costlier
    // edge tests on a box.
    const auto hit = radius > 0.0f ? sphereCastShape(s->shape, origin, radius, d, maxT) : rayShape(s->shape, origin, d, maxT);
    if (hit) out.push_back({s, *hit});
  }
  // Candidates arrive in id order and the sort is stable, so among equal distances the collider
  // registered first comes first.
  std::stable_sort(out.begin(), out.end(), [](const SlotHit& a, const SlotHit& b) { return a.hit.t < b.hit.t; });
  if (!all && out.size() > 1) out.resize(1);
  return out;
}

std::vector<Collider*> WorldImpl::overlapConvex(btCollisionObject& probe, const CastFilter& f) {
  syncMovable(false);
  if (f.hitTriggers) {
    btVector3 mn, mx;
    probe.getCollisionShape()->getAabb(probe.getWorldTransform(), mn, mx);
    PassProbe box;
    box.box = Aabb{sfv(mn), sfv(mx)};
    syncTriggersFor(box);
    // The contact test below reads Bullet's own poses, so the waiting ones are written now.
    for (ColliderSlot* s : movableTriggers)
      if (!s->poseStale) flushBullet(*s);
  }
  // Stale slots are refused here as well, because their objects are still in Bullet's tree at old
  // places.
  ContactCollector cb(*this, &probe, [&](const ColliderSlot& s) { return !s.poseStale && passes(s, f); });
  world->contactTest(&probe, cb);
  sortUnique(cb.found);
  std::vector<Collider*> out;
  for (ColliderSlot* s : cb.found) out.push_back(s->collider);
  return out;
}

}  // namespace physics_detail

// ---------------------------------------------------------------- PhysicsWorld

namespace {
RaycastHit toHit(const SlotHit& h) {
  RaycastHit r;
  r.point = h.hit.point;
  r.normal = h.hit.normal;
  r.distance = h.hit.t;
  r.collider = h.slot->ref;
  return r;
}
}  // namespace

PhysicsWorld::PhysicsWorld(Device& device) : device_(device), impl_(std::make_unique<WorldImpl>(*this)) {}

// Defined here because deleting the WorldImpl needs its full type.
PhysicsWorld::~PhysicsWorld() = default;

// The world is created the first time a device asks for it; later calls return the same one.
PhysicsWorld& PhysicsWorld::of(Device& device) {
  if (auto* w = device.system<PhysicsWorld>()) return *w;
  return device.addSystem<PhysicsWorld>(device);
}

Vec3 PhysicsWorld::gravity() const { return sfv(impl_->world->getGravity()); }

void PhysicsWorld::setGravity(Vec3 g) {
  if (!std::isfinite(g.x) || !std::isfinite(g.y) || !std::isfinite(g.z)) return;
  impl_->world->setGravity(bt(g));
  // Bodies that opted out of gravity are held at zero whenever the world's value changes.
  for (auto& b : impl_->bodies)
    if (b->btBody && !b->rb->useGravity()) b->btBody->setGravity(btVector3(0, 0, 0));
}

void PhysicsWorld::ignoreLayerCollision(int a, int b, bool ignore) {
  if (a < 0 || a >= layers::kCount || b < 0 || b >= layers::kCount) return;
  auto& m = impl_->ignore;
  if (ignore) {
    // Both rows are written, so a lookup from either layer gives the same answer; syncForStep
    // reads only the actor's row and depends on that.
    m[static_cast<size_t>(a)] |= layers::bit(b);
    m[static_cast<size_t>(b)] |= layers::bit(a);
  } else {
    m[static_cast<size_t>(a)] &= ~layers::bit(b);
    m[static_cast<size_t>(b)] &= ~layers::bit(a);
  }
}

bool PhysicsWorld::getIgnoreLayerCollision(int a, int b) const {
  if (a < 0 || a >= layers::kCount || b < 0 || b >= layers::kCount) return false;
  return !impl_->layersCollide(a, b);
}

// A layer outside 0..31 has no row and is reported as colliding with everything, in line with
// getIgnoreLayerCollision returning false for it.
LayerMask PhysicsWorld::collisionMask(int layer) const {
  if (layer < 0 || layer >= layers::kCount) return layers::kAll;
  return ~impl_->ignore[static_cast<size_t>(layer)];
}

std::optional<RaycastHit> PhysicsWorld::raycast(Vec3 origin, Vec3 direction, float maxDistance, LayerMask mask,
                                                QueryTriggers triggers) {
  const auto hits = impl_->cast(origin, direction, maxDistance, 0.0f, impl_->filter(mask, triggers), false);
  if (hits.empty()) return std::nullopt;
  return toHit(hits.front());
}

std::vector<RaycastHit> PhysicsWorld::raycastAll(Vec3 origin, Vec3 direction, float maxDistance, LayerMask mask,
                                                 QueryTriggers triggers) {
  std::vector<RaycastHit> out;
  for (const auto& h : impl_->cast(origin, direction, maxDistance, 0.0f, impl_->filter(mask, triggers), true))
    out.push_back(toHit(h));
  return out;
}

std::optional<RaycastHit> PhysicsWorld::linecast(Vec3 start, Vec3 end, LayerMask mask, QueryTriggers triggers) {
  const Vec3 d = end - start;
  const float len = d.magnitude();
  // Written this way round so that a NaN length is refused as well as a zero one.
  if (!(len > 0.0f)) return std::nullopt;
  // The unnormalised difference is enough, because cast normalises it; the length limits the reach
  // to `end`.
  return raycast(start, d, len, mask, triggers);
}

std::optional<RaycastHit> PhysicsWorld::sphereCast(Vec3 origin, float radius, Vec3 direction, float maxDistance,
                                                   LayerMask mask, QueryTriggers triggers) {
  const auto hits = impl_->cast(origin, direction, maxDistance, radius, impl_->filter(mask, triggers), false);
  if (hits.empty()) return std::nullopt;
  return toHit(hits.front());
}

std::vector<RaycastHit> PhysicsWorld::sphereCastAll(Vec3 origin, float radius, Vec3 direction, float maxDistance,
                                                    LayerMask mask, QueryTriggers triggers) {
  std::vector<RaycastHit> out;
  for (const auto& h : impl_->cast(origin, direction, maxDistance, radius, impl_->filter(mask, triggers), true))
    out.push_back(toHit(h));
  return out;
}

std::vector<Collider*> PhysicsWorld::overlapSphere(Vec3 center, float radius, LayerMask mask, QueryTriggers triggers) {
  std::vector<Collider*> out;
  if (!std::isfinite(center.x) || !std::isfinite(center.y) || !std::isfinite(center.z) || !std::isfinite(radius) ||
      radius < 0.0f)
    return out;
  const CastFilter f = impl_->filter(mask, triggers);
  impl_->syncMovable(false);
  if (f.hitTriggers) {
    PassProbe probe;
    // The box round the sphere decides which pose groups have to be posed.
    probe.box = Aabb{center - Vec3{radius, radius, radius}, center + Vec3{radius, radius, radius}};
    impl_->syncTriggersFor(probe);
  }
  const Vec3 e{radius, radius, radius};
  std::vector<ColliderSlot*> candidates;
  impl_->aabbCandidates({center - e, center + e}, f.hitTriggers, candidates);
  for (ColliderSlot* s : candidates)
    if (impl_->passes(*s, f) && sphereOverlapsShape(s->shape, center, radius)) out.push_back(s->collider);
  return out;
}

bool PhysicsWorld::checkSphere(Vec3 center, float radius, LayerMask mask, QueryTriggers triggers) {
  return !overlapSphere(center, radius, mask, triggers).empty();
}

std::vector<Collider*> PhysicsWorld::overlapCapsule(Vec3 p0, Vec3 p1, float radius, LayerMask mask,
                                                    QueryTriggers triggers) {
  const Vec3 axis = p1 - p0;
  const float len = axis.magnitude();
  if (!std::isfinite(len) || !std::isfinite(radius) || radius < 0.0f) return {};
  // Too short to give an axis for the rotation below; the capsule is a sphere in effect.
  if (len < 1e-6f) return overlapSphere(p0, radius, mask, triggers);
  // p0 and p1 are the centres of the end spheres, and Bullet's height counts just the part between
  // them: points 2 apart with radius 0.5 cover 3 units end to end.
  btCapsuleShape shape(std::max(radius, 1e-4f), len);
  btCollisionObject probe;
  probe.setCollisionShape(&shape);
  // Bullet's capsule stands along y round its middle, so it is turned from up to the axis and
  // placed halfway.
  probe.setWorldTransform(btTransform(bt(Quat::fromToRotation(Vec3::up(), axis)), bt((p0 + p1) * 0.5f)));
  return impl_->overlapConvex(probe, impl_->filter(mask, triggers));
}

bool PhysicsWorld::checkCapsule(Vec3 p0, Vec3 p1, float radius, LayerMask mask, QueryTriggers triggers) {
  return !overlapCapsule(p0, p1, radius, mask, triggers).empty();
}

std::vector<Collider*> PhysicsWorld::overlapBox(Vec3 center, Vec3 halfExtents, Quat rotation, LayerMask mask,
                                                QueryTriggers triggers) {
  const Vec3 h{std::fabs(halfExtents.x), std::fabs(halfExtents.y), std::fabs(halfExtents.z)};
  if (!std::isfinite(h.x) || !std::isfinite(h.y) || !std::isfinite(h.z) || !std::isfinite(center.x) ||
      !std::isfinite(center.y) || !std::isfinite(center.z))
    return {};
  const Vec3 box{std::max(h.x, 1e-4f), std::max(h.y, 1e-4f), std::max(h.z, 1e-4f)};
  btBoxShape shape(bt(box));
  // The same margin rule as for box colliders, so the probe's edges are rounded the way theirs
  // are.
  shape.setMargin(boxMargin(box));
  btCollisionObject probe;
  probe.setCollisionShape(&shape);
  probe.setWorldTransform(btTransform(bt(rotation.normalized()), bt(center)));
  return impl_->overlapConvex(probe, impl_->filter(mask, triggers));
}

void PhysicsWorld::syncTransforms() { impl_->syncAll(); }
std::size_t PhysicsWorld::colliderCount() const { return impl_->colliders.size(); }
std::size_t PhysicsWorld::bodyCount() const { return impl_->bodies.size(); }
std::size_t PhysicsWorld::triggerPairCount() const { return impl_->triggerPairs.size(); }

void PhysicsWorld::onFixedStep(float dt) {
  // A zero, negative or non-finite step does nothing at all: no simulation and no callbacks.
  if (dt > 0.0f && std::isfinite(dt)) impl_->step(dt);
}

// While a scene unloads, colliders that leave still lose their pairs but send no exit callbacks.
void PhysicsWorld::onSceneUnloading() { impl_->unloading = true; }
void PhysicsWorld::onSceneLoaded(int) { impl_->unloading = false; }

}  // namespace sf
