/*
 * Draws two short-lived overlays for the local player's weapon without timers of its own: the
 * weapons object holds the times of the last hit and the last switch, and their age on each GUI
 * pass decides what shows. Copies of other players get nothing, nor does a killed player. The text
 * styles are built on the first pass that gets beyond those checks and are kept for later ones.
 */
#include "player/weapon_feedback.h"

#include "platform/core/device.h"
#include "platform/gui/gui_system.h"
#include "player/fps_weapon.h"
#include "player/player_network.h"
#include "player/player_weapons.h"

namespace sitefall {

void WeaponFeedback::onGui() {
  PlayerWeapons* pw = weapons.get();
  if (!pw || !pw->isLocal) return;
  if (const PlayerNetwork* pn = pw->playerNetwork.get(); pn && pn->playerKilled) return;
  sf::gui::Gui& g = sf::gui::guiOf(device());
  if (!marker_) {
    marker_ = sf::gui::Style::make("hitMarker");
    marker_->fontSize = 30;
    marker_->alignment = sf::gui::TextAnchor::MiddleCenter;
    marker_->normal.textColor = sf::Color{1, 0.25f, 0.2f, 0.95f};
    name_ = sf::gui::Style::make("weaponBanner");
    name_->fontSize = 18;
    name_->alignment = sf::gui::TextAnchor::MiddleCenter;
    name_->normal.textColor = sf::Color::white();
  }
  const float now = device().time().time();
  const float w = static_cast<float>(g.screenWidth()), h = static_cast<float>(g.screenHeight());
  // A negative time means there was no hit yet. After a hit at 10.0 the marker shows while the
  // clock is below 10.25.
  if (pw->lastHitTime >= 0 && now - pw->lastHitTime < kHitMarkerSeconds) {
    g.setNextControlName("HitMarker");
    g.label({w / 2 - 20, h / 2 - 20, 40, 40}, "\xC3\x97", *marker_);  // a multiplication sign
  }
  const FPSWeapon* held = pw->currentSelectedWeapon.get();
  // The settings must exist because the picture and the fallback name are both read through them.
  if (held && held->wSettings && pw->lastSwitchTime >= 0 && now - pw->lastSwitchTime < kBannerSeconds) {
    const float top = h - 190;
    if (held->wSettings->gunPreview)
      g.drawTexture({w / 2 - 70, top, 140, 52}, held->wSettings->gunPreview, sf::gui::ScaleMode::ScaleToFit);
    g.setNextControlName("WeaponBanner");
    g.label({w / 2 - 150, top + 52, 300, 26}, held->weaponName.empty() ? held->wSettings->name : held->weaponName,
            *name_);
  }
}

}  // namespace sitefall
