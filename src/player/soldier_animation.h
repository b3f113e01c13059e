#pragma once
// The third-person body animation of a player as other devices see it: legs by movement state
// and measured speed, the upper body by the weapon kind in hand (mixed from the lower spine
// up), both spine bones turned towards the aim point in the late update, a shake when hit and
// a fall when killed. Clips are states of the body's Animation component, named by the sets
// below (the soldier model's state names are the defaults).

#include <string>
#include <vector>

#include "platform/core/component.h"
#include "platform/math/math.h"

namespace sf {
class Animation;
}

namespace sitefall {

class PlayerNetwork;
class PlayerWeapons;
class FPSWeapon;
enum class FireType;

// Upper-body states of one weapon kind; an empty name is a missing clip.
struct WeaponAnimationSet {
  std::string idle, fire, ReloadT;
};
// Leg states of one stance; the side walks may be missing.
struct AnimationSet {
  std::string idle, walk_front, walk_front_left, walk_front_right, crouchDie;
};

class SoldierAnimation : public sf::Behaviour {
 public:
  // Design-time data; Setup finds the bones by name when these are unset.
  sf::Transform* spine1 = nullptr;
  sf::Transform* spine2 = nullptr;
  // Set-up poses the body lazily (its bones are written when something looks at them); every
  // hit box stays within this distance of the body's root in every pose.
  float poseBound = 3.0f;
  WeaponAnimationSet normalSet{"normal_idle", "normal_fire", ""}, ShotGunSet{"shotgun_idle", "shotgun_fire", "shotgun_reload"},
      pistolSet{"pistol_idle", "pistol_fire", "pistol_reload"}, knifeSet{"knife_idle", "knife_fire", ""},
      bombSet{"bomb_idle", "bomb_fire", ""}, eliteSet{"elite_idle", "elite_fire", "elite_reload"},
      m246Set{"m246_idle", "m246_fire", "m246_reload"}, C4Set{"c4_idle", "c4_fire", ""};
  AnimationSet standingSet{"stand_idle", "walk_front", "walk_front_left", "walk_front_right", ""},
      crouchSet{"crouch_idle", "crouch_walk_front", "crouch_walk_front_left", "crouch_walk_front_right", "crouch_die"};
  std::string reload = "reload", jumpPose = "jump_pose", HeadFalls = "fall_head";
  std::vector<std::string> killedFalls{"fall_back", "fall_forward", "fall_left", "fall_right"};

  const WeaponAnimationSet* currentWeaponAnimationSet = nullptr;
  const AnimationSet* currentAnimationSet = nullptr;
  std::string currentWalkAnimation, currentAnimationToPlay, previousAnimationPlayed;
  sf::Ref<FPSWeapon> previousSelectedWeapon;
  float forwardSpeed = 0, strafeSpeed = 0, speed = 0;
  sf::Vec3 velocity, lastPosition;
  sf::Animation* soldierAnimationComponent = nullptr;
  sf::Ref<PlayerWeapons> playerWeapons;
  sf::Ref<PlayerNetwork> playerNetwork;
  // Movement state from the player state stream (0 ground, 1 slow walk, 2 crouch, 3 air, 4 ladder).
  int movementState = 0;
  // The copy moved more than 0.1 units from its newest received position.
  bool isMoving = false;
  bool isKilled = false;
  sf::Vec2 hitPosition, currentHitPosition;
  sf::Quat referenceRotation;
  sf::Quat startParentRotationQ, startChildRotationQ, startParentRotationQ2, startChildRotationQ2;
  bool doneSetup = false;

  void Setup();
  void PlayFireAnimation();
  void PlayFireAnimationC4();
  void PlayFireC4Stop();
  void PlayİdleC4();
  void PlayReloadAnimation(float duration);
  void PlayKillAnimationHead();
  void PlayKillAnimation();
  void DoHitMovement();
  // Chooses the upper-body set of a weapon kind (public for the inventory and tests).
  const WeaponAnimationSet& setFor(FireType type);
  // Captures the reference pose of the spine bones (scheduled 0.15 s after Setup).
  void RecalculateBoneRotations();
  void CalculatePlayerSpeed();

 protected:
  void onLateUpdate() override;

 private:
  bool takeAnimation();
  void prepareFalls();
  void fall(const std::string& clip);
  sf::Task hitShake();
  sf::Transform* aimCamera() const;
  bool hasState(const std::string& name) const;
  void setSpeed(const std::string& name, float s);
  int previousMovementState_ = -1;
};

}  // namespace sitefall
