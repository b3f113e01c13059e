#pragma once
// What a training level asks of the player, as the level controller's enemy: each goal is
// "alive" until its task is done, so `LevelManager` clears the level ("Herkesöldü") the moment
// the task is done, exactly as it does when an enemy falls. Every goal watches the real match
// on the player's device (the local player, the weapons, the bomb, the room's players); none
// of them plays for the player.

#include <string>
#include <vector>

#include "platform/core/component.h"
#include "platform/math/math.h"

namespace sitefall {

class PlayerWeapons;

// The enemy a level controller watches.
class TrainingEnemy : public sf::Behaviour {
 public:
  virtual bool isAlive() const = 0;
};

// The local player's weapons, or nullptr before the player is spawned.
PlayerWeapons* localWeapons(sf::Device& device);

// Plates on posts, struck by the real weapons' bullets (each plate is a hit box bound to no
// player): a struck plate falls and turns red. With `drill` set, only plates struck after a
// reload and a weapon switch count (the reload-and-switch lesson).
class TrainingTargets : public TrainingEnemy {
 public:
  bool drill = false;
  bool isAlive() const override;
  int standing() const;
  int total() const { return static_cast<int>(plates_.size()); }
  bool reloaded() const { return reloaded_; }
  bool switched() const { return switched_; }
  // A plate at `position` (its centre) facing `yaw`; returns its object.
  sf::GameObject& addTarget(sf::Vec3 position, float yaw);
  void strike(size_t index);

 protected:
  void onUpdate() override;

 private:
  struct Plate {
    sf::Ref<sf::GameObject> object;
    bool down = false;
  };
  std::vector<Plate> plates_;
  bool reloaded_ = false, switched_ = false;
  int firstWeapon_ = -2;
};

// Cleared by a grenade that goes off (within `radius` of `centre`; anywhere when the radius is 0).
class TrainingGrenade : public TrainingEnemy {
 public:
  sf::Vec3 centre;
  float radius = 0.0f;
  bool isAlive() const override { return !hit_; }

 protected:
  void onUpdate() override;

 private:
  struct Seen {
    const void* id;
    sf::Vec3 at;
    bool exploded;
  };
  std::vector<Seen> seen_;
  bool hit_ = false;
};

// Cleared once the local player holds a primary weapon (bought in the buy menu).
class TrainingPurchase : public TrainingEnemy {
 public:
  bool isAlive() const override;
  // The lesson has no clock: the buy time lasts until the purchase is made.
  void onUpdate() override;
};

// Cleared once the bomb lies planted (planting) or once it is defused (defusing). For the
// defusing lesson the level plants the bomb itself at `plantAt` as each round starts: the
// player's device is the master of the level's room and grants the plant ("PlantC4") as it
// grants a player's, so the bomb, its clock and the defusal follow the match's rules.
class TrainingBomb : public TrainingEnemy {
 public:
  bool defuse = false;
  sf::Vec3 plantAt;
  float plantYaw = 0;
  bool isAlive() const override;

 protected:
  void onUpdate() override;

 private:
  void plantForTheLesson();
  bool planted_ = false, defused_ = false;
  float askAgain_ = 0;
};

// The level's bots on team `team`: cleared once each of `count` of them has died once.
class TrainingOpponents : public TrainingEnemy {
 public:
  int team = 2;
  int count = 1;
  bool isAlive() const override;
  int fallen() const;
};

}  // namespace sitefall
