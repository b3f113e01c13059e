#pragma once
// Marks a ladder: a trigger volume tagged "Ladder" whose up axis is the climbing direction.

#include "platform/core/component.h"

namespace sitefall {

class LadderScript : public sf::Behaviour {
 public:
  sf::Transform* thisT = nullptr;

 protected:
  void onAwake() override { thisT = &transform(); }
  void onStart() override { thisT = &transform(); }
};

}  // namespace sitefall
