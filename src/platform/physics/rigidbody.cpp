/*
 * Holds the settings and velocities of one simulated body and passes them to Bullet while the
 * component is in a world. Enabling registers it with the device's world; disabling or destroying
 * it takes it out again. Setting changes are stored in fields first and then rebuild the body
 * through its slot. Velocities go straight to the Bullet object, and the fields stand in for it
 * when there is none.
 */
#include "platform/physics/rigidbody.h"

#include <algorithm>
#include <cmath>

#include "platform/physics/world_impl.h"

namespace sf {

using namespace physics_detail;

namespace {
bool finite(Vec3 v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }
float finiteOr(float v, float fallback) { return std::isfinite(v) ? v : fallback; }
}  // namespace

Rigidbody::~Rigidbody() {
  if (world_ && slot_) world_->impl().removeBody(*this);
}

void Rigidbody::onEnable() { PhysicsWorld::of(device()).impl().addBody(*this); }

void Rigidbody::onDisable() {
  if (world_) world_->impl().removeBody(*this);
}

void Rigidbody::onDestroy() {
  if (world_) world_->impl().removeBody(*this);
}

// Without a slot there is nothing to rebuild, and the new value just stays in its field.
void Rigidbody::changed() {
  if (world_ && slot_) world_->impl().rebuildBody(*slot_);
}

void Rigidbody::setMass(float m) {
  // Non-finite input keeps the current mass, and 0 or less becomes 0.0001, so the division by
  // mass_ in addForce stays defined.
  mass_ = std::max(1e-4f, finiteOr(m, mass_));
  changed();
}

void Rigidbody::setDrag(float d) {
  drag_ = std::max(0.0f, finiteOr(d, drag_));
  changed();
}

void Rigidbody::setAngularDrag(float d) {
  angularDrag_ = std::max(0.0f, finiteOr(d, angularDrag_));
  changed();
}

void Rigidbody::setUseGravity(bool on) {
  // An unchanged flag returns early, sparing the body a rebuild.
  if (on == useGravity_) return;
  useGravity_ = on;
  changed();
}

void Rigidbody::setKinematic(bool on) {
  if (on == isKinematic_) return;
  isKinematic_ = on;
  changed();
}

void Rigidbody::setFreezeRotation(bool on) {
  if (on == freezeRotation_) return;
  freezeRotation_ = on;
  changed();
}

Vec3 Rigidbody::velocity() const {
  if (slot_ && slot_->btBody) return sfv(slot_->btBody->getLinearVelocity());
  return velocity_;
}

void Rigidbody::setVelocity(Vec3 v) {
  if (!finite(v)) return;
  velocity_ = v;
  // A kinematic body only has the value stored; Bullet's velocity is left alone.
  if (slot_ && slot_->btBody && !isKinematic_) {
    slot_->btBody->setLinearVelocity(bt(v));
    // Bullet does not move a sleeping body, so a new velocity needs this to take effect.
    slot_->btBody->activate(true);
  }
}

Vec3 Rigidbody::angularVelocity() const {
  if (slot_ && slot_->btBody) return sfv(slot_->btBody->getAngularVelocity());
  return angularVelocity_;
}

void Rigidbody::setAngularVelocity(Vec3 w) {
  if (!finite(w)) return;
  // Frozen rotation stores zero too, so no old spin returns from the field.
  angularVelocity_ = freezeRotation_ ? Vec3{} : w;
  if (slot_ && slot_->btBody && !isKinematic_) {
    slot_->btBody->setAngularVelocity(bt(angularVelocity_));
    slot_->btBody->activate(true);
  }
}

void Rigidbody::applyVelocityChange(Vec3 dv) {
  if (isKinematic_) return;
  setVelocity(velocity() + dv);
}

void Rigidbody::addForce(Vec3 force, ForceMode mode) {
  if (!finite(force) || isKinematic_) return;
  switch (mode) {
    case ForceMode::Force:
    case ForceMode::Acceleration: {
      // Acceleration is scaled to a force: 3 at mass 2 applies 6. With no Bullet body, both of
      // these modes do nothing.
      const Vec3 f = mode == ForceMode::Force ? force : force * mass_;
      if (slot_ && slot_->btBody) {
        slot_->btBody->applyCentralForce(bt(f));
        slot_->btBody->activate(true);
      }
      break;
    }
    case ForceMode::Impulse:
      // An impulse of 10 at mass 2 adds 5 to the velocity, and works on the stored velocity when
      // there is no body.
      applyVelocityChange(force / mass_);
      break;
    case ForceMode::VelocityChange:
      applyVelocityChange(force);
      break;
  }
}

void Rigidbody::addRelativeForce(Vec3 force, ForceMode mode) { addForce(transform().rotation() * force, mode); }

void Rigidbody::addTorque(Vec3 torque, ForceMode mode) {
  if (!finite(torque) || isKinematic_ || freezeRotation_) return;
  btRigidBody* body = slot_ ? slot_->btBody.get() : nullptr;
  switch (mode) {
    case ForceMode::Force:
      if (body) body->applyTorque(bt(torque));
      break;
    case ForceMode::Acceleration:
      // Inverting the world inverse inertia gives the inertia, which turns an angular acceleration
      // into a torque: 5 about an axis with inertia 0.4 needs 2.
      if (body) body->applyTorque(body->getInvInertiaTensorWorld().inverse() * bt(torque));
      break;
    case ForceMode::Impulse:
      if (body) body->applyTorqueImpulse(bt(torque));
      break;
    case ForceMode::VelocityChange:
      setAngularVelocity(angularVelocity() + torque);
      break;
  }
  if (body) body->activate(true);
}

Vec3 Rigidbody::position() const { return transform().position(); }
Quat Rigidbody::rotation() const { return transform().rotation(); }

bool Rigidbody::isSleeping() const { return slot_ && slot_->btBody && !slot_->btBody->isActive(); }

void Rigidbody::wakeUp() {
  if (slot_ && slot_->btBody && !isKinematic_) slot_->btBody->activate(true);
}

void Rigidbody::sleep() {
  if (slot_ && slot_->btBody && !isKinematic_) {
    slot_->btBody->setLinearVelocity(btVector3(0, 0, 0));
    slot_->btBody->setAngularVelocity(btVector3(0, 0, 0));
    // Forced because Bullet's plain setter ignores the change on a body whose deactivation is
    // disabled.
    slot_->btBody->forceActivationState(ISLAND_SLEEPING);
  }
}

}  // namespace sf
