/*
 * Sells from copies of the inventory lists, so order and prices can change without touching the
 * inventory. Weapons() fills the copies and puts the held entry first; the selected positions and
 * the row positions index these copies, not the inventory. Drawing enables a row through CanBuy,
 * and Purchase checks it again, moves the selection and has the controller charge for it. After
 * kApplyDelay, applySlots turns copy positions back into inventory positions by name. Until
 * Weapons() has run the copies are empty and nothing can be bought.
 */
#include "match/buy_menu.h"

#include "events/event_log.h"

#include <algorithm>

#include "match/room_controller.h"
#include "platform/audio/audio_clip.h"
#include "platform/core/device.h"
#include "platform/gui/gui_system.h"
#include "platform/runtime/services.h"
#include "shared/game_settings.h"
#include "shared/skip_trace.h"
#include "shared/xml_reader.h"

namespace sitefall {

namespace {

// Row tops inside the window, 70 apart like the height of drawRow's button: five rows fill the box
// in window() exactly, from 39 to 319 + 70 = 389.
constexpr float kRowY[5] = {39, 109, 179, 249, 319};

}  // namespace

// Both members are set or cleared together. The inventory is a raw pointer, so localInventory()
// hands it out only while the reference to its object still holds.
void BuyMenu::setLocalInventory(BuyInventory* inventory, sf::Ref<sf::GameObject> lifetime) {
  inventory_ = lifetime ? inventory : nullptr;
  lifetime_ = inventory_ ? lifetime : nullptr;
}

std::vector<BuyEntry>* BuyMenu::copyOf(int type) {
  return itemSlot<std::vector<BuyEntry>>(
      {&primaryWeaponsTmp, &secondaryWeaponsTmp, &specialWeaponsTmp, &grenadeTmp, &flashTmp}, type);
}

// The non-const lookup only picks a member's address, so the cast changes nothing.
const std::vector<BuyEntry>* BuyMenu::copyOf(int type) const { return const_cast<BuyMenu*>(this)->copyOf(type); }

int BuyMenu::selectedOf(int type) const {
  const int* s = itemSlot<const int>(
      {&selectedPrimary, &selectedSecondary, &selectedSpecial, &selectedGrenade, &selectedFlash}, type);
  return s ? *s : 0;
}

void BuyMenu::onStart() {
  xml = getComponent<xmlReader>();
  scoreAudioSource = getComponent<sf::AudioSource>();
  if (!rc) rc = getComponent<RoomController>();
  ensureStyles();
}

// guiStyle marks all three styles as built, so they have to be made together. Later calls return
// at once, which lets drawRow call this for each row.
void BuyMenu::ensureStyles() {
  if (guiStyle) return;
  guiStyle = sf::gui::Style::make("buyMenuPrice");
  guiStyle->fontSize = 22;
  guiStyle->alignment = sf::gui::TextAnchor::UpperCenter;
  guiStyle->normal.textColor = sf::Color::white();
  nameStyle_ = sf::gui::Style::make("buyMenuName");
  nameStyle_->fontSize = 12;
  nameStyle_->normal.textColor = sf::Color::white();
  nameSmallStyle_ = nameStyle_->copy();
  nameSmallStyle_->fontSize = 11;
}

// Looks the components up again, so it does not depend on onStart having run.
void BuyMenu::Weapons() {
  scoreAudioSource = getComponent<sf::AudioSource>();
  xml = getComponent<xmlReader>();
  if (!rc) rc = getComponent<RoomController>();
  if (present(device(), xml, "the buy menu's xmlReader"))
    xml->currentLanguage = sf::prefs(device()).getInt(languagesPrefsName);

  const std::int32_t key = settings(device()).cnst;
  // Cleared before the inventory is looked up: without one the copies stay empty instead of
  // keeping the last player's entries.
  for (ItemType t : kItemTypes) copyOf(itemIndex(t))->clear();
  if (BuyInventory* inv = localInventory()) {
    for (ItemType t : kItemTypes) {
      const int type = itemIndex(t);
      std::vector<BuyEntry>& copy = *copyOf(type);
      copy = inv->list(type);
      int sel = inv->selected(type);
      if (sel < 0 || sel >= static_cast<int>(copy.size())) sel = 0;
      if (!copy.empty()) {
        // The entry in hand goes to the front: it is what the player owns and costs nothing.
        BuyEntry held = copy[static_cast<size_t>(sel)];
        // The entry was copied out first because erase destroys it in the list. With A B C D and
        // sel 2 the copy becomes C A B D: entries before the held one move down a place, later
        // ones keep theirs.
        copy.erase(copy.begin() + sel);
        copy.insert(copy.begin(), std::move(held));
      }
      // Has to follow the reordering, since index 0 now means "owned". Costs 500, 700, 900 with
      // the third held become 900, 500, 700 and are priced 0, 500, 700. A negative cost also
      // becomes 0.
      for (size_t i = 0; i < copy.size(); ++i) {
        const int cost = copy[i].weaponCost;
        copy[i].obfuscatedPrice = MaskedInt(i == 0 || cost <= 0 ? 0 : cost, key);
      }
    }
  }
  // Position 0 is the held entry in each copy that has entries.
  selectedPrimary = selectedSecondary = selectedSpecial = selectedGrenade = selectedFlash = 0;
  setEnabled(false);
}

int BuyMenu::priceAt(int type, int position) const {
  const std::vector<BuyEntry>* copy = copyOf(type);
  if (!copy || position < 0 || position >= static_cast<int>(copy->size())) return 0;
  return (*copy)[static_cast<size_t>(position)].obfuscatedPrice.get();
}

// Prices the menu's current selection, so the answer changes as soon as Purchase moves it.
int BuyMenu::GetWeaponCost(int type) const {
  if (!copyOf(type)) return -1;
  return priceAt(type, selectedOf(type));
}

void BuyMenu::onUpdate() {
  if (BuyInventory* inv = localInventory()) selectedSpecial = inv->selected(itemIndex(ItemType::Special));
}

void BuyMenu::ResetSelectedWeapons() {
  selectedPrimary = selectedSecondary = selectedSpecial = selectedGrenade = selectedFlash = 0;
  settings(device()).switchWeaponIndex = 1;
}

int BuyMenu::cash() const { return rc ? rc->GetCash() : 0; }

bool BuyMenu::CanBuy(int type, int position) const {
  const std::vector<BuyEntry>* copy = copyOf(type);
  // The range is tested here as well, because priceAt answers 0 for a missing entry and that would
  // pass the cash test below.
  if (!copy || position < 0 || position >= static_cast<int>(copy->size())) return false;
  if (type == 3) return false;  // the knife is never for sale
  if (position == selectedOf(type)) return false;
  // Exact cash is enough: a price of 700 passes with 700 and fails with 699. After another entry
  // was bought, position 0 can be chosen again for nothing.
  return priceAt(type, position) <= cash();
}

void BuyMenu::close() {
  if (rc) rc->showBuyMenu = false;
}

bool BuyMenu::Purchase(int type, int position) {
  if (!CanBuy(type, position) || !rc) return false;
  GameSettings& gs = settings(device());
  // Read before the switch, which charges the price; the event below reports both amounts.
  const int cashBefore = cash();
  BuyInventory* inv = localInventory();
  switch (type) {
    case 1:
      // The selection moves before the charge. SubstractCash is told only the type, and
      // GetWeaponCost(1) gives the new weapon's price only from here on.
      selectedPrimary = position;
      rc->SubstractCash(1);
      if (inv) {
        lastSelectedWeapon = 1;
        invoke("ApplySelectedWeapons", kApplyDelay, [this] { ApplySelectedWeapons(); });
      }
      close();
      break;
    case 2:
      selectedSecondary = position;
      rc->SubstractCash(2);
      // Primary positions 0 and 1 count as owning none: position 1 gives slot 1, position 5 gives
      // slot 2. The same number goes to the settings and to the delayed GetWeaponToSelect.
      if (inv) {
        // The secondary's slot is 2 when a primary weapon is owned, 1 otherwise.
        lastSelectedWeapon = gs.switchWeaponIndex = inv->selected(itemIndex(ItemType::Primary)) > 1 ? 2 : 1;
        invoke("ApplySelectedWeapons", kApplyDelay, [this] { ApplySelectedWeapons(); });
      }
      close();
      break;
    // Grenades and flashbangs leave the menu open, so both can be bought in one visit.
    // lastSelectedWeapon stays as it is, and the delayed call does not change the weapon in hand.
    case 4:
      selectedGrenade = 1;
      rc->SubstractCash(4);
      invoke("ApplySelectedWeaponsGrenades", kApplyDelay, [this] { ApplySelectedWeaponsGrenades(); });
      break;
    case 5:
      // A fixed position, like the grenade's 1 above; it must agree with the rows {4, 1} and {5,
      // 2} in RowsOf.
      selectedFlash = 2;
      rc->SubstractCash(5);
      invoke("ApplySelectedWeaponsGrenades", kApplyDelay, [this] { ApplySelectedWeaponsGrenades(); });
      break;
    default: return false;
  }
  {
    // The copies are not reordered by a purchase, so position still names the entry just bought.
    // Outside a room the player is logged as -1.
    const std::vector<BuyEntry>& copy = *copyOf(type);
    events::Event e("buy");
    const auto* client = device().system<sf::NetworkClient>();
    e.add("player", client && client->inRoom() ? client->localPlayer().actorNumber() : -1)
        .add("weapon", copy[static_cast<size_t>(position)].name)
        .add("cash_before", cashBefore)
        .add("cash_after", cash());
    events::emit(device(), e);
  }
  return true;
}

// Matches by name because the two lists are ordered differently. If the inventory holds A B C D
// and the copy C A B D, buying copy position 1 finds A and selects inventory position 0. An empty
// copy, or a name the inventory lacks, leaves that type's selection alone.
void BuyMenu::applySlots(std::initializer_list<int> types) {
  BuyInventory* inv = localInventory();
  if (!inv) return;
  for (int type : types) {
    const std::vector<BuyEntry>& copy = *copyOf(type);
    const int sel = selectedOf(type);
    if (sel < 0 || sel >= static_cast<int>(copy.size())) continue;
    const std::string& name = copy[static_cast<size_t>(sel)].name;
    const std::vector<BuyEntry> own = inv->list(type);
    int found = -1;
    for (size_t i = 0; i < own.size(); ++i)
      if (own[i].name == name) found = static_cast<int>(i);  // the last match counts
    if (found >= 0) inv->setSelected(type, found);
  }
}

void BuyMenu::ApplySelectedWeapons() {
  BuyInventory* inv = localInventory();
  if (!inv) return;
  // The slots are set first, so that GetWeaponToSelect works on the new selections.
  applySlots({1, 2, 3, 4, 5});
  inv->GetWeaponToSelect(lastSelectedWeapon);
}

void BuyMenu::ApplySelectedWeaponsGrenades() { applySlots({4, 5}); }

// The order here is the order on screen, so the secondaries show position 4 above position 3. A
// position beyond a short list is dropped by drawRow and leaves a gap.
std::vector<BuyMenu::Row> BuyMenu::RowsOf(BuySection s) {
  switch (s) {
    case BuySection::Secondary: return {{2, 0}, {2, 1}, {2, 2}, {2, 4}, {2, 3}};
    case BuySection::HalfPrimary: return {{1, 2}, {1, 4}, {1, 3}, {1, 15}, {1, 11}};
    case BuySection::Primary: return {{1, 5}, {1, 6}, {1, 7}, {1, 8}};
    case BuySection::ShotGuns: return {{1, 9}, {1, 10}};
    case BuySection::Sniper: return {{1, 12}, {1, 13}};
    case BuySection::Special: return {{3, 0}, {4, 1}, {5, 2}};
  }
  return {};
}

void BuyMenu::click() {
  if (!scoreAudioSource) return;
  auto* audio = device().system<sf::AudioSystem>();
  if (sf::AudioClipRef clip = audio ? audio->clip(ClickSong) : nullptr) scoreAudioSource->playOneShot(clip);
}

void BuyMenu::onGui() {
  sf::gui::Gui& g = sf::gui::guiOf(device());
  const GameSettings& gs = settings(device());
  if (gs.styles.guiSkin) g.setSkin(gs.styles.guiSkin);
  // 220 and 210 are half of kWidth and kHeight and must change with them. A 1280 x 720 screen puts
  // the corner at 420, 150.
  const float left = static_cast<float>(g.screenWidth()) / 2 - 220;
  const float top = static_cast<float>(g.screenHeight()) / 2 - 210;
  g.window(0, {left, top, kWidth, kHeight}, [this](int) { window(sf::gui::guiOf(device())); });
}

void BuyMenu::window(sf::gui::Gui& g) {
  const GameSettings& gs = settings(device());
  auto text = [this](int n) { return xml ? xml->button(n) : std::string(); };
  g.label({15, 0, 300, 35}, text(67));
  if (g.button({412, 1, 28, 29}, "", *gs.styles.closeButtonStyle)) close();

  struct SectionButton {
    float y;
    int key;
    BuySection section;
  };
  static constexpr SectionButton kSections[] = {
      {40, 100, BuySection::Secondary}, {102, 101, BuySection::HalfPrimary}, {164, 102, BuySection::Primary},
      {226, 103, BuySection::ShotGuns}, {288, 104, BuySection::Sniper},      {350, 105, BuySection::Special}};
  // Kept so that a GUI already disabled from outside stays disabled; the shown section's own
  // button is greyed out.
  const bool wasEnabled = g.enabled();
  for (const SectionButton& b : kSections) {
    g.setEnabled(wasEnabled && buySection() != b.section);
    if (g.button({15, b.y, 140, 38}, text(b.key), *gs.styles.buyMenuButtonStyle)) {
      click();
      section = static_cast<int>(b.section);
    }
  }
  g.setEnabled(wasEnabled);

  g.box({170, 39, 255, 350}, "");
  const std::vector<Row> rows = RowsOf(buySection());
  // Capped at five because drawRow indexes kRowY without a check.
  for (size_t i = 0; i < rows.size() && i < 5; ++i) {
    std::string name;
    // Changes the label alone; the buy event and applySlots keep using entry.name.
    if (buySection() == BuySection::Primary && rows[i].position == 7) name = "552";
    if (buySection() == BuySection::Primary && rows[i].position == 8) name = "AUG";
    drawRow(g, static_cast<int>(i), rows[i], name);
  }
}

void BuyMenu::drawRow(sf::gui::Gui& g, int rowIndex, Row row, const std::string& nameOverride) {
  const std::vector<BuyEntry>* copy = copyOf(row.type);
  if (!copy || row.position >= static_cast<int>(copy->size())) return;  // a short list: no row
  const GameSettings& gs = settings(device());
  const BuyEntry& entry = (*copy)[static_cast<size_t>(row.position)];
  const float y = kRowY[rowIndex];
  // Special rows always read as owned and show no price. The value is taken before the button, so
  // a purchase changes this row's caption on the next pass.
  const bool isSelected = row.type == itemIndex(ItemType::Special) || row.position == selectedOf(row.type);
  const std::string owned = xml ? xml->button(71) : std::string();

  const bool wasEnabled = g.enabled();
  g.setEnabled(wasEnabled && CanBuy(row.type, row.position));
  if (g.button({169, y, 256, 70}, isSelected ? owned : std::string())) Purchase(row.type, row.position);
  g.setEnabled(wasEnabled);

  if (entry.gunPreview) g.drawTexture({176, y + 2, 140, 52}, entry.gunPreview, sf::gui::ScaleMode::ScaleToFit);
  ensureStyles();
  g.label({180, y + 52, 150, 18}, nameOverride.empty() ? entry.name : nameOverride,
          rowIndex == 4 ? *nameSmallStyle_ : *nameStyle_);
  const int price = priceAt(row.type, row.position);
  std::string priceText;
  if (!isSelected) {
    // Uses the same comparison as CanBuy, so a price equal to the cash is not drawn in red.
    priceText = ColorText(price <= cash() ? gs.drawColor : gs.customRedColor, std::to_string(price) + " $");
  }
  g.label({330, y + 27, 70, 30}, priceText, *guiStyle);
}

}  // namespace sitefall
