/*
 * Runs both sides of a small ray-shooting fight, each behaviour stepping itself once per frame.
 * Keys and touch requests merge into one walk and turn for the player, whose shots call the
 * enemy's TakeDamage; the enemy finds the player by tag, needs a clear line of sight and answers
 * through the player's TakeDamage. Updates, shots and damage all stop once health is 0.
 */
#include "frontend/training_shooter.h"

#include <algorithm>

#include "platform/core/device.h"
#include "platform/physics/physics_world.h"
#include "shared/game_settings.h"

namespace sitefall {

// Height 2 around a centre at y 1 spans y 0 to 2, so the object's position is at its feet, and eye
// heights are added to that.
sf::CharacterController& addPlayerCapsule(sf::GameObject& object) {
  auto& cc = object.addComponent<sf::CharacterController>(2.0f, 0.4f, sf::Vec3{0, 1, 0});
  cc.setStepOffset(0.4f);
  cc.setSlopeLimit(45.0f);
  // Casts of the shooters pass their own capsule.
  object.setLayer(sf::layers::kIgnoreRaycast);
  return cc;
}

void TrainingPlayer::onStart() {
  cc_ = getComponent<sf::CharacterController>();
  if (!cc_) cc_ = &addPlayerCapsule(gameObject());
}

void TrainingPlayer::Turn(float degrees) {
  transform().setRotation(sf::Quat::angleAxis(degrees, sf::Vec3::up()) * transform().rotation());
}

// Negative amounts count as 0. The two alive tests let only the killing hit reach the restart, so
// it is scheduled once: at 6 a hit, 100 health is 4 after 16 hits and 0 after the 17th.
void TrainingPlayer::TakeDamage(int amount) {
  if (!isAlive()) return;
  health = std::max(0, health - std::max(0, amount));
  if (isAlive()) return;
  device().log().info("Training player down");
  // Back to the start of the level after a moment.
  invoke("Restart", 2.0f, [this] { device().loadScene(device().activeSceneIndex()); });
}

void TrainingPlayer::onUpdate() {
  if (!isAlive() || !cc_) return;
  sf::Device& d = device();
  const sf::Input& in = d.input();
  GameSettings& gs = settings(d);
  const float dt = d.time().deltaTime();

  sf::Vec2 move = gs.moveDirection;
  if (in.getKey(sf::Key::W) || in.getKey(sf::Key::UpArrow)) move.y += 1;
  if (in.getKey(sf::Key::S) || in.getKey(sf::Key::DownArrow)) move.y -= 1;
  if (in.getKey(sf::Key::D)) move.x += 1;
  if (in.getKey(sf::Key::A)) move.x -= 1;
  float turn = gs.lookDirection.x;
  if (in.getKey(sf::Key::RightArrow)) turn += 1;
  if (in.getKey(sf::Key::LeftArrow)) turn -= 1;
  // Stick and keys add up: a stick at 0.7 plus W gives 1.7, used as 1.
  move.x = std::clamp(move.x, -1.0f, 1.0f);
  move.y = std::clamp(move.y, -1.0f, 1.0f);
  turn = std::clamp(turn, -1.0f, 1.0f);

  if (turn != 0) Turn(turn * turnSpeed * dt);
  const sf::Vec3 dir = transform().right() * move.x + transform().forward() * move.y;
  cc_->simpleMove(dir * walkSpeed);

  if (gs.mobileFiring || in.getKey(sf::Key::Space) || in.getMouseButton(0)) Shoot();
}

bool TrainingPlayer::Shoot() {
  sf::Device& d = device();
  if (!isAlive() || d.time().time() < nextShot_) return false;
  // Set before the cast, so a miss costs the interval too, and also returns true. At 34 damage,
  // 100 health goes 66, 32, 0.
  nextShot_ = d.time().time() + fireInterval;
  const sf::Vec3 eye = transform().position() + sf::Vec3{0, eyeHeight, 0};
  auto hit = sf::PhysicsWorld::of(d).raycast(eye, transform().forward(), range, sf::layers::kDefaultRaycast,
                                             sf::QueryTriggers::Ignore);
  if (!hit) return true;
  if (sf::GameObject* o = hit->gameObject())
    if (auto* enemy = o->getComponentInParent<TrainingEnemy>()) enemy->TakeDamage(damage);
  return true;
}

void TrainingEnemy::TakeDamage(int amount) {
  if (!isAlive()) return;
  health = std::max(0, health - std::max(0, amount));
  if (!isAlive()) {
    // Falls over where it stood.
    transform().setRotation(sf::Quat::angleAxis(-90, transform().right()) * transform().rotation());
  }
}

void TrainingEnemy::onUpdate() {
  sf::Device& d = device();
  if (!isAlive()) return;
  sf::GameObject* playerObject = d.findWithTag("Player");
  if (!playerObject) return;
  auto* player = playerObject->getComponent<TrainingPlayer>();
  const sf::Vec3 eye = transform().position() + sf::Vec3{0, eyeHeight, 0};
  const sf::Vec3 target = playerObject->transform().position() + sf::Vec3{0, 1.2f, 0};
  const sf::Vec3 to = target - eye;
  const float dist = to.magnitude();
  if (dist > sightRange || dist < 1e-4f) return;
  // Nothing solid between the two (the player's capsule is passed by default casts).
  if (sf::PhysicsWorld::of(d).linecast(eye, target, sf::layers::kDefaultRaycast, sf::QueryTriggers::Ignore)) return;
  const sf::Vec3 flat{to.x, 0, to.z};
  // Only the horizontal part is used, which keeps the enemy upright; a player straight above or
  // below leaves no direction to normalise.
  if (flat.magnitude() > 1e-4f) transform().setRotation(sf::Quat::lookRotation(flat.normalized()));
  if (d.time().time() < nextShot_) return;
  // A miss spends the interval as well. The average is 0.5 * 6 health per 1.5 seconds, or 2 a
  // second.
  nextShot_ = d.time().time() + fireInterval;
  if (player && d.random().value() < hitChance) player->TakeDamage(damage);
}

}  // namespace sitefall
