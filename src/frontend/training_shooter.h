#pragma once
// The small third-person shooter set of the training levels: the player (an object tagged
// "Player" with a capsule mover; walks, turns and shoots a ray) and the enemy (stands, turns
// to the player when it sees it and fires back slowly; alive until its health is spent).
//
// The player reads the keyboard (W/A/S/D or arrows to walk and turn, Space or the left mouse
// button to fire) and the shared-state touch requests (moveDirection, lookDirection,
// mobileFiring), the same ones the training level's touch controls write.

#include "platform/core/component.h"
#include "platform/physics/character_controller.h"

namespace sitefall {

class TrainingEnemy;

class TrainingPlayer : public sf::Behaviour {
 public:
  float walkSpeed = 4.0f;       // units per second
  float turnSpeed = 120.0f;     // degrees per second at full key or pad deflection
  float fireInterval = 0.15f;   // seconds between shots
  float range = 100.0f;
  int damage = 34;
  float eyeHeight = 1.6f;
  int health = 100;

  bool isAlive() const { return health > 0; }
  // Casts a ray from the eye along the facing; damages an enemy it hits. False while the
  // shot is not ready or the player is down.
  bool Shoot();
  void Turn(float degrees);
  // Taken from an enemy's shot.
  void TakeDamage(int amount);

 protected:
  void onStart() override;
  void onUpdate() override;

 private:
  sf::CharacterController* cc_ = nullptr;
  float nextShot_ = 0;
};

class TrainingEnemy : public sf::Behaviour {
 public:
  int health = 100;
  float fireInterval = 1.5f;   // slow on purpose: this is training
  float sightRange = 40.0f;
  int damage = 6;
  float hitChance = 0.5f;
  float eyeHeight = 1.6f;

  // The alive test the level controller asks.
  bool isAlive() const { return health > 0; }
  void TakeDamage(int amount);

 protected:
  void onUpdate() override;

 private:
  float nextShot_ = 0;
};

// The player capsule of every scene: height 2, radius 0.4, centre (0, 1, 0), step 0.4, slope 45.
sf::CharacterController& addPlayerCapsule(sf::GameObject& object);

}  // namespace sitefall
