#pragma once
// The local player's movement controller.

#include "platform/core/component.h"

namespace sitefall {

class FPSController : public sf::Behaviour {
 public:
  bool C4tg = false;       // in bomb site A or B
  bool Diffusetg = false;  // at the planted bomb
  bool C4XTG = false;      // this team-2 player picked up a dropped bomb box
};

}  // namespace sitefall
