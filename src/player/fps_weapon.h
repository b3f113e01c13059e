#pragma once
// One weapon model: the first-person copy in the local rig or the third-person copy on a
// body other devices see, both reading one WeaponSet. Fires by fire type at a fixed fire
// rate, grows and decays spread, casts bullet rays with one wall penetration, counts
// ammunition (masked) and reloads by magazine or shell by shell. Third-person copies only
// cast rays for impacts; they never deal damage or count ammunition.

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/core/component.h"
#include "platform/core/task.h"
#include "platform/math/math.h"
#include "platform/physics/physics_types.h"
#include "shared/masked_int.h"

namespace sf {
class PhysicsWorld;
class MeshRenderer;
class Animation;
}  // namespace sf

namespace sitefall {

class PlayerWeapons;
class PlayerNetwork;
class SoldierAnimation;
class HitBox;
struct WeaponSet;
enum class FireType;

// Where a bullet ended: impacts in cast order and the body it reached, if any.
struct BulletTrace {
  enum class Impact { Concrete, Metal, Blood };
  struct Effect {
    Impact impact;
    sf::Vec3 point, normal;
  };
  std::vector<Effect> effects;
  std::optional<sf::RaycastHit> bodyHit;  // the "Body" collider reached
};

// The bullet ray: a first cast of `range`, one penetration of half the range (integer
// halving) through anything but "Metal"; a knife stops at its first hit without effects.
BulletTrace traceBullet(sf::PhysicsWorld& world, sf::Vec3 origin, sf::Vec3 direction, int range, bool knife);

// Magazine refill: the rounds moved from `reserve` into `magazine` (size `clipSize`).
void refillMagazine(int clipSize, int& magazine, int& reserve);

class FPSWeapon : public sf::Behaviour {
 public:
  // Set by the inventory.
  WeaponSet* wSettings = nullptr;
  bool isThirdPerson = false;
  sf::Ref<PlayerWeapons> playerWeapons;
  sf::Ref<PlayerNetwork> playerNetwork;
  sf::Ref<SoldierAnimation> soldierAnimation;
  int weaponIndex = 0;

  sf::Ref<sf::MeshRenderer> muzzleFlash, muzzleFlash2;
  // The second gun of the dual pistols, shown only for that fire type.
  sf::Ref<sf::GameObject> EliteDual;
  // The first-person clips ("idle", "fire", "fire2", "reload", "deploy", "reload2", "reload3",
  // "look") on the weapon object; found at the first take-out.
  sf::Animation* animationController = nullptr;
  // Builds the visible model below this object (meshes, muzzle flashes, the first-person clips);
  // run once by the first take-out, so copies never held (a remote player's first-person
  // weapons, weapons nobody carries) cost no objects. Empty once built.
  std::function<void(FPSWeapon&)> buildModel;
  void ensureModel() {
    if (buildModel) std::exchange(buildModel, {})(*this);
  }
  // Template of the shot's tracer (empty: none), drawn from the muzzle to where the shot ended.
  std::string tracerTemplate = "Tracer";
  std::string casingTemplate;  // template name; empty: no casings
  std::vector<sf::Transform*> casingSpawnPoints;

  // Throwables: template names ("Grenade" takes the thrower's team number appended), where
  // they leave the hand (defaults to the player's ThrowPoint) and the throw impulse.
  // Templates thrown or planted by this weapon ("C4n" is the planted bomb).
  std::string Grenade = "Grenade", Flash = "FlashBang", C4 = "C4n";
  sf::Transform* ThrowPoint = nullptr;
  sf::Transform* C4Throw = nullptr;
  float ForwardThrowForce = 8, UpwardThrowForce = 2;

  bool ShotGunReload = false;
  std::string weaponName;
  bool isReloading = false, isLooking = false;
  sf::Vec3 aimOffset, defaultPosition;
  int bulletRange = 500, knifeRange = 3;
  float nextFireTime = 0;
  bool setupDone = false, doneTaking = false;
  int animSay = 0;
  float highestBulletSpread = 2;
  float bulletSpread = 0;
  float timeToSpreadCooldown = 1;
  bool isFire = false;
  std::optional<sf::RaycastHit> automaticFire;

  // Shots fired since set-up (the fire schedule's own tally).
  int shotsFired = 0;
  int lastRayCount = 0;
  // The aim vector of the last shot's rays (before normalising), for inspection.
  std::vector<sf::Vec3> lastRays;

  // Plain ammunition counts; held masked.
  int bulletsLeft() const { return bulletsLeft_.get(); }
  int reserveBulletsLeft() const { return reserveLeft_.get(); }
  int defaultBulletsPerClip() const { return clipSize_.get(); }
  int defaultReserveBullets() const { return reserveSize_.get(); }
  // Raw masked words, to check that the plain count is not held in clear.
  std::int32_t maskedBulletsLeft() const { return bulletsLeft_.rawMasked(); }

  void Deploy();
  void Fire();
  void Fire2();
  void ReloadRemote();
  void LookWeapons();
  bool ReloadNetworkSync();
  void C4Fire2();
  void C4idle2();
  void C4Fire();
  void C4idle();
  bool RefillAmmo();

  FireType fireType() const;

  void onUpdate() override;

 private:
  void setupOnce();
  void writeCounts();
  void setCounts(int magazine, int reserve);
  void oneShot();
  void castRay(sf::Vec3 origin, sf::Vec3 direction);
  void damageHitBox(HitBox& box, sf::Vec3 point);
  void playClip(const std::string& name);
  // Plays a first-person clip from its start at `speed` (nothing without the clip).
  void playAnimation(const std::string& clip, float speed);
  void drawTracer(sf::Vec3 from, sf::Vec3 to);
  void throwOne(const std::string& templateName, bool grenade);
  void GrenadeShootm();
  void FlashShootm();
  void C4Shoot();
  sf::Task reloadSounds(bool onlyWhilePlanting);
  void spawnCasings();
  sf::Task muzzleSequence(int which);
  sf::Task spreadDecay();
  sf::Task magazineReload(bool initialDelay);
  sf::Task shellReload();
  sf::Task takeOut();
  sf::Task inspect();
  sf::Task automaticPulse();
  void shotOriginAndAim(sf::Vec3& origin, sf::Vec3& aim) const;

  MaskedInt clipSize_, reserveSize_, bulletsLeft_, reserveLeft_;
  bool spreadDecayRunning_ = false;
};

}  // namespace sitefall
