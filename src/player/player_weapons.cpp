/*
 * Keeps a player's weapons and turns requests into switching, aiming and firing. QuickSetup must
 * come first: it joins the lists into totalWeapons, whose positions are the weapon indices sent
 * between devices, so every device needs the same lists in the same order. On the local player,
 * keys raise request flags in the shared settings, and onUpdate then uses them up in turn: switch,
 * reload, fire, aim. A copy skips that update and acts only when PlayerNetwork calls the remote
 * methods. SwitchWeapon is the one place where the weapon in hand changes.
 */
#include "player/player_weapons.h"

#include <cmath>

#include "shared/pointer_routing.h"
#include "player/match_hooks.h"
#include "player/fps_controller.h"
#include "player/fps_weapon.h"
#include "player/player_network.h"
#include "shared/game_settings.h"
#include "shared/room_properties.h"

namespace sitefall {

namespace {
constexpr float kTwoPi = 6.2831855f;
// Positions in the settings' playerKeys, not key codes.
constexpr int kPrimaryKey = 2, kSecondaryKey = 3, kSpecialKey = 4, kFireKey = 0, kAimKey = 1, kReloadKey = 5;
}  // namespace

// Knife and SniperRifle fall to the default, in step with fireByType, where one press gives them
// one Fire call.
bool isHeldFire(FireType t) {
  switch (t) {
    case FireType::MachineGun:
    case FireType::m246:
    case FireType::Dual:
    case FireType::Pistol:
    case FireType::SniperRifleAuto:
    case FireType::Shotgun:
    case FireType::MachinePistol: return true;
    default: return false;
  }
}

float recoilKick(FireType t) {
  return t == FireType::Shotgun || t == FireType::SniperRifle || t == FireType::SniperRifleAuto ? 1.95f : 0.41f;
}

// Weapons and totalWeapons keep pointers to the list elements, so a list that grows or shrinks
// afterwards leaves them dangling until QuickSetup runs again.
void PlayerWeapons::prepareList(std::vector<WeaponSet>& list) {
  for (WeaponSet& set : list) {
    if (FPSWeapon* fp = set.firstPersonWeapon.get()) {
      fp->playerWeapons = this;
      fp->wSettings = &set;
      fp->playerNetwork = playerNetwork;
      fp->isThirdPerson = false;
      fp->highestBulletSpread = set.highestBulletSpread;
      fp->timeToSpreadCooldown = set.timeToSpreadCooldown;
      // All models start hidden; SwitchWeapon shows the chosen one.
      fp->gameObject().setActive(false);
    }
    if (FPSWeapon* tp = set.thirdPersonWeapon.get()) {
      tp->playerWeapons = this;
      tp->wSettings = &set;
      tp->soldierAnimation = soldierAnimation;
      tp->playerNetwork = playerNetwork;
      tp->isThirdPerson = true;
      tp->highestBulletSpread = set.highestBulletSpread;
      tp->timeToSpreadCooldown = set.timeToSpreadCooldown;
      tp->gameObject().setActive(false);
    }
    // Added even when a set lacks a model, so the indices do not depend on which models exist.
    totalWeapons.push_back(&set);
  }
}

void PlayerWeapons::QuickSetup(bool local) {
  isLocal = local;
  firstPersonWeapons = firstPersonAudioSource ? &firstPersonAudioSource->gameObject().transform() : &transform();
  // Emptied first, since the set-up may run again and would otherwise list each weapon twice.
  totalWeapons.clear();
  // This order defines the global index: with 3 primary and 2 secondary weapons, the first special
  // weapon is 5.
  for (auto* l : {&primaryWeapons, &secondaryWeapons, &specialWeapons, &Grenade, &Flash, &C4}) prepareList(*l);
  MeC4 = false;
  if (!local) return;
  // The rest position that onFixedUpdate sways around and returns to, taken before any sway has
  // moved it.
  defaultSwayPosition = firstPersonWeapons->localPosition();
  if (playerCamera) mainPlayerCamera = playerCamera->gameObject().getComponent<sf::Camera>();
  if (mainPlayerCamera) mainPlayerCamera->fieldOfView = settings(device()).defaultFOV;
  if (MatchHooks* m = matchHooks(device()); m && playerNetwork) m->setLocalInventory(this, &gameObject());
}

// Null for -1, the index before the first selection, and for anything past the end, so a received
// index can be passed in directly.
WeaponSet* PlayerWeapons::weaponAt(int index) const {
  return index >= 0 && index < static_cast<int>(totalWeapons.size()) ? totalWeapons[static_cast<size_t>(index)]
                                                                       : nullptr;
}

void PlayerWeapons::SwitchWeapon(FPSWeapon* w, bool firstPerson) {
  // Choosing the weapon already in hand does nothing: no second Deploy, and the aim stays as it
  // is.
  if (!w || w == currentSelectedWeapon.get()) return;
  if (FPSWeapon* cur = currentSelectedWeapon.get()) cur->gameObject().setActive(false);
  isAimed = false;
  currentSelectedWeapon = w;
  w->gameObject().setActive(true);
  // The first-person path works out the index that the state stream sends. On a copy PlayerNetwork
  // has already set the index from that stream.
  if (firstPerson) {
    for (size_t i = 0; i < totalWeapons.size(); ++i)
      if (totalWeapons[i]->firstPersonWeapon.get() == w) {
        globalWeaponIndex = static_cast<int>(i);
        w->weaponIndex = static_cast<int>(i);
      }
  }
  const FireType t = w->fireType();
  heldKind = t == FireType::Knife ? HeldKind::Knife : t == FireType::m246 ? HeldKind::M246 : HeldKind::Other;
  if (firstPerson) lastSwitchTime = device().time().time();
  // Comes after activation and the index update, so Deploy runs on an active weapon with its index
  // in place.
  w->Deploy();
}

// Slots are counted from the first kind held: without a primary, slot 1 is the secondary and slot
// 2 the special weapon. An empty slot or a position outside its list gives null, which
// SwitchWeapon ignores.
void PlayerWeapons::GetWeaponToSelect(int slot) {
  auto at = [](std::vector<WeaponSet>& l, int i) -> FPSWeapon* {
    return i >= 0 && i < static_cast<int>(l.size()) ? l[static_cast<size_t>(i)].firstPersonWeapon.get() : nullptr;
  };
  FPSWeapon* w = nullptr;
  if (hasPrimary()) {
    if (slot == 1) w = at(primaryWeapons, selectedPrimary);
    if (slot == 2) w = at(secondaryWeapons, selectedSecondary);
    if (slot == 3) w = at(specialWeapons, selectedSpecial);
  } else {
    if (slot == 1) w = at(secondaryWeapons, selectedSecondary);
    if (slot == 2) w = at(specialWeapons, selectedSpecial);
  }
  SwitchWeapon(w, true);
}

void PlayerWeapons::SwitchWeaponRemote() {
  // A copy shows the third-person model of the same entry the owner holds in first person.
  if (WeaponSet* s = weaponAt(globalWeaponIndex)) SwitchWeapon(s->thirdPersonWeapon.get(), false);
}

void PlayerWeapons::SwitchWeaponGrenade() {
  if (selectedGrenade >= 0 && selectedGrenade < static_cast<int>(Grenade.size()))
    SwitchWeapon(Grenade[static_cast<size_t>(selectedGrenade)].firstPersonWeapon.get(), true);
}
void PlayerWeapons::SwitchWeaponFlash() {
  if (selectedFlash >= 0 && selectedFlash < static_cast<int>(Flash.size()))
    SwitchWeapon(Flash[static_cast<size_t>(selectedFlash)].firstPersonWeapon.get(), true);
}
void PlayerWeapons::SwitchWeaponC4() {
  if (selectedC4 >= 0 && selectedC4 < static_cast<int>(C4.size()))
    SwitchWeapon(C4[static_cast<size_t>(selectedC4)].firstPersonWeapon.get(), true);
}
void PlayerWeapons::SwitchWeaponC4Show() {
  settings(device()).ShowMessageBombMe = true;
  SwitchWeaponC4();
}

// Returns to the main weapon after a throw or the bomb: the primary if one is held, else the
// secondary.
void PlayerWeapons::BombAfter() {
  auto fp = [](std::vector<WeaponSet>& l, int i) -> FPSWeapon* {
    return i >= 0 && i < static_cast<int>(l.size()) ? l[static_cast<size_t>(i)].firstPersonWeapon.get() : nullptr;
  };
  SwitchWeapon(hasPrimary() ? fp(primaryWeapons, selectedPrimary) : fp(secondaryWeapons, selectedSecondary), true);
}

void PlayerWeapons::FireRemote() {
  if (FPSWeapon* w = currentSelectedWeapon.get()) w->Fire();
}
void PlayerWeapons::FireRemoteC4() {
  if (FPSWeapon* w = currentSelectedWeapon.get()) w->C4Fire();
}
void PlayerWeapons::IdleRemoteC4() {
  if (FPSWeapon* w = currentSelectedWeapon.get()) w->C4idle();
}
bool PlayerWeapons::ReloadNetworkSync() {
  FPSWeapon* w = currentSelectedWeapon.get();
  if (!w) return false;
  return w->ReloadNetworkSync();
}

// Keys raise the same requests the touch controls do.
void PlayerWeapons::readKeys() {
  GameSettings& s = settings(device());
  sf::Input& in = device().input();
  // The slot keys name slots ("Primary Weapon" is digit 3, "Secondary Weapon" 2, "Special
  // Weapon" 1); the inventory numbers them from the primary when one is held, else from the
  // secondary. A key always selects, also after the grenade, flashbang or bomb took the hand.
  auto select = [&](int slot) {
    s.switchWeaponIndex = slot;
    // Slots start at 1, so 0 always differs from the chosen one and onUpdate selects even if the
    // slot is the same as before.
    previousWeaponIndex = 0;
  };
  if (in.getKeyDown(s.playerKeys[kPrimaryKey]) && hasPrimary()) select(1);
  if (in.getKeyDown(s.playerKeys[kSecondaryKey])) select(hasPrimary() ? 2 : 1);
  if (in.getKeyDown(s.playerKeys[kSpecialKey])) select(hasPrimary() ? 3 : 2);
  // Position 1 here, and 2 for the flashbang below, is what counts as carried; a throw sets the
  // position to 0, and the key then does nothing until it is set again.
  if (in.getKeyDown(sf::Key::Alpha4) && selectedGrenade == 1) SwitchWeaponGrenade();
  if (in.getKeyDown(sf::Key::Alpha5) && selectedFlash == 2) SwitchWeaponFlash();

  // With the mouse acting as a finger (--touch) the left button is the fire button's finger,
  // not the Fire key; and a click on a GUI control is that control's, not a shot.
  const auto isMouse = [](sf::Key k) { return k == sf::Key::Mouse0 || k == sf::Key::Mouse1 || k == sf::Key::Mouse2; };
  const bool mouseIsFinger = in.mouseActsAsTouch();
  const sf::Key fire = s.playerKeys[kFireKey], aim = s.playerKeys[kAimKey];
  if (!(mouseIsFinger && isMouse(fire))) {
    if (in.getKeyDown(fire) && !(isMouse(fire) && guiControlUnderMouse(device()))) {
      // Remembers that the press was accepted as fire, so releasing a press that began on a GUI
      // control neither throws nor clears anything.
      fireKeyDown = true;
      s.mobileFiring = true;
    }
    if (in.getKeyUp(fire) && fireKeyDown) {
      fireKeyDown = false;
      // Throwables leave the hand on release.
      if (FPSWeapon* w = currentSelectedWeapon.get()) {
        if (w->fireType() == FireType::GRENADE_LAUNCHER) s.grenadeShoot = true;
        if (w->fireType() == FireType::FlashBang) s.flashShoot = true;
      }
      s.mobileFiring = false;
    }
  }
  if (!(mouseIsFinger && isMouse(aim)) && in.getKeyDown(aim) && !(isMouse(aim) && guiControlUnderMouse(device())))
    s.mobileAiming = true;
  if (in.getKeyDown(s.playerKeys[kReloadKey])) s.mobileReloading = true;
}

void PlayerWeapons::fireByType(FPSWeapon& w) {
  GameSettings& s = settings(device());
  // The bomb button (or the Use key) held in a site raises the fire request for the bomb it
  // takes out; the gun still in hand until then does not fire.
  if (s.C4CreateUI && w.fireType() != FireType::C4) {
    // The flag is streamed, so copies stop firing as well.
    isFiring = false;
    return;
  }
  switch (w.fireType()) {
    case FireType::GRENADE_LAUNCHER:
    case FireType::FlashBang: {
      const bool grenade = w.fireType() == FireType::GRENADE_LAUNCHER;
      // Holding the button calls Fire2; the throw itself is the Fire below, on release.
      if (s.mobileFiring) w.Fire2();
      bool& shoot = grenade ? s.grenadeShoot : s.flashShoot;
      if (shoot) {
        w.Fire();
        // Cleared at once so that one release makes one throw. The position set to 0 marks the
        // item as spent, and the delay keeps the hand on it for 0.75 s before BombAfter switches.
        shoot = false;
        isFiring = false;
        (grenade ? selectedGrenade : selectedFlash) = 0;
        invoke("BombAfter", 0.75f, [this] { BombAfter(); });
      }
      break;
    }
    case FireType::C4: {
      FPSController* fc = fpsController.get();
      const bool inSite = fc && fc->C4tg;
      if (s.C4Fire) {
        if (s.mobileFiring) w.Fire();
        isFiring = false;
        invoke("BombAfter", 0.25f, [this] { BombAfter(); });
      }
      if (s.C4CreateUI && inSite && !s.AnimOn) {
        // Makes C4Fire2 run once per attempt and not on every frame the button is held in the
        // site.
        s.AnimOn = true;
        w.C4Fire2();
      } else if (s.C4CreateUI && !inSite && !s.AnimOn) {
        w.C4idle2();
        s.AnimOn = false;
      }
      if (s.C4idle) {
        w.C4idle2();
        // Lowered again so that the next attempt can start the animation.
        s.AnimOn = false;
      }
      break;
    }
    case FireType::SniperRifle:
    case FireType::Knife:
      if (s.mobileFiring) {
        w.Fire();
        // Uses up the press: another shot or stab needs a new one, unlike the default case, which
        // fires for as long as the request stays up.
        s.mobileFiring = false;
      }
      isFiring = false;
      break;
    default:
      if (s.mobileFiring) w.Fire();
      else isFiring = false;
      break;
  }
}

void PlayerWeapons::onUpdate() {
  if (!isLocal) return;
  GameSettings& s = settings(device());
  // Holds the carried grenade's clip at one round, and the next line does the same for the
  // flashbang; the size tests protect the fixed positions.
  if (selectedGrenade == 1 && Grenade.size() > 1) Grenade[1].bulletsPerClip = 1;
  if (selectedFlash == 2 && Flash.size() > 2) Flash[2].bulletsPerClip = 1;
  if (s.menuOpened) {
    // A window takes the mouse: a fire press held into it ends here, since its release goes
    // to the window (a click on a team, the buy menu) and would leave the gun firing.
    if (fireKeyDown) {
      fireKeyDown = false;
      s.mobileFiring = false;
    }
    isFiring = false;
    return;
  }
  readKeys();
  if (s.switchWeaponIndex != previousWeaponIndex) {
    const int top = hasPrimary() ? 3 : 2;
    // Stepping past the last slot wraps to the first: without a primary, 3 becomes 1. Values of 0
    // or below also become 1.
    if (s.switchWeaponIndex > top || s.switchWeaponIndex <= 0) s.switchWeaponIndex = 1;
    previousWeaponIndex = s.switchWeaponIndex;
    GetWeaponToSelect(s.switchWeaponIndex);
  }
  if (PlayerNetwork* pn = playerNetwork.get(); pn && !MeC4 && pn->playerTeam == 2) {
    const MatchHooks* rc = matchHooks(device());
    const FPSController* fc = fpsController.get();
    if (rc && rc->gameMode() == props::ModeBomb && (pn->MeName == s.C4Who || (fc && fc->C4XTG))) {
      invoke("SwitchWeaponC4Show", 0.5f, [this] { SwitchWeaponC4Show(); });
      // Lets the bomb be brought out once per set-up; QuickSetup clears it. Without it a new
      // switch would be scheduled on every frame.
      MeC4 = true;
    }
  }
  FPSWeapon* w = currentSelectedWeapon.get();
  if (!w || !w->wSettings) return;
  WeaponSet& ws = *w->wSettings;
  if (s.mobileReloading && !w->isReloading) w->ReloadRemote();
  // Cleared whether used or not, so a request made during a reload is dropped and not carried out
  // afterwards. The look request below works the same way.
  s.mobileReloading = false;
  if (s.mobileLook && !w->isLooking) w->LookWeapons();
  s.mobileLook = false;
  fireByType(*w);
  w = currentSelectedWeapon.get();  // a throw may have scheduled a switch, never done one here
  if (!w) return;

  if (ws.aimType != AimType::None && s.mobileAiming) {
    // Aiming is a toggle: each request flips it. A scope picture is set only when aiming with a
    // CameraOnly weapon that has one.
    isAimed = !isAimed;
    s.currentScopeTexture =
        isAimed && ws.aimType == AimType::CameraOnly && ws.scopeTexture ? ws.scopeTexture : sf::PictureRef{};
  }
  s.mobileAiming = false;
  // Comes after the toggle, so a request made during a reload cannot raise the aim.
  if (w->isReloading) isAimed = false;

  if (w->weaponName == "AUG" || w->weaponName == "SG552") {
    // The muzzle flash parts and the scope model swap: the former show from the hip, the latter
    // while aiming.
    if (scopeModelMuzleflash1) scopeModelMuzleflash1->setActive(!isAimed);
    if (scopeModelMuzleflash2) scopeModelMuzleflash2->setActive(!isAimed);
    if (scopeModel) scopeModel->setActive(isAimed);
  }

  // Blend share per frame, the same for view angle and weapon position so both arrive together: a
  // 0.02 s frame gives 0.38 of the remaining way.
  const float k = device().time().deltaTime() * 19.0f;
  if (sf::Camera* cam = mainPlayerCamera.get())
    cam->fieldOfView = sf::mathf::lerp(cam->fieldOfView, isAimed ? ws.aimFOV : s.defaultFOV, k);
  // A zero offset marks a weapon whose model stays put when aimed.
  if (w->aimOffset != sf::Vec3{}) {
    sf::Transform& t = w->transform();
    t.setLocalPosition(sf::Vec3::lerp(t.localPosition(), isAimed ? w->aimOffset : w->defaultPosition, k));
  }
  // Also covers an aim ended by a reload or a weapon switch, which does not pass through the
  // toggle above.
  if (!isAimed && s.currentScopeTexture) s.currentScopeTexture = {};
  // The target angle, not the blended one the camera has at the moment.
  s.currentFOV = isAimed ? ws.aimFOV : s.defaultFOV;
}

void PlayerWeapons::onFixedUpdate() {
  if (!isLocal || !firstPersonWeapons) return;
  const FPSController* fc = fpsController.get();
  if (!fc || !fc->isMoving || !fc->isGrounded) {
    // Restarts the wave, so walking begins from the rest position with no jump. Until then the rig
    // eases back, by a tenth of the way in a 0.02 s step.
    timer = 0;
    firstPersonWeapons->setLocalPosition(sf::Vec3::lerp(firstPersonWeapons->localPosition(), defaultSwayPosition,
                                                        device().time().fixedDeltaTime() * 5.0f));
    return;
  }
  currentBobbingSpeed = bobbingSpeed * fc->speed;
  const float wave = std::sin(timer);
  timer += currentBobbingSpeed;
  // Keeps the phase within one turn, where sine repeats and a float stays precise: 6.4 becomes
  // about 0.117.
  if (timer > kTwoPi) timer -= kTwoPi;
  if (wave != 0) {
    // Starts from the rest position each time, not from the current one, so the sway cannot add up
    // to a drift.
    sf::Vec3 p = defaultSwayPosition;
    p.z -= wave * bobbingAmount;
    firstPersonWeapons->setLocalPosition(p);
  }
}

void PlayerWeapons::onDestroy() {
  // Withdraws only its own registration; an inventory registered since then stays.
  if (MatchHooks* m = matchHooks(device()); m && m->localInventory() == this) m->setLocalInventory(nullptr, nullptr);
}

std::vector<WeaponSet>* PlayerWeapons::listOf(int type) {
  // The bomb list is left out, so it cannot be reached by type. The order must match selectedSlot,
  // or a type would pair one list with another's position.
  return itemSlot<std::vector<WeaponSet>>({&primaryWeapons, &secondaryWeapons, &specialWeapons, &Grenade, &Flash}, type);
}

int* PlayerWeapons::selectedSlot(int type) {
  return itemSlot<int>({&selectedPrimary, &selectedSecondary, &selectedSpecial, &selectedGrenade, &selectedFlash}, type);
}
const std::vector<WeaponSet>* PlayerWeapons::listOf(int type) const {
  // The cast only reuses the lookup above, which changes nothing, and the result is const again.
  return const_cast<PlayerWeapons*>(this)->listOf(type);
}

std::vector<BuyEntry> PlayerWeapons::list(int type) const {
  std::vector<BuyEntry> out;
  // A type without a list gives an empty result.
  if (const auto* l = listOf(type))
    for (const WeaponSet& w : *l) out.push_back(BuyEntry{w.name, w.weaponCost, w.gunPreview, {}});
  return out;
}

int PlayerWeapons::selected(int type) const {
  const int* s = const_cast<PlayerWeapons*>(this)->selectedSlot(type);
  return s ? *s : 0;
}

// Accepts positions inside the list only: 0 to 2 for three entries. It records the choice without
// touching the weapon in hand, which changes at the next switch.
void PlayerWeapons::setSelected(int type, int position) {
  const auto* l = listOf(type);
  if (!l || position < 0 || position >= static_cast<int>(l->size())) return;  // unknown entries are ignored
  if (int* s = selectedSlot(type)) *s = position;
}

}  // namespace sitefall
