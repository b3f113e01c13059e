#pragma once
// A grenade pick-up spot of a map (one per child of "Hegrenades", linked by the level set-up)
// and its availability clock `GrenadeOpen`. A spot hands one grenade to a local player who has
// none and is available again 120 s later. Spots are per device.

#include <functional>

#include "platform/core/component.h"

namespace sitefall {

class RoomController;
class PlayerWeapons;

class GrenadeOpen : public sf::Behaviour {
 public:
  bool upGrenade = true;
  sf::Ref<sf::GameObject> GrenadeDownMe;  // the model shown while a grenade is available
  float timeLeftShow = 120.0f;

 protected:
  void onFixedUpdate() override;
};

class GrenadeSpot : public sf::Behaviour {
 public:
  // Set by the level set-up.
  sf::Ref<RoomController> rc;
  sf::Transform* thisT = nullptr;
  // Design time; a spot without its GrenadeOpen gets one on its own object at start.
  sf::Ref<GrenadeOpen> go;
  sf::Ref<sf::GameObject> sgr;
  float distanceToBuyLimit = 2.0f;
  float distance = -1.0f;
  bool isInside = false;
  // Without a design-time model the spot builds one ("GrenadeSpotModel": a crate with a
  // grenade), hidden while the spot is empty and shown again when it refills.
  // The grenade hand-over: when the selected grenade position is not 1 it sets it to 1, fills
  // entry 1 to one grenade if empty and returns true; false when the player already has one.
  // Unset, the spot hands over to the local player's inventory (handOver).
  std::function<bool()> giveGrenade;
  static bool handOver(PlayerWeapons& weapons);

 protected:
  void onStart() override;
  void onFixedUpdate() override;
};

}  // namespace sitefall
