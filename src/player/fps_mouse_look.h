#pragma once
// The look behaviour; the overview camera also uses it to follow a player.

#include "platform/core/component.h"

namespace sitefall {

class FPSMouseLook : public sf::Behaviour {
 public:
  sf::Ref<sf::GameObject> target;
  bool reachedTarget = true;
  // Follows a target, or nothing.
  void AssignTarget(sf::Transform* t) {
    if (t) {
      target = &t->gameObject();
      reachedTarget = false;
    } else {
      target.reset();
      reachedTarget = true;
    }
  }
};

}  // namespace sitefall
