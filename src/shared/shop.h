#pragma once
// What the buy menu and the inventory exchange: an entry of a weapon list as the menu shows it,
// and the inventory's side of a purchase. The menu (match) and the inventory (player) both use
// these; neither includes the other.

#include <string>
#include <vector>

#include "platform/core/assets.h"
#include "shared/masked_int.h"

namespace sitefall {

// One weapon-set entry as the menu needs it: the first-person object's name (shown and used to
// find the entry again in the inventory), the catalogue price and the preview picture.
struct BuyEntry {
  std::string name;
  int weaponCost = 0;
  sf::PictureRef gunPreview;
  MaskedInt obfuscatedPrice;  // filled by the menu
};

// The local player's inventory as the buy menu reaches it. The inventory implements it and
// registers itself with BuyMenu::setLocalInventory while the local player lives.
class BuyInventory {
 public:
  virtual ~BuyInventory() = default;
  // The list of an item type (1..5) in inventory order.
  virtual std::vector<BuyEntry> list(int type) const = 0;
  virtual int selected(int type) const = 0;
  virtual void setSelected(int type, int position) = 0;
  // Equips the weapon of a slot (1 primary or secondary, 2 secondary or special, 3 special).
  virtual void GetWeaponToSelect(int slot) = 0;
};

}  // namespace sitefall
