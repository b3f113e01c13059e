#pragma once
// A hit-box collider of a remote copy, bound to its player and body part (head, torso, limbs).

#include <array>
#include <functional>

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
  // A box bound to no player (a training target) reports the hit here instead.
  std::function<void(BodyPart part, sf::Vec3 point)> onStruck;

  void AssignVariables(PlayerNetwork* pn, BodyPart part) {
    playerNetwork = pn;
    bodyPart = part;
  }
  // A first-person bullet hit at world point `p`: stores the point in the victim's space, sets
  // the hit direction from it and applies the damage (damage.cpp).
  void Damage(std::array<int, 3> values, sf::Vec3 p);
};

}  // namespace sitefall
