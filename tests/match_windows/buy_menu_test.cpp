// The buy menu over a fake inventory filled from the shipped catalogue.

#include <gtest/gtest.h>

#include "content/weapons/catalogue.h"
#include "match/buy_menu.h"
#include "platform/core/harness.h"
#include "player/player_network.h"
#include "windows.h"

using namespace sitefall;

namespace {

class FakeInventory : public BuyInventory {
 public:
  std::array<std::vector<BuyEntry>, 5> lists;
  std::array<int, 5> sel{0, 0, 0, 0, 0};
  std::vector<int> equipped;
  std::vector<BuyEntry> list(int type) const override { return lists[static_cast<size_t>(type - 1)]; }
  int selected(int type) const override { return sel[static_cast<size_t>(type - 1)]; }
  void setSelected(int type, int position) override { sel[static_cast<size_t>(type - 1)] = position; }
  void GetWeaponToSelect(int slot) override { equipped.push_back(slot); }
};

struct Shop {
  sf::Harness h;
  sf::Device& d = h.addDevice();
  FakeInventory inv;
  content::WeaponCatalogue cat;
  RoomController* rc = nullptr;
  BuyMenu* bm = nullptr;
  sf::GameObject* player = nullptr;

  explicit Shop(int cash = 1600) {
    std::string error;
    EXPECT_TRUE(content::loadCatalogue(content::defaultCataloguePath(), cat, error)) << error;
    for (int type = 1; type <= 5; ++type) inv.lists[static_cast<size_t>(type - 1)] = content::buyEntries(cat.team(1), type);
    sf::gui::GuiSystem::of(d);
    sf::GameObject& o = d.createObject("MatchController");
    rc = &o.addComponent<RoomController>();
    rc->setEnabled(false);  // no room here: the controller's start sequence stays out
    rc->totalCash = settings(d).masked(cash);
    bm = &o.addComponent<BuyMenu>();
    bm->rc = rc;
    rc->bm = bm;  // what the controller's start would find
    player = &d.createObject(" Ada ");
    bm->setLocalInventory(&inv, player);
    bm->Weapons();
  }
  int positionOf(int type, const std::string& name) const {
    const auto& l = inv.lists[static_cast<size_t>(type - 1)];
    for (size_t i = 0; i < l.size(); ++i)
      if (l[i].name == name) return static_cast<int>(i);
    return -1;
  }
};

}  // namespace

TEST(BuyMenu, RebuildPutsTheHeldWeaponFirstAtNoCost) {
  Shop s;
  EXPECT_FALSE(s.bm->enabled());  // the controller enables it when shown
  // The spawn pistol is secondary 0, selected, free and not for sale.
  EXPECT_EQ(s.bm->PriceOf(2), 0);
  EXPECT_FALSE(s.bm->CanBuy(2, 0));
  EXPECT_GT(s.bm->priceAt(2, 1), 0);
  EXPECT_EQ(s.bm->PriceOf(9), -1);
  // Holding primary 7 moves it to the front; positions 1..7 then show what was at 0..6.
  s.inv.sel[0] = 7;
  s.bm->Weapons();
  EXPECT_EQ(s.bm->primaryWeaponsTmp[0].name, s.inv.lists[0][7].name);
  EXPECT_EQ(s.bm->primaryWeaponsTmp[7].name, s.inv.lists[0][6].name);
  EXPECT_EQ(s.bm->priceAt(1, 0), 0);
  // A selection beyond its list falls back to 0; prices stay masked in memory.
  s.inv.sel[1] = 99;
  s.bm->Weapons();
  EXPECT_EQ(s.bm->secondaryWeaponsTmp[0].name, s.inv.lists[1][0].name);
  const BuyEntry& e = s.bm->secondaryWeaponsTmp[1];
  EXPECT_NE(e.obfuscatedPrice.rawMasked(), e.weaponCost);
}

TEST(BuyMenu, AffordabilityFollowsTheCash) {
  Shop s(1500);
  const int kestrel = s.positionOf(1, "Kestrel SMG");  // 1500
  const int longbow = s.positionOf(1, "Longbow .338");  // 4750
  ASSERT_GT(kestrel, 1);
  ASSERT_GT(longbow, 1);
  EXPECT_EQ(s.bm->priceAt(1, kestrel), 1500);
  EXPECT_TRUE(s.bm->CanBuy(1, kestrel));  // exactly the cash
  EXPECT_FALSE(s.bm->CanBuy(1, longbow));
  EXPECT_FALSE(s.bm->Purchase(1, longbow));
  EXPECT_EQ(s.rc->GetCash(), 1500);
  EXPECT_FALSE(s.bm->CanBuy(3, 0));  // the knife is never for sale

  // The window shows the prices in the affordable and the short colour.
  s.bm->section = static_cast<int>(BuyMenu::BuySection::HalfPrimary);
  s.bm->setEnabled(true);
  s.h.step(1);
  const auto* cheap = sitefall::testing::widget(s.d, "1500 $");
  ASSERT_NE(cheap, nullptr);
  EXPECT_EQ(cheap->text, ColorText(settings(s.d).drawColor, "1500 $"));
  const auto* dear = sitefall::testing::widget(s.d, "2350 $");
  ASSERT_NE(dear, nullptr);
  EXPECT_EQ(dear->text, ColorText(settings(s.d).customRedColor, "2350 $"));
}

TEST(BuyMenu, BuyingAPrimaryChargesClosesAndEquipsLater) {
  Shop s;
  s.rc->showBuyMenu = true;
  const int kestrel = s.positionOf(1, "Kestrel SMG");
  ASSERT_TRUE(s.bm->Purchase(1, kestrel));
  EXPECT_EQ(s.rc->GetCash(), 100);  // charged through the controller
  EXPECT_FALSE(s.rc->showBuyMenu);
  EXPECT_TRUE(s.inv.equipped.empty());  // not yet: 0.035 s later
  s.h.stepSeconds(0.1);
  EXPECT_EQ(s.inv.sel[0], kestrel);
  EXPECT_EQ(s.inv.equipped, std::vector<int>{1});
  EXPECT_FALSE(s.bm->CanBuy(1, kestrel));  // it is now the selected entry
}

TEST(BuyMenu, SecondaryPurchaseRequestsItsSlotThroughTheSharedState) {
  for (const int ownedPrimary : {0, 5}) {
    Shop s(3000);
    s.inv.sel[0] = ownedPrimary;
    s.bm->Weapons();
    settings(s.d).switchWeaponIndex = 3;
    ASSERT_TRUE(s.bm->Purchase(2, 1));
    const int slot = ownedPrimary > 1 ? 2 : 1;
    EXPECT_EQ(settings(s.d).switchWeaponIndex, slot) << ownedPrimary;
    s.h.stepSeconds(0.1);
    EXPECT_EQ(s.inv.sel[1], 1);
    ASSERT_EQ(s.inv.equipped.size(), 1u);
    EXPECT_EQ(s.inv.equipped[0], slot);
  }
}

TEST(BuyMenu, GrenadesKeepTheMenuOpenAndEquipNothing) {
  Shop s;
  s.rc->showBuyMenu = true;
  ASSERT_TRUE(s.bm->Purchase(4, 1));
  ASSERT_TRUE(s.bm->Purchase(5, 2));
  EXPECT_TRUE(s.rc->showBuyMenu);
  EXPECT_EQ(s.rc->GetCash(), 1600 - s.cat.team(1).lists[content::kGrenade][1].weaponCost -
                                 s.cat.team(1).lists[content::kFlash][2].weaponCost);
  s.h.stepSeconds(0.1);
  EXPECT_EQ(s.inv.sel[3], 1);
  EXPECT_EQ(s.inv.sel[4], 2);
  EXPECT_TRUE(s.inv.equipped.empty());
  // A death resets the selection and asks for slot 1.
  s.bm->ResetSelectedWeapons();
  EXPECT_EQ(s.bm->selectedGrenade, 0);
  EXPECT_EQ(settings(s.d).switchWeaponIndex, 1);
}

TEST(BuyMenu, OutsideTheBuyTimeTheMenuDoesNotOpenButAnOpenOneStillSells) {
  Shop s;
  sf::GameObject& body = s.d.createObject("body");
  body.setActive(false);  // a bare player object: only its presence counts here
  s.rc->ourPlayer = &body.addComponent<PlayerNetwork>();
  s.rc->timeToPurchase = 5;
  s.rc->OpenBuyMenu();
  EXPECT_TRUE(s.rc->showBuyMenu);
  s.rc->timeToPurchase = 0;  // the buy time runs out while it is open
  EXPECT_TRUE(s.bm->Purchase(4, 1));
  s.rc->showBuyMenu = false;
  s.rc->OpenBuyMenu();
  EXPECT_FALSE(s.rc->showBuyMenu);
}
