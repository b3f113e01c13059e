#include "platform/physics/character_controller.h"

#include <algorithm>
#include <cmath>
#include <functional>

#include "platform/physics/world_impl.h"

namespace sf {

using namespace physics_detail;

namespace {

bool finite(Vec3 v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }
float finiteOr(float v, float fallback) { return std::isfinite(v) ? v : fallback; }

// Normals whose y is above this count as "below" contacts (the floor, slopes of any angle
// short of a wall); below its negative as "above" (ceilings).
constexpr float kFloorNormalY = 0.0871557f;  // cos 85 degrees
constexpr int kSlideIterations = 4;
constexpr float kTiny = 1e-5f;

struct SweepHit {
  float t = 0;
  Vec3 normal;
  Vec3 point;
  ColliderSlot* slot = nullptr;
};

// Bullet's sweep reports a surface once the moving shape comes within a millimetre of it; a
// collider further than this from everything the sweep covers can never be hit.
constexpr float kSweepSlack = 0.03f;

// A shape holding everything the capsule `c` covers while it moves by `delta`, grown by `slack`:
// a capsule for upright moves, a box for level moves, else a capsule around the centre's path.
WorldShape sweptBound(const WorldShape& c, Vec3 delta, float slack) {
  WorldShape w;
  const bool upright = c.a.x == c.b.x && c.a.z == c.b.z;
  const float half = 0.5f * (c.b - c.a).magnitude();
  if (upright && delta.x == 0.0f && delta.z == 0.0f) {
    w.kind = ShapeKind::Capsule;
    w.radius = c.radius + slack;
    const float lo = std::min({c.a.y, c.b.y, c.a.y + delta.y, c.b.y + delta.y});
    const float hi = std::max({c.a.y, c.b.y, c.a.y + delta.y, c.b.y + delta.y});
    w.a = {c.a.x, lo, c.a.z};
    w.b = {c.a.x, hi, c.a.z};
    w.center = (w.a + w.b) * 0.5f;
  } else if (upright && delta.y == 0.0f) {
    const float len = delta.magnitude();
    w.kind = ShapeKind::Box;
    w.center = c.center + delta * 0.5f;
    w.rotation = Quat::lookRotation(delta / len, Vec3::up());
    w.halfExtents = {c.radius + slack, half + c.radius + slack, 0.5f * len + c.radius + slack};
  } else {
    w.kind = ShapeKind::Capsule;
    w.radius = c.radius + half + slack;
    w.a = c.center;
    w.b = c.center + delta;
    w.center = (w.a + w.b) * 0.5f;
  }
  computeBounds(w);
  return w;
}

// Closest hit of a swept capsule whose normal faces against the motion: contacts the mover
// is only leaving, or sliding along, do not stop it. Candidates out of `reach` are skipped
// before Bullet's costly time-of-impact search.
struct SweepCallback : btCollisionWorld::ConvexResultCallback {
  const WorldImpl& world;
  const std::function<bool(const ColliderSlot&)>& accept;
  btVector3 dir;
  WorldShape reach;
  const btCollisionObject* hitObject = nullptr;
  btVector3 normal{0, 0, 0};
  btVector3 point{0, 0, 0};

  SweepCallback(const WorldImpl& w, const std::function<bool(const ColliderSlot&)>& a, btVector3 d, const WorldShape& r)
      : world(w), accept(a), dir(d), reach(r) {}

  bool needsCollision(btBroadphaseProxy* proxy) const override {
    const ColliderSlot* s = world.slotOf(static_cast<const btCollisionObject*>(proxy->m_clientObject));
    return s && accept(*s) && shapesOverlap(s->shape, reach);
  }

  btScalar addSingleResult(btCollisionWorld::LocalConvexResult& r, bool normalInWorldSpace) override {
    btVector3 n = normalInWorldSpace ? r.m_hitNormalLocal
                                     : r.m_hitCollisionObject->getWorldTransform().getBasis() * r.m_hitNormalLocal;
    if (n.length2() < 1e-12f) return m_closestHitFraction;
    n.normalize();
    if (n.dot(dir) > -1e-3f) return m_closestHitFraction;
    if (r.m_hitFraction < m_closestHitFraction) {
      m_closestHitFraction = r.m_hitFraction;
      hitObject = r.m_hitCollisionObject;
      normal = n;
      point = r.m_hitPointLocal;
    }
    return m_closestHitFraction;
  }
};

}  // namespace

namespace physics_detail {

std::uint8_t WorldImpl::moveCharacter(CharacterController& cc, Vec3 motion) {
  ColliderSlot* self = static_cast<Collider&>(cc).slot_;
  // The mover passes through triggers: only solids need their current poses.
  syncMovable(false);
  if (!self || !self->btObject || !self->btShape) return cc.flags_;
  Transform& t = cc.transform();
  const Vec3 start = t.position();
  Vec3 c = self->shape.center;
  const float radius = self->shape.radius;
  const float skin = std::clamp(cc.skinWidth(), 0.001f, 0.5f * radius);
  const float minWalkY = std::cos(std::clamp(cc.slopeLimit(), 0.0f, 180.0f) * mathf::kDeg2Rad) - 1e-4f;
  const auto* shape = static_cast<const btConvexShape*>(self->btShape.get());
  GameObject& me = cc.gameObject();
  const int myLayer = me.layer();
  const std::function<bool(const ColliderSlot&)> accept = [&](const ColliderSlot& o) {
    return &o != self && !o.isTrigger() && layersCollide(myLayer, o.gameObject().layer()) && !related(o.gameObject(), me);
  };

  auto place = [&](Vec3 p) {
    self->btObject->setWorldTransform(btTransform(btQuaternion::getIdentity(), bt(p)));
  };
  // Sweeps reach one skin further than the move, so contacts within the skin count.
  auto sweep = [&](Vec3 from, Vec3 delta) -> std::optional<SweepHit> {
    const float len = delta.magnitude();
    if (len < kTiny) return std::nullopt;
    const Vec3 dir = delta / len;
    const float reach = len + skin;
    WorldShape at = self->shape;
    const Vec3 shift = from - at.center;
    at.center = from;
    at.a += shift;
    at.b += shift;
    SweepCallback cb(*this, accept, bt(dir), sweptBound(at, dir * reach, kSweepSlack));
    world->convexSweepTest(shape, btTransform(btQuaternion::getIdentity(), bt(from)),
                           btTransform(btQuaternion::getIdentity(), bt(from + dir * reach)), cb, 0);
    if (!cb.hitObject) return std::nullopt;
    SweepHit h;
    h.t = cb.m_closestHitFraction * reach;
    h.normal = sfv(cb.normal);
    h.point = sfv(cb.point);
    h.slot = slotOf(cb.hitObject);
    return h;
  };
  // How far to go towards a hit so that `skin` stays between the capsule and the surface.
  auto travel = [&](const SweepHit& h, Vec3 dir) {
    const float facing = std::max(-Vec3::dot(dir, h.normal), 0.25f);
    return std::max(0.0f, h.t - skin / facing);
  };
  auto walkable = [&](Vec3 n) { return n.y >= minWalkY && n.y > kFloorNormalY; };

  // Standing on the rounded edge of a step gives a tilted contact normal: the surface just
  // beyond the contact tells whether the mover stands on flat ground there.
  auto surfaceWalkable = [&](const SweepHit& h, Vec3 centre) {
    if (walkable(h.normal)) return true;
    if (!h.slot || h.normal.y <= kFloorNormalY) return false;
    const Vec3 out = Vec3{h.point.x - centre.x, 0, h.point.z - centre.z}.normalized();
    const auto probe = rayShape(h.slot->shape, h.point + out * 0.02f + Vec3::up() * 0.05f, Vec3::down(), 0.1f);
    return probe && walkable(probe->normal);
  };

  struct Outcome {
    Vec3 c;
    std::uint8_t flags = kCollidedNone;
    bool walkableGround = false;
    bool sideBlocked = false;
    std::vector<SweepHit> touched;
  };
  const Vec3 side{motion.x, 0, motion.z};
  const Vec3 sideDir = side.normalized();
  const float up = std::max(motion.y, 0.0f);
  const float down = std::max(-motion.y, 0.0f);

  // One attempt: up (the upward part of the move plus the step height), sideways (sliding
  // along walls and up walkable slopes), then down (the downward part plus the step taken back).
  auto attempt = [&](Vec3 from, float stepUp) {
    Outcome o;
    o.c = from;
    float raised = 0;
    if (up + stepUp > kTiny) {
      if (auto h = sweep(o.c, {0, up + stepUp, 0})) {
        raised = std::min(travel(*h, Vec3::up()), up + stepUp);
        o.touched.push_back(*h);
        o.flags |= kCollidedAbove;
      } else {
        raised = up + stepUp;
      }
      o.c.y += raised;
    }
    const float stepUsed = std::max(0.0f, raised - up);

    Vec3 remaining = side;
    for (int i = 0; i < kSlideIterations && remaining.magnitude() > kTiny; ++i) {
      const auto h = sweep(o.c, remaining);
      if (!h) {
        o.c += remaining;
        break;
      }
      const float len = remaining.magnitude();
      const Vec3 dir = remaining / len;
      const float go = std::min(travel(*h, dir), len);
      o.c += dir * go;
      o.touched.push_back(*h);
      Vec3 left = dir * (len - go);
      if (walkable(h->normal)) {
        o.flags |= kCollidedBelow;
        o.walkableGround = true;
        left = Vec3::projectOnPlane(left, h->normal);
      } else {
        o.sideBlocked = true;
        o.flags |= h->normal.y < -kFloorNormalY ? kCollidedAbove : kCollidedSides;
        Vec3 wall{h->normal.x, 0, h->normal.z};
        if (wall.sqrMagnitude() < 1e-8f) break;
        wall = wall.normalized();
        left -= wall * Vec3::dot(left, wall);
      }
      // Never turn back against the intended direction (no jitter in corners).
      if (Vec3::dot(Vec3{left.x, 0, left.z}, sideDir) <= 0.0f && left.y <= 0.0f) break;
      remaining = left;
    }

    remaining = {0, -(stepUsed + down), 0};
    for (int i = 0; i < kSlideIterations && remaining.magnitude() > kTiny; ++i) {
      const auto h = sweep(o.c, remaining);
      if (!h) {
        o.c += remaining;
        break;
      }
      const float len = remaining.magnitude();
      const Vec3 dir = remaining / len;
      const float go = std::min(travel(*h, dir), len);
      o.c += dir * go;
      o.touched.push_back(*h);
      o.flags |= h->normal.y > kFloorNormalY ? kCollidedBelow : kCollidedSides;
      if (surfaceWalkable(*h, o.c)) {
        o.walkableGround = true;
        break;
      }
      o.walkableGround = false;
      // Too steep to stand on: slide down along it, never up.
      Vec3 left = Vec3::projectOnPlane(dir * (len - go), h->normal);
      if (left.y > 0.0f) left.y = 0.0f;
      remaining = left;
    }
    return o;
  };

  Outcome result;
  if (cc.detectCollisions()) {
    // Out of anything the mover was placed in or grew into. Bullet's contact test, which works
    // out how deep, runs only when some solid overlaps the capsule at all: it pushes only for
    // overlaps deeper than 1e-4, and shapesOverlap agrees with it on every one of those.
    std::vector<ColliderSlot*> near;
    auto overlapsSolid = [&](Vec3 at) {
      WorldShape probe = self->shape;
      const Vec3 shift = at - probe.center;
      probe.center = at;
      probe.a += shift;
      probe.b += shift;
      computeBounds(probe);
      near.clear();
      aabbCandidates(probe.aabb, false, near);
      return std::any_of(near.begin(), near.end(),
                         [&](const ColliderSlot* o) { return accept(*o) && shapesOverlap(o->shape, probe); });
    };
    for (int i = 0; i < 4; ++i) {
      if (!overlapsSolid(c)) break;
      place(c);
      ContactCollector cb(*this, self->btObject.get(), accept);
      world->contactTest(self->btObject.get(), cb);
      if (cb.deepest > -1e-4f) break;
      const Vec3 push = cb.push;
      c += push + push.normalized() * 1e-3f;
    }
    // Steps are taken only from walkable ground: never up a too-steep slope.
    const bool canStep = cc.isGrounded() && cc.onWalkableGround_ && side.magnitude() > kTiny;
    result = attempt(c, canStep ? std::max(cc.stepOffset(), 0.0f) : 0.0f);
    if (canStep && result.sideBlocked) {
      // The lifted mover may be stopped by a low ceiling that it could walk under.
      Outcome flat = attempt(c, 0.0f);
      if (Vec3::dot(flat.c - c, sideDir) > Vec3::dot(result.c - c, sideDir) + 1e-4f) result = std::move(flat);
    }
    c = result.c;
  } else {
    c += motion;
  }
  const std::uint8_t flags = result.flags;
  const std::vector<SweepHit>& touched = result.touched;

  const Vec3 offset = t.transformPoint(cc.center()) - t.position();
  t.setPosition(c - offset);
  syncSlot(*self, true);
  const float dt = owner.device().time().deltaTime();
  cc.velocity_ = dt > 0.0f ? (t.position() - start) / dt : Vec3{};
  cc.flags_ = flags;
  cc.onWalkableGround_ = result.walkableGround;

  // Tell the mover's behaviours about each collider it touched, once per move.
  if (!touched.empty()) {
    const float moveLength = motion.magnitude();
    const Vec3 moveDir = motion.normalized();
    std::vector<std::uint64_t> seen;
    std::vector<std::pair<Ref<Collider>, SweepHit>> hits;
    for (const auto& h : touched) {
      if (!h.slot || std::find(seen.begin(), seen.end(), h.slot->id) != seen.end()) continue;
      seen.push_back(h.slot->id);
      hits.emplace_back(h.slot->ref, h);
    }
    std::vector<Ref<Behaviour>> targets;
    for (Behaviour* b : me.getComponents<Behaviour>()) targets.emplace_back(b);
    const Ref<CharacterController> ccRef(&cc);
    for (auto& [ref, h] : hits) {
      for (auto& tb : targets) {
        Behaviour* b = tb.get();
        Collider* other = ref.get();
        if (!b || !other || !ccRef.alive() || !b->isActiveAndEnabled()) continue;
        ControllerColliderHit hit;
        hit.controller = &cc;
        hit.collider = other;
        hit.gameObject = &other->gameObject();
        hit.transform = &other->transform();
        hit.rigidbody = other->attachedRigidbody();
        hit.point = h.point;
        hit.normal = h.normal;
        hit.moveDirection = moveDir;
        hit.moveLength = moveLength;
        b->onControllerColliderHit(hit);
      }
    }
  }
  return flags;
}

}  // namespace physics_detail

std::uint8_t CharacterController::move(Vec3 motion) {
  if (!finite(motion)) return flags_;
  if (motion.magnitude() < minMoveDistance_) return flags_;
  if (!world() || !inWorld()) {
    transform().setPosition(transform().position() + motion);
    const float dt = device().time().deltaTime();
    velocity_ = dt > 0.0f ? motion / dt : Vec3{};
    flags_ = kCollidedNone;
    return flags_;
  }
  return world()->impl().moveCharacter(*this, motion);
}

bool CharacterController::simpleMove(Vec3 speed) {
  if (!finite(speed)) return isGrounded();
  const float dt = device().time().deltaTime();
  const Vec3 g = world() ? world()->gravity() : Vec3{0, -9.81f, 0};
  if (isGrounded()) simpleFallSpeed_ = {};
  simpleFallSpeed_ += g * dt;
  move(Vec3{speed.x, 0, speed.z} * dt + simpleFallSpeed_ * dt);
  return isGrounded();
}

void CharacterController::setCenter(Vec3 c) {
  if (!finite(c)) return;
  center_ = c;
  shapeChanged();
}

void CharacterController::setHeight(float h) {
  height_ = std::fabs(finiteOr(h, height_));
  shapeChanged();
}

void CharacterController::setRadius(float r) {
  radius_ = std::fabs(finiteOr(r, radius_));
  shapeChanged();
}

void CharacterController::setSlopeLimit(float degrees) { slopeLimit_ = std::clamp(finiteOr(degrees, slopeLimit_), 0.0f, 180.0f); }
void CharacterController::setStepOffset(float offset) { stepOffset_ = std::max(0.0f, finiteOr(offset, stepOffset_)); }
void CharacterController::setSkinWidth(float width) { skinWidth_ = std::max(0.0001f, finiteOr(width, skinWidth_)); }
void CharacterController::setMinMoveDistance(float d) { minMoveDistance_ = std::max(0.0f, finiteOr(d, minMoveDistance_)); }

ColliderGeometry CharacterController::geometry() const {
  ColliderGeometry g;
  g.kind = ColliderGeometry::Kind::UprightCapsule;
  g.center = center_;
  g.radius = radius_;
  g.height = std::max(height_, 2.0f * radius_);
  return g;
}

}  // namespace sf
