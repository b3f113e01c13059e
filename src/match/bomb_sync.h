#pragma once
// The planted bomb for players who join late. Every device present at the plant creates its
// own copy from the planter's fire call, which a joiner never receives; so the master keeps
// the planted bomb in the room properties ("C4PlantedPos", the position; "C4PlantedAt", the
// service clock at the plant, -1 while no bomb is planted), and a device whose match starts
// while a bomb is planted creates its copy there with the countdown already run down. From
// then on the copy shares identity 166 and follows "Explode" and "Difuse2" like the others.
// Lives on the match-controller object.

#include "platform/core/component.h"

namespace sitefall {

namespace bomb {
inline constexpr const char* kPlantedPosKey = "C4PlantedPos";
inline constexpr const char* kPlantedAtKey = "C4PlantedAt";
}  // namespace bomb

class PlantedBombState : public sf::Behaviour {
 protected:
  void onUpdate() override;

 private:
  bool joinChecked_ = false;
  int written_ = -1;  // what the master last wrote: 1 planted, 0 none, -1 not yet
};

}  // namespace sitefall
