#pragma once
// The inventory content of a player rig: the six weapon lists filled from the weapon
// catalogue, a first-person model for every weapon built from simple shapes (box body,
// barrel, magazine, muzzle flash), a third-person copy on the body, and the HUD's view of
// the inventory (RoomUI::inventory).

#include "content/weapons/catalogue.h"
#include "hud/room_ui.h"
#include "player/player_weapons.h"

namespace sitefall::content {

// Inventory settings of a catalogue record; an aimFOV of 0 takes `defaultFOV`. The gun preview
// is `preview` when given, else painted anew.
WeaponSet weaponSetOf(const WeaponSpec& spec, float defaultFOV, sf::PictureRef preview = nullptr);

// A weapon's buy-menu picture: a shipped weapon's is painted once per process and shared by every
// device, any other record's once per device and shared by every inventory on it.
sf::PictureRef gunPreviewOf(sf::Device& device, const WeaponSpec& spec);

// Fills the six lists of `weapons` from a team's catalogue lists and builds the copies:
// first-person models under `firstPersonHolder` (which also carries the first-person audio
// source), third-person models under `thirdPersonHolder` if given. Placeholders get no copies.
void fillInventory(PlayerWeapons& weapons, const TeamWeapons& team, sf::Transform& firstPersonHolder,
                   sf::Transform* thirdPersonHolder);

// What the HUD reads of an inventory, and the switches it asks for.
HudInventory readHudInventory(const PlayerWeapons& weapons);
HudInventoryAccess hudInventoryAccess();

// Hands the HUD access to the match controller's RoomUI (the shared state's match controller) once it
// exists, and on the local player keeps the crosshair's colour (red while the aim test finds an
// enemy, yellow otherwise); added to the player template.
class InventoryHudLink : public sf::Behaviour {
 public:
  void onUpdate() override;

 private:
  bool linked_ = false;
};

}  // namespace sitefall::content
