#pragma once
// The weapon inventory of one player. Only the part the networked player and the movement
// controller read is here so far; the inventory's lists, switching, firing and the third-person
// weapon effects fill in the marked operations.

#include <string>

#include "platform/core/component.h"

namespace sitefall {

class PlayerNetwork;
class SoldierAnimation;
class FPSController;

class PlayerWeapons : public sf::Behaviour {
 public:
  // The first-person camera of this rig (aim point of the state stream; turned on copies).
  sf::Transform* playerCamera = nullptr;
  // Index of the weapon in hand in the combined weapon list; -1 before the first selection.
  int globalWeaponIndex = -1;
  // A held-fire weapon is firing.
  bool isFiring = false;
  // The weapon in hand is a knife / the m246 / anything else (walk speed), or none.
  enum class HeldKind { None, Knife, M246, Other };
  HeldKind heldKind = HeldKind::None;

  sf::Ref<SoldierAnimation> soldierAnimation;
  sf::Ref<PlayerNetwork> playerNetwork;
  sf::Ref<FPSController> fpsController;

  // Set-up for the owner's device (local) or a copy.
  void QuickSetup(bool local) { isLocal = local; }
  bool isLocal = false;

  // Third-person effects of the remote calls; counted until the weapon code plays them.
  void FireRemote() { ++remoteFires; }
  void FireRemoteC4() { ++remoteC4Fires; }
  void IdleRemoteC4() { ++remoteC4Idles; }
  void SwitchWeaponRemote() { ++remoteSwitches; }
  // Reload of the held third-person weapon; false without one.
  bool ReloadNetworkSync() {
    if (globalWeaponIndex < 0) return false;
    ++remoteReloads;
    return true;
  }
  int remoteFires = 0, remoteC4Fires = 0, remoteC4Idles = 0, remoteSwitches = 0, remoteReloads = 0;
};

}  // namespace sitefall
