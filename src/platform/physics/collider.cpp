/*
 * Keeps a collider's stored settings in step with its entry in the physics world. Enabling
 * registers the collider with the device's world; disabling, destroying or freeing it takes it
 * out. Setters clean their input, store it and then notify the world: shape edits resync the slot,
 * while trigger and static changes go through colliderFlagsChanged. Without a slot, shape and
 * material edits are only stored, and geometry() builds its description from the stored values.
 */
#include "platform/physics/collider.h"

#include <algorithm>
#include <cmath>

#include "platform/physics/world_impl.h"

namespace sf {

namespace {
float finiteOr(float v, float fallback) { return std::isfinite(v) ? v : fallback; }
// All or nothing: one non-finite component discards the whole vector, so (1, NaN, 3) yields the
// fallback, not a mix.
Vec3 finiteOr(Vec3 v, Vec3 fallback) {
  return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z) ? v : fallback;
}
}  // namespace

Collider::~Collider() {
  // Normally gone through onDisable; this covers a component freed without its callbacks.
  if (world_ && slot_) world_->impl().removeCollider(*this, false);
}

void Collider::onEnable() { PhysicsWorld::of(device()).impl().addCollider(*this); }

void Collider::onDisable() {
  if (world_) world_->impl().removeCollider(*this, true);
}

void Collider::onDestroy() {
  if (world_) world_->impl().removeCollider(*this, true);
}

void Collider::setTrigger(bool trigger) {
  if (trigger == isTrigger_) return;
  isTrigger_ = trigger;
  if (world_) world_->impl().colliderFlagsChanged(*this);
}

void Collider::setStatic(bool isStatic) {
  if (isStatic == isStatic_) return;
  isStatic_ = isStatic;
  if (world_) world_->impl().colliderFlagsChanged(*this);
}

void Collider::setMaterial(PhysicsMaterial m) {
  // Bad numbers become fixed defaults here, not the previous values. This must precede the
  // comparison below, since NaN never equals itself and would defeat the early return.
  m.friction = std::max(0.0f, finiteOr(m.friction, 0.6f));
  m.bounciness = std::clamp(finiteOr(m.bounciness, 0.0f), 0.0f, 1.0f);
  if (m == material_) return;
  material_ = m;
  // From here on a slot implies a world: world_ is used unchecked.
  if (!slot_) return;
  if (slot_->body) {
    world_->impl().rebuildBody(*slot_->body);
  } else if (slot_->btObject) {
    slot_->btObject->setFriction(m.friction);
    slot_->btObject->setRestitution(m.bounciness);
  }
}

Rigidbody* Collider::attachedRigidbody() const {
  // The search starts at the collider's own object and climbs, so the nearest ancestor with a body
  // in the world wins; bodies outside it are passed over.
  for (const Transform* t = &transform(); t; t = t->parent())
    if (Rigidbody* rb = t->gameObject().findComponent<Rigidbody>([](const Rigidbody& r) { return r.inWorld(); }))
      return rb;
  return nullptr;
}

Aabb Collider::bounds() const {
  if (slot_) {
    // A moving trigger is posed only when something asks.
    if (slot_->lazyBullet) world_->impl().syncSlot(*slot_, false);
    return slot_->shape.aabb;
  }
  // With no slot there is no posed shape, so the result is a zero-size box at the object's origin,
  // ignoring the centre offset.
  const Vec3 p = transform().position();
  return {p, p};
}

void Collider::refresh() {
  if (slot_) world_->impl().syncSlot(*slot_, true);
}

void Collider::shapeChanged() {
  if (slot_) world_->impl().syncSlot(*slot_, true);
}

void BoxCollider::setCenter(Vec3 c) {
  center_ = finiteOr(c, center_);
  shapeChanged();
}

void BoxCollider::setSize(Vec3 s) {
  s = finiteOr(s, size_);
  size_ = {std::fabs(s.x), std::fabs(s.y), std::fabs(s.z)};
  shapeChanged();
}

ColliderGeometry BoxCollider::geometry() const {
  ColliderGeometry g;
  g.kind = ColliderGeometry::Kind::Box;
  g.center = center_;
  g.size = size_;
  return g;
}

void SphereCollider::setCenter(Vec3 c) {
  center_ = finiteOr(c, center_);
  shapeChanged();
}

void SphereCollider::setRadius(float r) {
  radius_ = std::fabs(finiteOr(r, radius_));
  shapeChanged();
}

ColliderGeometry SphereCollider::geometry() const {
  ColliderGeometry g;
  g.kind = ColliderGeometry::Kind::Sphere;
  g.center = center_;
  g.radius = radius_;
  return g;
}

void CapsuleCollider::setCenter(Vec3 c) {
  center_ = finiteOr(c, center_);
  shapeChanged();
}

void CapsuleCollider::setRadius(float r) {
  radius_ = std::fabs(finiteOr(r, radius_));
  shapeChanged();
}

void CapsuleCollider::setHeight(float h) {
  height_ = std::fabs(finiteOr(h, height_));
  shapeChanged();
}

void CapsuleCollider::setDirection(int d) {
  direction_ = std::clamp(d, 0, 2);
  shapeChanged();
}

ColliderGeometry CapsuleCollider::geometry() const {
  ColliderGeometry g;
  g.kind = ColliderGeometry::Kind::Capsule;
  g.center = center_;
  g.radius = radius_;
  // Height includes both caps, so it cannot drop below the diameter: radius 0.5 with height 0.6
  // reports 1.0. height_ itself stays 0.6 and counts again once the radius is 0.3 or less.
  g.height = std::max(height_, 2.0f * radius_);
  g.direction = direction_;
  return g;
}

}  // namespace sf
