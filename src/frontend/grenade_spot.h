#pragma once
// A grenade pick-up spot of a map, as the level set-up links it: the match controller it
// reports to and its own transform. The pick-up itself belongs to the match.

#include "platform/core/component.h"

namespace sitefall {

class RoomController;

class GrenadeSpot : public sf::Behaviour {
 public:
  sf::Ref<RoomController> rc;
  sf::Transform* thisT = nullptr;
};

}  // namespace sitefall
