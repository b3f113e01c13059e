#pragma once
// The buy menu; drawn while the match controller's showBuyMenu is set.

#include "platform/core/component.h"

namespace sitefall {
class RoomController;

class BuyMenu : public sf::Behaviour {
 public:
  sf::Ref<RoomController> rc;
  // Open section: 1 pistols.
  int section = 1;
};
}  // namespace sitefall
