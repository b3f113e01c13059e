#pragma once
// The weapon inventory of one player: six lists of weapon settings (primary, secondary,
// special, grenade, flashbang, bomb), the selection in each, the weapon in hand, aiming and
// zoom, weapon bobbing, and the per-frame translation of the shared-state touch requests
// (and the key bindings) into actions on the held FPSWeapon. On remote copies the behaviour
// is disabled and only the switching and relay operations run, on the third-person copies.
//
// Slot convention: primary entries 0 and 1 stand for "no primary" (a primary is owned when
// selectedPrimary > 1); the owned grenade is Grenade[1], the owned flashbang Flash[2].
// totalWeapons is the six lists in that order; globalWeaponIndex indexes it on every device.

#include <memory>
#include <string>
#include <vector>

#include "shared/weapon_records.h"
#include "shared/shop.h"
#include "platform/audio/audio.h"
#include "platform/core/component.h"
#include "platform/render/components.h"
#include "shared/masked_int.h"

namespace sitefall {

class PlayerNetwork;
class SoldierAnimation;
class FPSController;
class FPSWeapon;

enum class WeaponType { Primary = 0, Secondary = 1, Special = 2, Grenade = 3, Flash = 4, C4 = 5 };

// Held types fire while the button is down and are streamed as "firing".
bool isHeldFire(FireType t);
// View kick of one shot (halved by the movement controller's crouch / slow walk).
float recoilKick(FireType t);

// Settings of one weapon, shared by its first-person and third-person copies.
struct WeaponSet {
  std::string name;  // object name of the first-person copy
  sf::Ref<FPSWeapon> firstPersonWeapon, thirdPersonWeapon;
  int weaponCost = 0;
  FireType fireType = FireType::MachineGun;
  float timeToDeploy = 1, reloadTime = 1, fireRate = 0.05f;
  float clipOutTime = 0, clipInTime = 0, clipPullTime = 0;
  // Magazine / reserve size; once used, the current counts (the HUD shows them).
  int bulletsPerClip = 30, reserveBullets = 150;
  int headDamage = 30, torsoDamage = 15, limbsDamage = 10;
  std::string fireSound, clipOut, clipIn, clipPull, takeInSound;
  AimType aimType = AimType::None;
  float aimFOV = 60;
  // Local position of the aim marker (zero: none); gives the ironsight offset.
  sf::Vec3 aimObject;
  bool hasAimObject = false;
  sf::PictureRef scopeTexture, gunPreview;
  MaskedInt obfuscatedPrice;
  bool showThis = true;
  // Spread of this weapon (copied to its FPSWeapon copies at set-up).
  float highestBulletSpread = 2, timeToSpreadCooldown = 1;
  bool placeholder = false;  // stands for "no weapon" at a reserved slot
};

class PlayerWeapons : public sf::Behaviour, public BuyInventory {
 public:
  // The first-person camera of this rig (aim point of the state stream; turned on copies).
  sf::Transform* playerCamera = nullptr;
  // Audio sources whose objects hold the first-person weapons / the third-person ones.
  sf::Ref<sf::AudioSource> firstPersonAudioSource, thirdPersonAudioSource;
  // Impact templates (names; empty: no effect).
  std::string concreteParticles, metalParticles, bloodParticles;
  sf::Ref<sf::GameObject> scopeModel, scopeModelMuzleflash1, scopeModelMuzleflash2;

  std::vector<WeaponSet> primaryWeapons, secondaryWeapons, specialWeapons, Grenade, Flash, C4;
  // The six lists concatenated (copies; the FPSWeapon copies point into the lists).
  std::vector<WeaponSet*> totalWeapons;
  int selectedPrimary = 0, selectedSecondary = 0, selectedSpecial = 0, selectedGrenade = 0, selectedFlash = 0,
      selectedC4 = 0;

  sf::Vec3 defaultSwayPosition;
  float bobbingSpeed = 0.0135f, bobbingAmount = 0.0175f;
  float timer = 0, currentBobbingSpeed = 0;
  sf::Transform* firstPersonWeapons = nullptr;
  sf::Ref<FPSWeapon> currentSelectedWeapon;
  // Index of the weapon in hand in totalWeapons; -1 before the first selection.
  int globalWeaponIndex = -1;
  // A held-fire weapon is firing.
  bool isFiring = false;
  // The Fire key's press was taken as a shot (a click on a GUI control is not).
  bool fireKeyDown = false;
  // The weapon in hand is a knife / the m246 / anything else (walk speed), or none.
  enum class HeldKind { None, Knife, M246, Other };
  HeldKind heldKind = HeldKind::None;

  sf::Ref<SoldierAnimation> soldierAnimation;
  sf::Ref<PlayerNetwork> playerNetwork;
  sf::Ref<FPSController> fpsController;
  sf::Ref<sf::Camera> mainPlayerCamera;
  bool isAimed = false;
  bool MeC4 = false;
  int previousWeaponIndex = 0;
  bool isLocal = false;

  // Set-up for the owner's device (local) or a copy; prepares the lists into totalWeapons.
  void QuickSetup(bool local);
  void SwitchWeapon(FPSWeapon* w, bool firstPerson);
  void GetWeaponToSelect(int slot) override;
  void SwitchWeaponRemote();
  void SwitchWeaponGrenade();
  void SwitchWeaponFlash();
  void SwitchWeaponC4();
  void SwitchWeaponC4Show();
  void BombAfter();
  void FireRemote();
  void FireRemoteC4();
  void IdleRemoteC4();
  // Reload of the held third-person weapon; false without one.
  bool ReloadNetworkSync();
  // Feedback for the local player's view: the crosshair's aim test found an enemy marker
  // (red crosshair), the game time of the last hit on a body (hit marker) and of the last
  // weapon switch (the weapon's name and picture are shown for a moment).
  bool enemyInSight = false;
  float lastHitTime = -1, lastSwitchTime = -1;

  // Settings at an index of totalWeapons; nullptr out of range (indexes arrive from other devices).
  WeaponSet* weaponAt(int index) const;
  bool hasPrimary() const { return selectedPrimary > 1; }

  // BuyInventory: item types (ItemType) 1 primary, 2 secondary, 3 special, 4 grenade, 5 flashbang.
  std::vector<BuyEntry> list(int type) const override;
  int selected(int type) const override;
  void setSelected(int type, int position) override;

  void onUpdate() override;
  void onFixedUpdate() override;
  void onDestroy() override;

 private:
  void prepareList(std::vector<WeaponSet>& list);
  void fireByType(FPSWeapon& w);
  void readKeys();
  std::vector<WeaponSet>* listOf(int type);
  const std::vector<WeaponSet>* listOf(int type) const;
  // The selected position of an item type's list (shared/shop.h), or nullptr.
  int* selectedSlot(int type);
};

}  // namespace sitefall
