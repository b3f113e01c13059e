#pragma once
// The buy menu: the window in which the local player spends cash on weapons during the buy
// time after a spawn. It shows copies of the local player's inventory lists in six sections
// (fixed list positions per section), greys out what the cash does not cover, and on a
// purchase charges the price through the match controller and hands the selection to the
// inventory 0.035 s later (ApplySelectedWeapons / ApplySelectedWeaponsGrenades).
//
// Item types (ItemType, shared/shop.h): 1 primary, 2 secondary, 3 special, 4 grenade, 5 flashbang. Prices are held
// masked with the device's key; PriceOf gives the plain number.

#include <array>
#include <string>
#include <vector>

#include "platform/audio/audio.h"
#include "platform/core/assets.h"
#include "platform/core/component.h"
#include "platform/gui/style.h"
#include "shared/masked_int.h"
#include "shared/shop.h"

namespace sf::gui {
class Gui;
}  // namespace sf::gui

namespace sitefall {
class RoomController;
class xmlReader;

class BuyMenu : public sf::Behaviour {
 public:
  enum class BuySection { Primary = 0, Secondary = 1, Special = 2, Sniper = 3, ShotGuns = 4, HalfPrimary = 5 };
  static constexpr float kApplyDelay = 0.035f;
  static constexpr float kWidth = 440, kHeight = 420;

  int lastSelectedWeapon = 0;
  // The section shown, as the int of BuySection; the match controller writes 1 (Secondary)
  // on every opening.
  int section = 1;
  BuySection buySection() const { return static_cast<BuySection>(section); }
  std::string ClickSong = "click";
  sf::Ref<sf::AudioSource> scoreAudioSource;
  sf::Ref<RoomController> rc;
  xmlReader* xml = nullptr;
  sf::gui::StylePtr guiStyle;
  std::string languagesPrefsName = "SelectedLanguages";
  std::vector<BuyEntry> primaryWeaponsTmp, secondaryWeaponsTmp, specialWeaponsTmp, grenadeTmp, flashTmp;
  int selectedPrimary = 0, selectedSecondary = 0, selectedSpecial = 0, selectedGrenade = 0, selectedFlash = 0;

  // The local player's inventory; `lifetime` is the object it lives on (nullptr clears it).
  void setLocalInventory(BuyInventory* inventory, sf::Ref<sf::GameObject> lifetime);
  BuyInventory* localInventory() const { return lifetime_ ? inventory_ : nullptr; }

  // Rebuilds the copies from the local inventory (every time a player picks its weapon set),
  // then disables the behaviour until the match controller shows the window.
  void Weapons();
  // Price of the selected entry of a type's copy; -1 for an unknown type.
  int GetWeaponCost(int type) const;
  int PriceOf(int type) const { return GetWeaponCost(type); }
  void ResetSelectedWeapons();
  void ApplySelectedWeapons();
  void ApplySelectedWeaponsGrenades();

  // The menu's copy and selection of a type; nullptr / 0 for an unknown type.
  std::vector<BuyEntry>* copyOf(int type);
  const std::vector<BuyEntry>* copyOf(int type) const;
  int selectedOf(int type) const;
  // Price shown for a copy's entry (0 past the end).
  int priceAt(int type, int position) const;
  // A row can be bought: not the selected entry and its price within the cash.
  bool CanBuy(int type, int position) const;
  // The purchase of a row; false (nothing happens) when it cannot be bought.
  bool Purchase(int type, int position);

  // Section table: the list type and positions of each section's rows.
  struct Row {
    int type;
    int position;
  };
  static std::vector<Row> RowsOf(BuySection s);

 protected:
  void onStart() override;
  void onUpdate() override;
  void onGui() override;

 private:
  void window(sf::gui::Gui& g);
  void drawRow(sf::gui::Gui& g, int rowIndex, Row row, const std::string& nameOverride);
  void click();
  int cash() const;
  void close();
  void applySlots(std::initializer_list<int> types);
  void ensureStyles();
  sf::gui::StylePtr nameStyle_, nameSmallStyle_;
  BuyInventory* inventory_ = nullptr;
  sf::Ref<sf::GameObject> lifetime_;
};

}  // namespace sitefall
