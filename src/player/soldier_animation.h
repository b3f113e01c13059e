#pragma once
// The third-person body animation of a player as other devices see it. So far it holds what
// the networked player writes into it; the body animation code drives the clips from these.

#include "platform/core/component.h"
#include "platform/math/math.h"

namespace sitefall {

class PlayerNetwork;
class PlayerWeapons;

class SoldierAnimation : public sf::Behaviour {
 public:
  // Movement state from the player state stream (0 ground, 1 slow walk, 2 crouch, 3 air, 4 ladder).
  int movementState = 0;
  // The copy moved more than 0.1 units from its newest received position.
  bool isMoving = false;
  bool isKilled = false;
  bool doneSetup = false;
  sf::Ref<PlayerWeapons> playerWeapons;
  sf::Ref<PlayerNetwork> playerNetwork;

  void Setup() { doneSetup = true; }
};

}  // namespace sitefall
