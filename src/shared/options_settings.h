#pragma once
// The options window: screen size, quality level and look sensitivity. Shown while the match
// controller's showOptions is set (or by the front end through its menu controller).

#include "platform/core/component.h"

namespace sitefall {

class RoomController;
class ConnectMenu;

class OptionsSettings : public sf::Behaviour {
 public:
  sf::Ref<ConnectMenu> cm;
  sf::Ref<RoomController> rc;
};

}  // namespace sitefall
