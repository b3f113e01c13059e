// Renders the scoreboard and the buy menu with the game's skin to PNG (build dir) for a look.

#include <gtest/gtest.h>

#include <filesystem>

#include "content/weapons/catalogue.h"
#include "match/buy_menu.h"
#include "match/scoreboard.h"
#include "platform/gui/raster.h"
#include "shared/room_properties.h"
#include "windows.h"

using namespace sitefall;

namespace {

// Feeds the buy menu fixed lists. Selection is ignored and slot 0 is always reported as selected,
// so drawing the menu needs no real player inventory.
class ListInventory : public BuyInventory {
 public:
  std::array<std::vector<BuyEntry>, 5> lists;
  // Types count from 1 and the array from 0: type 1 reads lists[0], type 5 reads lists[4]. The
  // index is not checked, so other types must not be passed.
  std::vector<BuyEntry> list(int type) const override { return lists[static_cast<size_t>(type - 1)]; }
  int selected(int) const override { return 0; }
  void setSelected(int, int) override {}
  void GetWeaponToSelect(int) override {}
};

// Draws what the GUI last recorded, so the caller must step frames after changing a window and
// before calling this.
void savePicture(sf::Device& d, const std::string& file) {
  auto scene = sf::Picture::make("scene", d.screen().width(), d.screen().height(), {58, 66, 72, 255});
  // A dusk-coloured backdrop with a horizon, standing in for the map behind the window.
  for (int y = 0; y < scene->height; ++y)
    for (int x = 0; x < scene->width; ++x) {
      // Only the upper half uses t, where it runs from 0 to 29, so red rises from 70 to 99 towards
      // the horizon and fits in a byte.
      const int t = y * 60 / scene->height;
      scene->setPixel(x, y, y < scene->height / 2 ? sf::Color32{static_cast<std::uint8_t>(70 + t), 96, 124, 255}
                                                 : sf::Color32{74, 70, 62, 255});
    }
  // The backdrop has to be complete by now, because the GUI is drawn over it in the same picture.
  sf::gui::rasterize(sf::gui::GuiSystem::of(d).drawList(), *scene);
  std::string error;
  // A failed assertion returns from this helper only; the calling test carries on.
  ASSERT_TRUE(sf::savePng(*scene, std::filesystem::path(SITEFALL_BINARY_DIR) / file, &error)) << error;
  // The window's panel covers the centre.
  const sf::Color32 centre = scene->pixel(scene->width / 2, scene->height / 2 - 40);
  EXPECT_NE(centre, scene->pixel(5, 5));
}

}  // namespace

TEST(MatchWindows, RenderScoreboardAndBuyMenuToPng) {
  sitefall::testing::MatchRoom m;
  const char* nicks[] = {" Ada ", " Bo ", " Cy ", " Dee "};
  std::vector<RoomController*> rcs;
  for (const char* n : nicks) rcs.push_back(&m.enter(n, props::ModeTeam));
  sf::NetworkClient& master = m.client(*m.devices[0]);
  int i = 0;
  for (sf::Device* d : m.devices) {
    sf::NetworkClient& c = m.client(*d);
    // Teams alternate 1, 2, 1, 2 and pings are 28, 45, 62, 79, so both columns get two distinct
    // rows.
    c.setPlayerProperties(c.localPlayer(), {{props::Team, i % 2 + 1}, {props::Ping, 28 + 17 * i}});
    ++i;
  }
  m.rooms.step(3);
  i = 0;
  for (const sf::NetPlayer* p : master.currentRoom()->players()) {
    // Written through the first device, since only the master may write another player's
    // properties. Kills fall 9, 7, 5, 3 while deaths rise 3, 4, 5, 6, and the fourth player gets
    // zero health.
    master.setPlayerProperties(*p, {{props::Kills, 9 - 2 * i}, {props::Deaths, 3 + i}, {props::PlayerHP, i == 3 ? 0 : 100}});
    ++i;
  }
  m.rooms.step(3);

  sf::Device& d = *m.devices[0];
  sitefall::testing::applyGameStyles(d);
  RoomController& rc = *rcs[0];
  rc.teamAScore = 14;
  rc.teamBScore = 11;
  // Refreshed only after the steps above have delivered the properties.
  rc.RefreshPlayerList();
  // The value the board holds once a team has been chosen, so the score table is drawn and not the
  // joining window.
  rc.sb->ShowFirst = 1;
  rc.showScoreBoard = true;
  m.rooms.step(2);
  savePicture(d, "match_scoreboard.png");

  content::WeaponCatalogue cat;
  std::string error;
  ASSERT_TRUE(content::loadCatalogue(content::defaultCataloguePath(), cat, error)) << error;
  ListInventory inv;
  for (int type = 1; type <= 5; ++type) inv.lists[static_cast<size_t>(type - 1)] = content::buyEntries(cat.team(1), type);
  sf::GameObject& body = d.createObject(" Ada body");
  // The menu gets the address of a local object, so inv must stay alive while frames are stepped.
  rc.bm->setLocalInventory(&inv, &body);
  rc.bm->Weapons();
  rc.totalCash = settings(d).masked(2300);
  // Hidden first, so that the second picture does not show the scoreboard too.
  rc.showScoreBoard = false;
  rc.OpenBuyMenu();
  rc.bm->section = static_cast<int>(BuyMenu::BuySection::HalfPrimary);
  m.rooms.step(2);
  ASSERT_TRUE(rc.bm->enabled());
  savePicture(d, "match_buy_menu.png");
}
