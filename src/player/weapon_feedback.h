#pragma once
// What the local player's view shows of his own weapon besides the model: a hit marker at the
// crosshair for a moment after a bullet reaches a body, and the weapon's name and picture
// after each switch. Lives on the first-person camera, so only the owner's device draws it
// (a copy's rig is inactive). The GUI controls are named "HitMarker" and "WeaponBanner".

#include "platform/core/component.h"
#include "platform/gui/style.h"

namespace sitefall {

class PlayerWeapons;

class WeaponFeedback : public sf::Behaviour {
 public:
  static constexpr float kHitMarkerSeconds = 0.25f;
  static constexpr float kBannerSeconds = 1.6f;
  sf::Ref<PlayerWeapons> weapons;

 protected:
  void onGui() override;

 private:
  sf::gui::StylePtr marker_, name_;
};

}  // namespace sitefall
