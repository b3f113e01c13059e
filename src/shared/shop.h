#pragma once
// What the buy menu and the inventory exchange: an entry of a weapon list as the menu shows it,
// and the inventory's side of a purchase. The menu (match) and the inventory (player) both use
// these; neither includes the other.

#include <array>
#include <string>
#include <vector>

#include "platform/core/assets.h"
#include "shared/masked_int.h"

namespace sitefall {

// The item types the buy menu sells and the inventory holds, one list each. Menus, inventory and
// bots pass them as these ints (1..5).
enum class ItemType { Primary = 1, Secondary = 2, Special = 3, Grenade = 4, Flash = 5 };
inline constexpr int kItemTypeCount = 5;
inline constexpr std::array<ItemType, kItemTypeCount> kItemTypes{ItemType::Primary, ItemType::Secondary,
                                                                 ItemType::Special, ItemType::Grenade, ItemType::Flash};
inline constexpr int itemIndex(ItemType t) { return static_cast<int>(t); }

// The one table from an item type to what a class keeps for it: `slots` lists the class's
// members in item-type order; an int outside 1..5 gives nullptr.
template <class T>
T* itemSlot(const std::array<T*, kItemTypeCount>& slots, int type) {
  return type >= 1 && type <= kItemTypeCount ? slots[static_cast<std::size_t>(type - 1)] : nullptr;
}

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
