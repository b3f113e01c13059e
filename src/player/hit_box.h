#pragma once
// A hit-box collider of a remote copy, bound to its player and body part. The damage code
// adds the hit handling (direction and damage) on top of this binding.

#include "platform/core/component.h"
#include "platform/math/math.h"

namespace sitefall {

class PlayerNetwork;

enum class BodyPart { Head = 0, Torso = 1, Limbs = 2 };

class HitBox : public sf::Behaviour {
 public:
  BodyPart bodyPart = BodyPart::Torso;
  sf::Ref<PlayerNetwork> playerNetwork;
  sf::Vec3 cameraRelative;

  void AssignVariables(PlayerNetwork* pn, BodyPart part) {
    playerNetwork = pn;
    bodyPart = part;
  }
};

}  // namespace sitefall
