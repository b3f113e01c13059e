#pragma once
// A networked player object, on the owner's device and as a copy on every other device.

#include "platform/core/component.h"
#include "player/fps_controller.h"

namespace sitefall {

class PlayerNetwork : public sf::Behaviour {
 public:
  bool playerKilled = false;
  // The movement controller on the owner's device; empty on copies.
  sf::Ref<FPSController> fpsController;
};

}  // namespace sitefall
