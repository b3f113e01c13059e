#pragma once
// The scoreboard window with the team choice; drawn while the match controller's
// showScoreBoard is set.

#include "platform/core/component.h"

namespace sitefall {
class RoomController;

class Scoreboard : public sf::Behaviour {
 public:
  sf::Ref<RoomController> rc;
};
}  // namespace sitefall
